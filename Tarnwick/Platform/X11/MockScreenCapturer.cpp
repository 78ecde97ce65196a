#include "Tarnwick/Platform/X11/MockScreenCapturer.h"

#include "Tarnwick/Core/ImageDecoder.h"
#include "Tarnwick/Core/ImageProcessing.h"

namespace tarnwick {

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
        if (!image)
            co_return CaptureError::processingFailed();
        result.append(DisplaySnapshot{display, std::move(*image)});
    }
    co_return result;
}

QCoro::Task<CaptureResult<WindowCapture>> MockScreenCapturer::captureWindow(quint32)
{
    co_return WindowCapture{m_image, 2.0};
}

} // namespace tarnwick
