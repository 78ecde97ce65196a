#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>

// Reading image files and data into standard bitmaps (see Bitmap.h), decoded at once.
// PNG, JPEG and HEIF/AVIF go through their own libraries (libspng, libjpeg-turbo, libheif);
// every other format Qt reads goes through QImageReader. A corrupt or truncated file gives
// nothing. The sizes a file declares are checked before anything is allocated for them:
// more than maxPixelCount pixels, more than a PNG's or JPEG's data can hold, or a HEIF grid
// larger than its picture gives nothing. Decoding holds little beyond the decoded picture
// (a progressive JPEG also its coefficients, libheif its planes until it interleaves them),
// and a thumbnail of a large picture is decoded at a reduced size where the format allows.
// Untagged pictures are sRGB.
namespace tarnwick::ImageDecoder {

// 400 megapixels, 1.6 GB as a bitmap: the longest scrolling capture (40,000 rows) of an 8K
// display (7,680 pixels wide) is 307 and still loads. Thumbnails of PNGs and JPEGs do not
// hold the whole bitmap, so a small file that declares that much costs little there.
inline constexpr qint64 maxPixelCount = 400'000'000;
// The largest file read: more than a PNG of any picture within the cap can need (four bytes
// a pixel, and a byte a row, before compression).
inline constexpr qint64 maxFileBytes = 5 * maxPixelCount;

// A decoded picture and the scale its stored resolution stands for (1, 2 or 3).
struct Decoded {
    QImage image;
    double scale = 1;

    friend bool operator==(const Decoded&, const Decoded&) = default;
};

// Files are read whole before they are decoded (see PictureFile.h): a link as the file's last
// component is not followed, and what is no regular file, or larger than maxFileBytes, gives
// nothing.
std::optional<QImage> load(const QString& path);
std::optional<Decoded> decode(const QByteArray& data);
// As thumbnail() below, from bytes already read and on the caller's thread.
std::optional<QImage> decodeThumbnail(const QByteArray& data, int maxPixels);

// On the decoder's own pool of two threads, so that the memory glibc keeps for reuse after
// a decode stays with two threads rather than one per core.
QFuture<std::optional<QImage>> loadInBackground(const QString& path);
QFuture<std::optional<Decoded>> loadWithScale(const QString& path);
// The whole picture reduced to at most maxPixels on its longer side (never enlarged), with
// the file's orientation applied. JPEGs are decoded at a reduced size and PNGs reduced row
// by row; a HEIF file's own thumbnail is taken when it is at least that large and of the
// picture's shape.
QFuture<std::optional<QImage>> thumbnail(const QString& path, int maxPixels);

// round(dpi / 72) kept within 1 ... 3; a file without a resolution counts as 72 dpi. The
// resolution is a PNG's pHYs, a JPEG's JFIF density or else its EXIF resolution, a WebP's
// EXIF resolution, and whatever Qt reads from the other formats (TIFF, BMP ...).
double scaleForResolution(std::optional<double> dotsPerInch);

} // namespace tarnwick::ImageDecoder
