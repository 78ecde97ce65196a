#pragma once

#include "Tarnwick/Platform/System/Pasteboarding.h"

#include <memory>

class QWindow;

namespace tarnwick {

// The desktop's clipboard through QClipboard: a PNG as "image/png" (with Qt's own image type
// beside it, decoded only when someone asks for it), a file as "text/uri-list", text as
// "text/plain". The application serves what it copied for as long as it runs.
//
// On X11 each write first runs the event loop for one round trip to the X server (user input
// excluded), so that the clipboard is taken with the server's present time.
class LivePasteboard final : public Pasteboarding {
public:
    LivePasteboard();
    ~LivePasteboard() override;

    void copyImage(const QByteArray& pngData) override;
    void copyPendingImage(const QFuture<QByteArray>& pngData) override;
    void copyText(const QString& text) override;
    void copyFile(const QString& path) override;
    std::optional<ImageDecoder::Decoded> readImage() const override;
    // True when the clipboard holds anything Qt can read as an image; nothing is decoded.
    bool hasImage() const override;

    // Pixels per point of an image `pixelWidth` pixels wide shown `pointWidth` points wide:
    // to the nearest whole number, at least 1; a width of 1 point or less counts as 1.
    static double scale(int pixelWidth, double pointWidth);

private:
    void catchUpWithServerTime();

    // A window that is never shown; X events about it bring the server's time.
    std::unique_ptr<QWindow> m_timeWindow;
    quint32 m_timeAtom = 0;
};

} // namespace tarnwick
