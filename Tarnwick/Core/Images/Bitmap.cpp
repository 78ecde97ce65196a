/*
 * Creates QImages with defined contents, from the heap or, for large sizes, from anonymous memory
 * mappings. cleared() and zeroed() both compute the byte size with layout() and compare it with
 * their own threshold before choosing mapped(). A mapped image carries its Mapping record and
 * unmap() as its cleanup, so the memory's lifetime follows the image data. Standard bitmaps get
 * their colour space through colorSpaceFor(), while zeroed() sets none.
 */
#include "Tarnwick/Core/Images/Bitmap.h"

#include <cstring>
#include <limits>

#include <sys/mman.h>

namespace tarnwick::Bitmap {

QColorSpace colorSpaceFor(const std::optional<QColorSpace>& requested)
{
    if (requested && requested->isValid())
        return *requested;
    return QColorSpace(QColorSpace::SRgb);
}

std::optional<QImage> context(int width, int height, const std::optional<QColorSpace>& colorSpace)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage bitmap(width, height, standardFormat);
    if (bitmap.isNull())
        return std::nullopt;
    // QImage leaves new pixels uninitialised, so they must be cleared before anyone paints on
    // them.
    bitmap.fill(Qt::transparent);
    bitmap.setColorSpace(colorSpaceFor(colorSpace));
    return bitmap;
}

namespace {

struct Mapping {
    void* address;
    size_t length;
};

// QImage calls this once the last image sharing the buffer is gone, so copies may outlive the
// image that mapped() returned.
void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

struct Layout {
    qint64 bytesPerLine;
    qint64 bytes;
};

// Rows as QImage lays them out (32-bit aligned); nothing when the bytes would not fit a qint64.
std::optional<Layout> layout(QSize size, QImage::Format format)
{
    // Five pixels of 24 bits are 120 bits, which round up to four 32-bit words, or 16 bytes a row.
    const qint64 bits = qint64(size.width()) * QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 perLine = (bits + 31) / 32 * 4;
    // Dividing tests the product without computing it. The height must be positive, which both
    // callers check first.
    if (perLine > std::numeric_limits<qint64>::max() / size.height())
        return std::nullopt;
    return Layout{perLine, perLine * size.height()};
}

// Fresh anonymous memory reads as zeros. The advice may be refused.
std::optional<QImage> mapped(QSize size, QImage::Format format, const Layout& rows)
{
    void* address = mmap(nullptr, size_t(rows.bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return std::nullopt;
    madvise(address, size_t(rows.bytes), MADV_HUGEPAGE);
    auto* mapping = new Mapping{address, size_t(rows.bytes)};
    QImage bitmap(static_cast<uchar*>(address), size.width(), size.height(), rows.bytesPerLine, format, unmap,
                  mapping);
    // A null image has not taken over the buffer, so the mapping and its record are released here.
    if (bitmap.isNull()) {
        unmap(mapping);
        return std::nullopt;
    }
    return bitmap;
}

} // namespace

std::optional<QImage> cleared(int width, int height, const std::optional<QColorSpace>& colorSpace)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const std::optional<Layout> rows = layout(QSize(width, height), standardFormat);
    if (!rows)
        return std::nullopt;
    // 4096 x 2048 pixels come to exactly 32 MiB and are mapped; one row fewer goes to the heap.
    if (rows->bytes < largeBitmapBytes)
        return context(width, height, colorSpace);
    // A failed mapping gives nothing here, whereas zeroed() falls back to the heap.
    std::optional<QImage> bitmap = mapped(QSize(width, height), standardFormat, *rows);
    if (bitmap)
        bitmap->setColorSpace(colorSpaceFor(colorSpace));
    return bitmap;
}

std::optional<QImage> zeroed(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return std::nullopt;
    const std::optional<Layout> rows = layout(size, format);
    if (!rows)
        return std::nullopt;
    if (rows->bytes >= largeLayerBytes) {
        if (std::optional<QImage> bitmap = mapped(size, format, *rows))
            return bitmap;
    }
    QImage bitmap(size, format);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(0);
    return bitmap;
}

std::optional<QImage> image(int width, int height, const QByteArray& bytes)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const qint64 rowBytes = qint64(width) * 4;
    // Whole rows are counted by division, which cannot overflow: for 10 x 3 pixels, 119 bytes hold
    // only 2 full rows and are refused. Surplus bytes are ignored.
    if (qint64(bytes.size()) / rowBytes < height)
        return std::nullopt;
    QImage result(width, height, standardFormat);
    if (result.isNull())
        return std::nullopt;
    // Copying gives the result its own pixels, so it does not depend on the lifetime of bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), bytes.constData() + y * rowBytes, size_t(rowBytes));
    result.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return result;
}

QImage standardized(const QImage& image)
{
    QImage result = image.format() == standardFormat ? image : image.convertToFormat(standardFormat);
    const QColorSpace space = colorSpaceFor(result.colorSpace());
    // Setting the space only relabels the picture; no pixel value is converted. When nothing has
    // to change, the result keeps sharing its pixels with the argument.
    if (result.colorSpace() != space)
        result.setColorSpace(space);
    return result;
}

} // namespace tarnwick::Bitmap
