#pragma once

#include "Tarnwick/Platform/X11/ScreenCapturing.h"

#include <QImage>
#include <QString>

#include <memory>

namespace tarnwick {

// Serves one picture file in place of the screen, for tests and demonstrations.
class MockScreenCapturer : public ScreenCapturing {
public:
    // Nothing when the file cannot be read as a picture.
    static std::unique_ptr<MockScreenCapturer> load(const QString& filePath);
    explicit MockScreenCapturer(QImage image) : m_image(std::move(image)) { }

    const QImage& image() const { return m_image; }

    // The picture resized to each display's pixel size; showsCursor is ignored and no
    // displays give no snapshots.
    QCoro::Task<CaptureResult<QList<DisplaySnapshot>>> captureDisplays(QList<DisplayInfo> displays,
                                                                       bool showsCursor) override;
    // Nothing: the picture never shows our windows.
    QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> ownPanelsAside(QList<GlobalRect> areas) override;
    // The picture itself at scale 2, whatever the window.
    QCoro::Task<CaptureResult<WindowCapture>> captureWindow(quint32 windowID) override;
    // The area of the picture (resized to the display), as a page that never moves.
    CaptureResult<std::unique_ptr<AreaCapturing>> areaCapture(const GlobalRect& rect,
                                                              const DisplayInfo& display) override;

private:
    QImage m_image;
};

} // namespace tarnwick
