/*
 * Runs one delivery's picture work as a job on the delivery threads and hands out its results in
 * stages. The job processes the capture, starts the thumbnail and the user's format as further
 * jobs, and encodes the PNG itself. The PNG's promise is fulfilled first; the picture's future
 * follows when the job returns, carrying the futures of the other two. The job never waits for
 * those, so it cannot hold a thread while they queue for one.
 */
#include "Tarnwick/CaptureLibrary/DeliveryPipeline.h"

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

// The user's format and the thumbnail of a picture, beside whatever comes next.
void startCompanions(DeliveryThreads& threads, DeliveryPipeline::Picture& picture, const ScreenshotSettings& options,
                     bool withUserFormat)
{
    // Copied out for the jobs, since run() may change the picture, or return it, before they
    // start.
    const QImage image = picture.image;
    const double scale = picture.scale;
    picture.thumbnail = threads.run([image] { return CaptureRenderer::thumbnail(image); });
    if (withUserFormat && options.format != ImageFormat::png) {
        picture.userFormat = threads.run(
            [image, scale, options] { return CaptureRenderer::encodeUserFormat(image, scale, options, {}); });
    } else {
        picture.userFormat.reset();
    }
}

} // namespace

DeliveryPipeline::DeliveryPipeline(DeliveryThreads& threads, const CapturedImage& capture,
                                   const ScreenshotSettings& options, bool withUserFormat)
    : m_options(options),
      m_pngPromise(std::make_shared<QPromise<QByteArray>>())
{
    // QFuture relies on the promise being marked as started, so this comes before the future is
    // handed out and the job begins.
    m_pngPromise->start();
    m_pngData = m_pngPromise->future();
    // The job shares ownership of the promise and copies its other inputs, so it does not need
    // this object to stay alive; only the threads are held by reference.
    m_picture = threads.run([&threads, capture, options, withUserFormat, promise = m_pngPromise] {
        return run(threads, capture, options, withUserFormat, *promise);
    });
}

// Runs on a delivery thread. The PNG writer takes further cores itself.
DeliveryPipeline::Picture DeliveryPipeline::run(DeliveryThreads& threads, const CapturedImage& capture,
                                                const ScreenshotSettings& options, bool withUserFormat,
                                                QPromise<QByteArray>& png)
{
    Picture picture{capture.image, capture.scale, {}, std::nullopt, std::nullopt, {}};
    const CaptureResult<CaptureRenderer::Processed> processed = CaptureRenderer::process(capture, options);
    if (processed) {
        picture.image = processed->image;
        picture.scale = processed->scale;
    } else {
        picture.processingError = processed.error();
    }
    // Started before the PNG so that they run during its encoding.
    startCompanions(threads, picture, options, withUserFormat);
    std::optional<QByteArray> bytes = CaptureRenderer::encodePng(picture.image, picture.scale);
    // If processing had failed, the picture just tried was already the captured one, and a second
    // attempt would repeat the first.
    if (!bytes && processed) {
        // What was made of the processed picture is of no use now.
        picture.processingError = CaptureError::encodingFailed();
        picture.image = capture.image;
        picture.scale = capture.scale;
        // Replaces both futures, so that the thumbnail and the user's format show the same picture
        // as the PNG.
        startCompanions(threads, picture, options, withUserFormat);
        bytes = CaptureRenderer::encodePng(picture.image, picture.scale);
    }
    picture.png = bytes.value_or(QByteArray());
    // Added even when empty: whoever waits for the PNG gets an answer after a failure too.
    png.addResult(picture.png);
    png.finish();
    return picture;
}

QCoro::Task<CaptureResult<QByteArray>> DeliveryPipeline::userFormatData(Picture picture) const
{
    if (m_options.format == ImageFormat::png)
        co_return picture.png;
    std::optional<QByteArray> bytes;
    if (picture.userFormat) {
        const QFuture<std::optional<QByteArray>> encoding = *picture.userFormat;
        bytes = co_await encoding;
    }
    // Also reached when the user's format was not asked for at construction, as there is then no
    // future to await.
    if (!bytes)
        co_return CaptureError::encodingFailed();
    co_return std::move(*bytes);
}

QCoro::Task<std::optional<QImage>> DeliveryPipeline::thumbnail(Picture picture)
{
    const QFuture<std::optional<QImage>> drawing = picture.thumbnail;
    co_return co_await drawing;
}

} // namespace tarnwick
