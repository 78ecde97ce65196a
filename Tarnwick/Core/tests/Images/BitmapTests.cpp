/*
 * Checks the functions that create bitmaps: drawing contexts, images from raw bytes, and cleared
 * or zeroed memory. Sizes are chosen on both sides of the point where large bitmaps get a memory
 * mapping of their own, since both kinds must look and copy like a plain QImage. Sizes that are
 * empty, negative or too large must give an empty optional. The last test follows one mapping
 * through the process's memory map until its last copy is gone.
 */
#include "Tarnwick/Core/Images/Bitmap.h"
#include "tests/support/ProcessMappings.h"

#include <QFile>
#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(Bitmap, ContextIsATransparentStandardBitmap)
{
    struct Case {
        std::optional<QColorSpace> asked;
        QColorSpace expected;
        const char* what;
    };
    const Case cases[] = {
        {std::nullopt, QColorSpace(QColorSpace::SRgb), "none given"},
        {QColorSpace(), QColorSpace(QColorSpace::SRgb), "a space Qt cannot use (grey, CMYK, ...)"},
        {QColorSpace(QColorSpace::DisplayP3), QColorSpace(QColorSpace::DisplayP3), "Display P3"},
    };
    for (const Case& c : cases) {
        const auto context = Bitmap::context(30, 20, c.asked);
        ASSERT_TRUE(context) << c.what;
        EXPECT_EQ(context->size(), QSize(30, 20));
        EXPECT_EQ(context->format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(context->colorSpace(), c.expected) << c.what;
        // The far corner, which a buffer cleared only in part would be likely to miss.
        EXPECT_EQ(context->pixel(29, 19), qRgba(0, 0, 0, 0));
    }
    EXPECT_EQ(Bitmap::context(0, 10), std::nullopt);
    EXPECT_EQ(Bitmap::context(10, -1), std::nullopt);
}

TEST(Bitmap, TopLeftContextDrawsFromTheTopLeftCorner)
{
    auto context = Bitmap::topLeftContext(4, 4);
    ASSERT_TRUE(context);
    QPainter painter(&*context);
    painter.fillRect(QRect(0, 0, 1, 1), Qt::red);
    painter.end();
    EXPECT_EQ(context->pixel(0, 0), qRgb(255, 0, 0));
    // Red here instead would mean that the vertical axis is flipped.
    EXPECT_EQ(context->pixel(0, 3), qRgba(0, 0, 0, 0));
}

TEST(Bitmap, ImageWrapsEnoughRawBytes)
{
    // 2 x 2 pixels at 4 bytes need 16, so 15 is one short. The next call has bytes enough but no
    // width.
    EXPECT_EQ(Bitmap::image(2, 2, QByteArray(15, '\x10')), std::nullopt);
    EXPECT_EQ(Bitmap::image(0, 2, QByteArray(16, '\x10')), std::nullopt);

    // The length is given because the second pixel is all zero bytes, and the text would otherwise
    // end after 4.
    const QByteArray bytes("\x10\x20\x30\xff" "\x00\x00\x00\x00" "\x40\x20\x00\x80" "\xff\xff\xff\xff", 16);
    const auto image = Bitmap::image(2, 2, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), Bitmap::standardFormat);
    EXPECT_EQ(image->colorSpace(), QColorSpace(QColorSpace::SRgb));
    // Row 1 starts at byte 2 * 4 = 8. Its first pixel is half transparent, so the bytes must be
    // taken as already premultiplied, not converted.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->constScanLine(1)), 8), bytes.mid(8));
    EXPECT_EQ(image->pixel(0, 0), qRgb(0x10, 0x20, 0x30));
}

TEST(Bitmap, ClearedIsATransparentStandardBitmapAtEverySize)
{
    const QColorSpace p3(QColorSpace::DisplayP3);
    // Below and above the size from which the memory is mapped in huge pages.
    for (const QSize size : {QSize(300, 200), QSize(1280, 20000)}) {
        const auto bitmap = Bitmap::cleared(size.width(), size.height(), p3);
        ASSERT_TRUE(bitmap) << size.height();
        EXPECT_EQ(bitmap->size(), size);
        EXPECT_EQ(bitmap->format(), Bitmap::standardFormat);
        EXPECT_EQ(bitmap->colorSpace(), p3);
        for (int y = 0; y < size.height(); y += 997)
            EXPECT_EQ(bitmap->pixel(size.width() - 1, y), 0u) << y;
        // QImage copies share their pixels until one is written to. setPixel() must detach this
        // copy first, whoever supplied the memory.
        QImage drawn = *bitmap;
        drawn.setPixel(5, size.height() - 1, 0xff112233);
        EXPECT_EQ(drawn.pixel(5, size.height() - 1), 0xff112233u);
        EXPECT_EQ(bitmap->pixel(5, size.height() - 1), 0u) << "copies stay apart";
    }
    EXPECT_FALSE(Bitmap::cleared(0, 10));
    EXPECT_FALSE(Bitmap::cleared(10, -1));
    // 4e18 pixels at 4 bytes make 1.6e19, beyond even a signed 64-bit byte count.
    EXPECT_FALSE(Bitmap::cleared(2'000'000'000, 2'000'000'000)) << "more memory than there is";
}

namespace {

// The kernel lists the modes with the active one in brackets, as in "always [madvise] never". An
// unreadable file counts as no, so the caller skips its huge page check.
bool hugePagesOnRequest()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!setting.open(QIODevice::ReadOnly))
        return false;
    const QByteArray chosen = setting.readAll();
    return chosen.contains("[always]") || chosen.contains("[madvise]");
}

} // namespace

TEST(Bitmap, ZeroedIsAllZeroInItsFormatAtEverySize)
{
    struct Case {
        QSize size;
        QImage::Format format;
    };
    // Below and above the size from which the memory is mapped apart, odd row lengths and
    // formats of 1, 3 and 4 bytes a pixel.
    const Case cases[] = {
        {QSize(1, 1), QImage::Format_ARGB32_Premultiplied},
        {QSize(301, 200), QImage::Format_Grayscale8},
        {QSize(3840, 2000), QImage::Format_ARGB32_Premultiplied},
        {QSize(1001, 2003), QImage::Format_RGB888},
    };
    for (const Case& c : cases) {
        const auto bitmap = Bitmap::zeroed(c.size, c.format);
        ASSERT_TRUE(bitmap) << c.size.width();
        // Serves only as the model for the row length; its pixels are uninitialised and must not
        // be compared.
        const QImage plain(c.size, c.format);
        EXPECT_EQ(bitmap->size(), c.size);
        EXPECT_EQ(bitmap->format(), c.format);
        // Qt pads rows to 4 bytes: 301 grey pixels take 304, and 1001 x 3 = 3003 becomes 3004.
        EXPECT_EQ(bitmap->bytesPerLine(), plain.bytesPerLine()) << c.size.width();
        for (int y = 0; y < c.size.height(); y += 97) {
            const uchar* row = bitmap->constScanLine(y);
            // Covers the padding at the row's end as well as the pixels.
            EXPECT_TRUE(std::all_of(row, row + bitmap->bytesPerLine(), [](uchar b) { return b == 0; })) << y;
        }
        QImage drawn = *bitmap;
        QPainter painter(&drawn);
        painter.fillRect(QRect(QPoint(), c.size), Qt::white);
        painter.end();
        EXPECT_EQ(drawn.pixel(c.size.width() - 1, c.size.height() - 1), qRgb(255, 255, 255));
        EXPECT_EQ(bitmap->constScanLine(c.size.height() - 1)[0], 0) << "copies stay apart";
    }
    EXPECT_FALSE(Bitmap::zeroed(QSize(0, 10), QImage::Format_ARGB32));
    EXPECT_FALSE(Bitmap::zeroed(QSize(10, 10), QImage::Format_Invalid));
    EXPECT_FALSE(Bitmap::zeroed(QSize(2'000'000'000, 2'000'000'000), QImage::Format_ARGB32))
        << "more memory than there is";
}

TEST(Bitmap, AZeroedLayerLiesInHugePagesAndGoesWithItsLastCopy)
{
    auto layer = Bitmap::zeroed(QSize(3840, 2000), QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(layer);
    // Writing makes the kernel back the mapping with real pages; untouched memory would show no
    // huge pages. The layer has no copies yet, so fill() writes in place.
    layer->fill(Qt::white);
    // constBits() does not detach. The address later serves only for lookups in the memory map and
    // is not read through.
    const void* pixels = layer->constBits();
    const std::optional<brackwen::testing::ProcessMapping> memory = brackwen::testing::mappingAt(pixels);
    ASSERT_TRUE(memory);
    // The pixels take 3840 * 2000 * 4 / 1024 = 30,000 KB, which leaves room for alignment below
    // the limit of 40,960.
    EXPECT_LT(memory->sizeKb, 40 * 1024) << "a mapping of its own, not a malloc arena";
    if (hugePagesOnRequest()) {
        EXPECT_GT(memory->hugeKb, 0) << "written in 4 KB pages";
    }

    // Shares the pixels, so resetting the layer drops one of two references and the mapping has to
    // stay until the second goes.
    std::optional<QImage> copy = QImage(*layer);
    layer.reset();
    EXPECT_TRUE(brackwen::testing::mappingAt(pixels)) << "a copy still shows it";
    copy.reset();
    EXPECT_FALSE(brackwen::testing::mappingAt(pixels)) << "the memory stays mapped";
}
