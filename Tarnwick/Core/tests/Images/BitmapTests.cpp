#include "Tarnwick/Core/Images/Bitmap.h"

#include <QPainter>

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
    EXPECT_EQ(context->pixel(0, 3), qRgba(0, 0, 0, 0));
}

TEST(Bitmap, ImageWrapsEnoughRawBytes)
{
    EXPECT_EQ(Bitmap::image(2, 2, QByteArray(15, '\x10')), std::nullopt);
    EXPECT_EQ(Bitmap::image(0, 2, QByteArray(16, '\x10')), std::nullopt);

    const QByteArray bytes("\x10\x20\x30\xff" "\x00\x00\x00\x00" "\x40\x20\x00\x80" "\xff\xff\xff\xff", 16);
    const auto image = Bitmap::image(2, 2, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), Bitmap::standardFormat);
    EXPECT_EQ(image->colorSpace(), QColorSpace(QColorSpace::SRgb));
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
        QImage drawn = *bitmap;
        drawn.setPixel(5, size.height() - 1, 0xff112233);
        EXPECT_EQ(drawn.pixel(5, size.height() - 1), 0xff112233u);
        EXPECT_EQ(bitmap->pixel(5, size.height() - 1), 0u) << "copies stay apart";
    }
    EXPECT_FALSE(Bitmap::cleared(0, 10));
    EXPECT_FALSE(Bitmap::cleared(10, -1));
    EXPECT_FALSE(Bitmap::cleared(2'000'000'000, 2'000'000'000)) << "more memory than there is";
}
