#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

#include <optional>

// Bitmap factories. Every picture in the application is a QImage in one standard bitmap
// format: 8 bits per component, bytes in the order red, green, blue, alpha, colours
// premultiplied by alpha, with a colour space set (sRGB unless said otherwise).
namespace tarnwick::Bitmap {

inline constexpr QImage::Format standardFormat = QImage::Format_RGBA8888_Premultiplied;

// The colour space a standard bitmap takes: the one asked for when it is a usable RGB space,
// otherwise sRGB. (Qt reads only RGB profiles; any other kind arrives as an invalid space.)
QColorSpace colorSpaceFor(const std::optional<QColorSpace>& requested);

// A transparent standard bitmap to paint on with QPainter; nothing when width or height is 0
// or less or the memory cannot be had.
std::optional<QImage> context(int width, int height, const std::optional<QColorSpace>& colorSpace = std::nullopt);

// The same bitmap: QPainter's coordinates already start at the top-left corner with y
// growing downward, so nothing needs to be flipped.
inline std::optional<QImage> topLeftContext(int width, int height,
                                            const std::optional<QColorSpace>& colorSpace = std::nullopt)
{
    return context(width, height, colorSpace);
}

// A transparent standard bitmap for a large picture (the tall image of a scrolling capture):
// from this size on its memory is mapped fresh and advised into huge pages, since writing
// that much into 4 KB pages costs more in page faults than the writing itself. Nothing when
// width or height is 0 or less or the memory cannot be had.
inline constexpr qsizetype largeBitmapBytes = 32 * 1024 * 1024;
std::optional<QImage> cleared(int width, int height, const std::optional<QColorSpace>& colorSpace = std::nullopt);

// A picture of the size in the format with every byte zero (transparent, in the formats with
// alpha), to paint a layer on. From largeLayerBytes on its memory is mapped fresh and advised
// into huge pages: where fresh 4 KB pages are dear (about 10 us each on a virtual machine) a
// 4K layer's 7,500 page faults take 80-100 ms, its 15 huge pages 6 ms. Smaller layers come
// from the heap, which often has the memory at hand already. Nothing when the size is empty or
// the memory cannot be had.
inline constexpr qsizetype largeLayerBytes = 16 * 1024 * 1024;
std::optional<QImage> zeroed(QSize size, QImage::Format format);

// Raw bytes (width x 4 per row, standard component order, premultiplied) as an sRGB image;
// nothing when width or height is 0 or less or there are fewer than width x height x 4 bytes.
std::optional<QImage> image(int width, int height, const QByteArray& bytes);

// The image in the standard format with its colour space by the rule above (itself when it is already).
QImage standardized(const QImage& image);

} // namespace tarnwick::Bitmap
