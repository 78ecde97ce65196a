/*
 * Turns a captured image into its encoded forms in two steps: process() alters the pixels and
 * keeps the scale in step with them, then encode() makes the PNG, the user's format and the
 * thumbnail from that one result. render() chains both on the shared pool and stops at the first
 * error. The single encoders can also be called on their own, so each one checks the scale itself.
 */
#include "Tarnwick/CaptureLibrary/CaptureRenderer.h"

#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tarnwick::CaptureRenderer {

namespace {

// A scale read from anywhere but a capture may be nonsense; the encoders get a sane one.
double usableScale(double scale)
{
    // NaN, infinity, zero and negative scales all become 1, which also keeps the division in
    // process() defined.
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

} // namespace

CaptureResult<Processed> process(const CapturedImage& capture, const ScreenshotSettings& options)
{
    Processed result{capture.image, usableScale(capture.scale)};
    // Before the scaling and with the captured scale, so the shadow keeps its size in points.
    if (capture.mode == CaptureMode::window && options.windowShadow) {
        if (auto shadowed = ImageProcessing::addShadow(result.image, ImageProcessing::Shadow::window, result.scale))
            result.image = std::move(*shadowed);
    }
    // At scale 2 the factor is 0.5, so a picture 3000 pixels wide, shadow included, becomes 1500
    // wide. A scale of 1 or less is left alone, so nothing is ever enlarged.
    if (options.scaleRetinaTo1x && result.scale > 1) {
        auto scaled = ImageProcessing::scale(result.image, 1 / result.scale);
        if (!scaled)
            return CaptureError::processingFailed();
        result.image = std::move(*scaled);
        // Must change together with the pixels: the encoders derive the density from it.
        result.scale = 1;
    }
    if (options.convertToSRGB) {
        if (auto converted = ImageProcessing::convertToSRGB(result.image))
            result.image = std::move(*converted);
    }
    return result;
}

std::optional<QByteArray> encodePng(const QImage& image, double scale)
{
    return ImageEncoder::encode(image, ImageFormat::png, 1, usableScale(scale));
}

std::optional<QByteArray> encodeUserFormat(const QImage& image, double scale, const ScreenshotSettings& options,
                                           const QByteArray& png)
{
    if (options.format == ImageFormat::png)
        return png;
    return ImageEncoder::encode(image, options.format, options.quality, usableScale(scale));
}

std::optional<QImage> thumbnail(const QImage& image)
{
    return ImageProcessing::thumbnail(image, thumbnailSize);
}

CaptureResult<Rendered> encode(const QImage& image, double scale, const ScreenshotSettings& options)
{
    // The PNG writer spreads over the cores itself; the other two run beside it.
    QFuture<std::optional<QImage>> small = QtConcurrent::run([image] { return thumbnail(image); });
    // Stays without a result when the format is PNG, so result() may be called on it only under
    // the same condition as below.
    QFuture<std::optional<QByteArray>> user;
    if (options.format != ImageFormat::png)
        user = QtConcurrent::run([image, scale, options] { return encodeUserFormat(image, scale, options, {}); });
    const std::optional<QByteArray> png = encodePng(image, scale);
    // Waiting here is possible even on a pool thread, as in render(): QtConcurrent lets the
    // waiting thread run work that has not started yet.
    const std::optional<QByteArray> userBytes = options.format == ImageFormat::png ? png : user.result();
    std::optional<QImage> thumb = small.result();
    // A missing thumbnail is no failure; it is handed on empty.
    if (!png || !userBytes)
        return CaptureError::encodingFailed();
    return Rendered{image, usableScale(scale), *png, *userBytes, std::move(thumb)};
}

QFuture<CaptureResult<Rendered>> render(const CapturedImage& capture, const ScreenshotSettings& options)
{
    // Copies are captured because the caller's references may be gone before the task runs.
    return QtConcurrent::run([capture, options]() -> CaptureResult<Rendered> {
        const CaptureResult<Processed> processed = process(capture, options);
        if (!processed)
            return processed.error();
        return encode(processed->image, processed->scale, options);
    });
}

} // namespace tarnwick::CaptureRenderer
