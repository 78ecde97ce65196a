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
    bitmap.fill(Qt::transparent);
    bitmap.setColorSpace(colorSpaceFor(colorSpace));
    return bitmap;
}

namespace {

struct Mapping {
    void* address;
    size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

} // namespace

std::optional<QImage> cleared(int width, int height, const std::optional<QColorSpace>& colorSpace)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const qint64 bytesPerLine = qint64(width) * 4;
    if (bytesPerLine > std::numeric_limits<qint64>::max() / height)
        return std::nullopt;
    const qint64 bytes = bytesPerLine * height;
    if (bytes < largeBitmapBytes)
        return context(width, height, colorSpace);
    void* address = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return std::nullopt;
    // Fresh anonymous memory reads as zeros: transparent already. The advice may be refused.
    madvise(address, size_t(bytes), MADV_HUGEPAGE);
    auto* mapping = new Mapping{address, size_t(bytes)};
    QImage bitmap(static_cast<uchar*>(address), width, height, bytesPerLine, standardFormat, unmap, mapping);
    if (bitmap.isNull()) {
        unmap(mapping);
        return std::nullopt;
    }
    bitmap.setColorSpace(colorSpaceFor(colorSpace));
    return bitmap;
}

std::optional<QImage> image(int width, int height, const QByteArray& bytes)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const qint64 rowBytes = qint64(width) * 4;
    if (qint64(bytes.size()) / rowBytes < height)
        return std::nullopt;
    QImage result(width, height, standardFormat);
    if (result.isNull())
        return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), bytes.constData() + y * rowBytes, size_t(rowBytes));
    result.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return result;
}

QImage standardized(const QImage& image)
{
    QImage result = image.format() == standardFormat ? image : image.convertToFormat(standardFormat);
    const QColorSpace space = colorSpaceFor(result.colorSpace());
    if (result.colorSpace() != space)
        result.setColorSpace(space);
    return result;
}

} // namespace tarnwick::Bitmap
