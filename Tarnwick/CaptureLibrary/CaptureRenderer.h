#pragma once

#include "Tarnwick/Core/Captures/CapturedImage.h"
#include "Tarnwick/Core/Settings/ScreenshotSettings.h"
#include "Tarnwick/Platform/Result.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include <optional>

// Turns a fresh capture into the bytes that are stored, copied and saved: the window shadow,
// Retina scaling and colour conversion the settings ask for, then the PNG, the picture in the
// user's format and a thumbnail.
namespace tarnwick::CaptureRenderer {

// Longest side, in pixels, of the thumbnail a delivery hands back.
inline constexpr int thumbnailSize = 800;

// The picture as processed, with its pixels per point: 1 after scaling down to 1x, else
// the captured scale.
struct Processed {
    QImage image;
    double scale = 1;
};

struct Rendered {
    QImage image;
    double scale = 1;
    // What the history keeps and the clipboard gets (quality 1, 72 x scale dots per inch).
    QByteArray pngData;
    // In the settings' format and quality; the PNG bytes themselves when that is PNG.
    QByteArray userFormatData;
    std::optional<QImage> thumbnail;
};

// Shadow (window captures only), Retina scaling and sRGB, each when the settings ask for it.
// A shadow or conversion that cannot be made is left out; scaling that fails fails the whole
// with processingFailed.
CaptureResult<Processed> process(const CapturedImage& capture, const ScreenshotSettings& options);

std::optional<QByteArray> encodePng(const QImage& image, double scale);
// `png` is the picture's PNG, used as it is when the settings' format is PNG.
std::optional<QByteArray> encodeUserFormat(const QImage& image, double scale, const ScreenshotSettings& options,
                                           const QByteArray& png);
std::optional<QImage> thumbnail(const QImage& image);

// The PNG, the user's format and the thumbnail of a processed picture, on the caller's
// thread (the user's format and the thumbnail on helpers meanwhile). encodingFailed when
// either encoding fails.
CaptureResult<Rendered> encode(const QImage& image, double scale, const ScreenshotSettings& options);

// process() and encode() on the shared thread pool.
QFuture<CaptureResult<Rendered>> render(const CapturedImage& capture, const ScreenshotSettings& options);

} // namespace tarnwick::CaptureRenderer
