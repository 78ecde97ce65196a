#pragma once

#include "Tarnwick/Core/Images/ImageDecoder.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

namespace tarnwick {

// Everything the features put on or take from the system clipboard goes through here.
// Every write replaces whatever the clipboard held. Main thread only.
class Pasteboarding {
public:
    virtual ~Pasteboarding() = default;

    virtual void copyImage(const QByteArray& pngData) = 0;
    // Takes the clipboard now for a PNG still being encoded: a reader that asks before the
    // bytes are there waits for them. When the future ends without bytes, the clipboard is
    // left empty if it still holds this offer.
    virtual void copyPendingImage(const QFuture<QByteArray>& pngData) = 0;
    virtual void copyText(const QString& text) = 0;
    // A local file, offered as its file URL.
    virtual void copyFile(const QString& path) = 0;
    // The picture on the clipboard, PNG first, then TIFF, then anything else that reads as
    // an image; nothing when there is none or it cannot be decoded.
    virtual std::optional<ImageDecoder::Decoded> readImage() const = 0;
    // Whether the clipboard holds a picture. This default decodes it; an implementation
    // that can tell without decoding answers it itself.
    virtual bool hasImage() const { return readImage().has_value(); }
};

} // namespace tarnwick
