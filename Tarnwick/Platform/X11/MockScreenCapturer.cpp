/*
 * Answers captures from one picture held in memory: displays and areas get it resized to the
 * display's pixel size, a window gets it as it is. load() builds the capturer from a file, and
 * nothing changes the picture afterwards, so the calls need no order. An area goes out as a stream
 * whose source gives the same cut-out at each grab.
 */
#include "Tarnwick/Platform/X11/MockScreenCapturer.h"

#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Platform/X11/LiveAreaCapture.h"

#include <system_error>

namespace tarnwick {

namespace {

// Holds no AreaFrames, so it has no way to report a change or a failure: poll() does nothing and
// grab() hands out the same picture.
class StillSource final : public AreaSource {
public:
    explicit StillSource(QImage image) : m_image(std::move(image)) { }
    void poll() override { }
    Result<QImage, kestrin::PlatformError> grab() override { return m_image; }

private:
    QImage m_image;
};

} // namespace

std::unique_ptr<MockScreenCapturer> MockScreenCapturer::load(const QString& filePath)
{
    auto image = ImageDecoder::load(filePath);
    if (!image)
        return nullptr;
    return std::make_unique<MockScreenCapturer>(std::move(*image));
}

QCoro::Task<CaptureResult<QList<DisplaySnapshot>>> MockScreenCapturer::captureDisplays(QList<DisplayInfo> displays,
                                                                                       bool)
{
    QList<DisplaySnapshot> result;
    for (const DisplayInfo& display : displays) {
        auto image = ImageProcessing::resize(m_image, display.pixelWidth(), display.pixelHeight());
        // One display that fails discards the snapshots already made; the caller gets the error
        // alone.
        if (!image)
            co_return CaptureError::processingFailed();
        result.append(DisplaySnapshot{display, std::move(*image)});
    }
    co_return result;
}

QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> MockScreenCapturer::ownPanelsAside(QList<GlobalRect>)
{
    co_return std::unique_ptr<kestrin::PanelsAside>();
}

QCoro::Task<CaptureResult<WindowCapture>> MockScreenCapturer::captureWindow(quint32)
{
    co_return WindowCapture{m_image, 2.0};
}

} // namespace tarnwick

namespace tarnwick {

CaptureResult<std::unique_ptr<AreaCapturing>> MockScreenCapturer::areaCapture(const GlobalRect& rect,
                                                                              const DisplayInfo& display)
{
    const auto pixels = CoordinateSpace::pixelRect(rect, display);
    if (!pixels)
        return CaptureError::displayNotFound();
    // Resized before the cut, because `pixels` counts in the display's pixels: with a 400 x 300
    // picture on an 800 x 600 display, an area 100 pixels wide shows 50 pixels of the picture.
    auto screen = ImageProcessing::resize(m_image, display.pixelWidth(), display.pixelHeight());
    if (!screen)
        return CaptureError::processingFailed();
    QImage area = screen->copy(pixels->x, pixels->y, pixels->width, pixels->height);
    // The lambda keeps its own QImage, which shares the pixels by reference count, so the stream
    // does not need this capturer to stay alive.
    return std::unique_ptr<AreaCapturing>(std::make_unique<LiveAreaCapture>(
        [area](AreaFrames&) -> Result<std::unique_ptr<AreaSource>, kestrin::PlatformError> {
            return std::unique_ptr<AreaSource>(std::make_unique<StillSource>(area));
        }));
}

} // namespace tarnwick
