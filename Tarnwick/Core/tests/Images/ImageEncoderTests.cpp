/*
 * Encodes images in memory through ImageEncoder and checks the result from two sides: header bytes
 * at the offsets the format fixes, and the picture ImageDecoder reads back. PNG must return the
 * very pixels, while the lossy formats are held to a small mean difference or a few probed pixels.
 * A null image must yield an empty optional.
 */
#include "Tarnwick/Core/Images/ImageEncoder.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/tests/Images/PngChunks.h"
#include "bench/SyntheticScreenshot.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;
using namespace brackwen::testing;

namespace {

// Mean absolute difference per channel (alpha included) of two same-sized standard bitmaps.
double meanDifference(const QImage& a, const QImage& b)
{
    // The loop bounds come from a alone and count four bytes per pixel, so b must be at least as
    // large and both must be 32-bit images.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(a.width()) * a.height() * 4);
}

// The first value of the first quantisation table: 3 at libjpeg quality 90, 16 at 50.
int firstQuantisationValue(const QByteArray& jpeg)
{
    // Two marker bytes, two length bytes and one byte for precision and table number put the first
    // value at offset 5. The cast to uchar keeps values above 127 positive, so -1 can only mean
    // that no marker was found.
    const qsizetype dqt = jpeg.indexOf(QByteArray("\xff\xdb", 2));
    return dqt < 0 ? -1 : uchar(jpeg.at(dqt + 5));
}

QImage screenshot()
{
    QImage shot = brackwen::bench::SyntheticScreenshot::make(320, 200, 3);
    shot.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return shot;
}

} // namespace

TEST(ImageEncoder, PngCarriesTheResolutionAndNoQuality)
{
    const QImage shot = screenshot();
    const auto low = ImageEncoder::encode(shot, ImageFormat::png, 0.1, 2);
    const auto high = ImageEncoder::encode(shot, ImageFormat::png, 1.0, 2);
    ASSERT_TRUE(low && high);
    EXPECT_EQ(*low, *high) << "quality does not apply to PNG";
    // pHYs counts pixels per metre: 144 / 0.0254 is 5669.3, stored as 5669 for each axis, followed
    // by unit 1, the metre.
    EXPECT_EQ(pngChunk(*low, "pHYs"), bigEndianBytes(5669) + bigEndianBytes(5669) + QByteArray(1, 1)) << "144 dpi";
    const auto decoded = ImageDecoder::decode(*low);
    ASSERT_TRUE(decoded);
    // 5669 per metre is only 143.99 dpi, so the scale must be rounded on the way back to equal 2.
    EXPECT_EQ(decoded->scale, 2);
    EXPECT_EQ(decoded->image, shot);
}

TEST(ImageEncoder, JpegCarriesTheResolutionAndTheQuality)
{
    const QImage shot = screenshot();
    struct Case {
        double quality;
        double scale;
        int firstQuantisation;
        double decodedScale;
    };
    // From quality 50 up, libjpeg scales its base value 16 by 200 - 2 * quality percent: 90 gives
    // (16 * 20 + 50) / 100 = 3 in integers, and 100 gives 0, raised to 1. A scale of 1.5 comes
    // back as 2.
    const Case cases[] = {
        {0.9, 2, 3, 2},
        {0.5, 1, 16, 1},
        {0.9, 1.5, 3, 2}, // 108 dpi
        {1.7, 3, 1, 3},   // quality beyond 1 is 1
    };
    for (const Case& c : cases) {
        const auto jpeg = ImageEncoder::encode(shot, ImageFormat::jpeg, c.quality, c.scale);
        ASSERT_TRUE(jpeg) << c.quality;
        EXPECT_EQ(firstQuantisationValue(*jpeg), c.firstQuantisation) << c.quality;
        EXPECT_EQ(jpeg->mid(6, 5), QByteArray("JFIF\0", 5));
        const int dpi = int(std::lround(c.scale * 72));
        // The density follows the identifier and two version bytes: unit 1 for dots per inch, then
        // both axes as 16-bit big-endian numbers. Scale 3 gives 216, so the bytes are 01 00 D8 00
        // D8.
        EXPECT_EQ(jpeg->mid(13, 5), QByteArray("\x01", 1) + QByteArray(1, char(dpi >> 8)) + QByteArray(1, char(dpi))
                                        + QByteArray(1, char(dpi >> 8)) + QByteArray(1, char(dpi)))
            << "dots per inch " << dpi;
        const auto decoded = ImageDecoder::decode(*jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->scale, c.decodedScale) << c.scale;
        EXPECT_LT(meanDifference(decoded->image, shot), 6) << c.quality;
    }
}

TEST(ImageEncoder, JpegDensityStopsAtTheLargestJfifValue)
{
    // Both densities exceed the 16-bit field's 65535. 1e300 * 72 fits no integer type either, so
    // the limit has to apply while the value is still a double.
    for (const double scale : {1e9, 1e300}) {
        const auto jpeg = ImageEncoder::encode(screenshot(), ImageFormat::jpeg, 0.9, scale);
        ASSERT_TRUE(jpeg) << scale;
        EXPECT_EQ(jpeg->mid(13, 5), QByteArray("\x01\xff\xff\xff\xff", 5)) << "scale " << scale;
    }
}

// A window capture's shadow lies on transparency: in a JPEG that border is white, not black.
TEST(ImageEncoder, JpegCompositesTransparencyOnWhite)
{
    QImage image(48, 48, Bitmap::standardFormat);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(Qt::transparent);
    // The regions' edges lie on multiples of 8, the side of a JPEG block, so each 8 by 8 block
    // holds one colour.
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            image.setPixelColor(x, y, QColor(30, 60, 200));
    for (int y = 40; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, 128));
    const auto decoded = ImageDecoder::decode(*ImageEncoder::encode(image, ImageFormat::jpeg, 1, 1));
    ASSERT_TRUE(decoded);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6
            && std::abs(qBlue(a) - qBlue(b)) <= 6;
    };
    for (const QPoint border : {QPoint(2, 2), QPoint(45, 2), QPoint(2, 36), QPoint(24, 8)})
        EXPECT_TRUE(near(decoded->image.pixel(border), qRgb(255, 255, 255))) << border.x() << ", " << border.y();
    EXPECT_TRUE(near(decoded->image.pixel(24, 24), qRgb(30, 60, 200)));
    // Black at alpha 128 leaves 255 - 128 = 127 of the white.
    EXPECT_TRUE(near(decoded->image.pixel(8, 44), qRgb(127, 127, 127))) << "half a black shadow over white";
    EXPECT_EQ(qAlpha(decoded->image.pixel(2, 2)), 255);
}

TEST(ImageEncoder, HeicAndAvifRoundTripWithinTheirLoss)
{
    QImage translucent = screenshot();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 320; ++x)
            translucent.setPixelColor(x, y, QColor(40, 80, 160, 128));
    struct Case {
        ImageFormat format;
        const char* brand;
    };
    for (const Case c : {Case{ImageFormat::heic, "heic"}, Case{ImageFormat::avif, "avif"}}) {
        for (const QImage& source : {screenshot(), translucent}) {
            const auto file = ImageEncoder::encode(source, c.format, 0.9, 2);
            ASSERT_TRUE(file) << c.brand;
            // The file opens with a four-byte box size, so the type ftyp and the major brand take
            // bytes 4 to 11.
            EXPECT_EQ(file->mid(4, 8), QByteArray("ftyp") + c.brand);
            const auto decoded = ImageDecoder::decode(*file);
            ASSERT_TRUE(decoded) << c.brand;
            EXPECT_EQ(decoded->image.size(), source.size());
            EXPECT_LT(meanDifference(decoded->image, source), 6) << c.brand;
            // The mean can hide an alpha error: 20 levels off across the translucent strip, a
            // quarter of the rows and one channel of four, adds only 1.25 to it.
            EXPECT_NEAR(qAlpha(decoded->image.pixel(100, 20)), qAlpha(source.pixel(100, 20)), 3) << c.brand;
        }
        const auto low = ImageEncoder::encode(screenshot(), c.format, 0.2, 1);
        const auto high = ImageEncoder::encode(screenshot(), c.format, 0.95, 1);
        ASSERT_TRUE(low && high);
        EXPECT_LT(low->size(), high->size()) << c.brand << ": quality applies";
    }
}

TEST(ImageEncoder, NothingForANullImage)
{
    for (const ImageFormat format : allCases<ImageFormat>())
        EXPECT_EQ(ImageEncoder::encode(QImage(), format, 0.9, 1), std::nullopt) << rawText(format);
}
