#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>

// Reading image files and data into standard bitmaps (see Bitmap.h), decoded at once.
// PNG, JPEG and HEIF/AVIF go through their own libraries (libspng, libjpeg-turbo, libheif);
// every other format Qt reads goes through QImageReader. A picture's size is checked before
// any pixel is decoded: more than maxPixelCount pixels, or a corrupt or truncated file, gives
// nothing. Untagged pictures are sRGB.
namespace tarnwick::ImageDecoder {

// 400 megapixels: a very long scrolling capture (3024 x 40,000 is 121) still loads.
inline constexpr qint64 maxPixelCount = 400'000'000;

// A decoded picture and the scale its stored resolution stands for (1, 2 or 3).
struct Decoded {
    QImage image;
    double scale = 1;

    friend bool operator==(const Decoded&, const Decoded&) = default;
};

std::optional<QImage> load(const QString& path);
std::optional<Decoded> decode(const QByteArray& data);

// On the shared thread pool.
QFuture<std::optional<QImage>> loadInBackground(const QString& path);
QFuture<std::optional<Decoded>> loadWithScale(const QString& path);
// The whole picture reduced to at most maxPixels on its longer side (never enlarged), with
// the file's orientation applied; JPEGs are decoded at a reduced size directly.
QFuture<std::optional<QImage>> thumbnail(const QString& path, int maxPixels);

// round(dpi / 72) kept within 1 ... 3; a file without a resolution counts as 72 dpi.
double scaleForResolution(std::optional<double> dotsPerInch);

} // namespace tarnwick::ImageDecoder
