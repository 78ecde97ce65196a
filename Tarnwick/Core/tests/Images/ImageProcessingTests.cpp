/*
 * Runs the image operations on small pictures made in code, so that the expected sizes and pixels
 * can be worked out by hand. Pictures whose colours encode positions show where a pixel was taken
 * from, and solid ones serve where only size or colour matters. Results are optionals: success is
 * asserted before the image is read, and refused input must give nullopt. Where a needless copy
 * would be the failure, the tests compare cache keys or memory addresses instead of pixels.
 */
#include "Tarnwick/Core/Images/ImageProcessing.h"

#include "Tarnwick/Core/Images/Bitmap.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;
using namespace tarnwick::ImageProcessing;

namespace {

// Each pixel's colour tells where it came from: red = x, green = y.
QImage coordinates(int width, int height)
{
    QImage image(width, height, Bitmap::standardFormat);
    // Each channel holds 8 bits, so positions stay distinct up to 256 pixels a side. The constant
    // blue of 200 keeps even pixel (0, 0) apart from black filler.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, 200));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, Bitmap::standardFormat);
    image.fill(colour);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace

TEST(ImageProcessing, ScaleRoundsHalvesUpAndKeepsAtLeastOnePixel)
{
    struct Case {
        QSize size;
        double factor;
        QSize expected;
    };
    // 3 * 0.5 = 1.5 goes up to 2, while 10 * 0.01 = 0.1 would round to 0 and is raised to 1. A
    // factor of 0 ends the same way and is not refused.
    const Case cases[] = {
        {{3, 3}, 0.5, {2, 2}},
        {{10, 10}, 0.01, {1, 1}},
        {{400, 100}, 0.5, {200, 50}},
        {{5, 3}, 2, {10, 6}},
        {{10, 10}, 0, {1, 1}},
    };
    for (const Case& c : cases) {
        const auto scaled = scale(solid(c.size.width(), c.size.height(), Qt::blue), c.factor);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->size(), c.expected) << c.size.width() << "x" << c.size.height() << " by " << c.factor;
        EXPECT_EQ(scaled->format(), Bitmap::standardFormat);
        EXPECT_EQ(scaled->pixel(0, 0), qRgb(0, 0, 255));
    }
}

TEST(ImageProcessing, ResizeKeepsTheColourSpaceAndRefusesEmptySizes)
{
    QImage p3 = solid(8, 8, Qt::green);
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto resized = resize(p3, 3, 5);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), QSize(3, 5));
    EXPECT_EQ(resized->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // Unlike a tiny factor in scale(), an explicit side of zero or less is refused, not raised to
    // 1.
    EXPECT_EQ(resize(p3, 0, 5), std::nullopt);
    EXPECT_EQ(resize(p3, 5, -1), std::nullopt);
}

TEST(ImageProcessing, ThumbnailScalesOnlyWhatIsTooLarge)
{
    // The limit applies to the longer side: 400 to 200 is a factor of 0.5, which takes 100 to 50.
    const QImage wide = solid(400, 100, Qt::red);
    const auto small = thumbnail(wide, 200);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(200, 50));

    const QImage modest = solid(150, 100, Qt::red);
    const auto same = thumbnail(modest, 200);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->cacheKey(), modest.cacheKey()) << "the very image, not a redrawn copy";
}

TEST(ImageProcessing, CropClipsToTheImage)
{
    const QImage image = coordinates(100, 80);
    struct Case {
        PixelRect rect;
        std::optional<QRect> expected;
    };
    // The second rectangle spans -5 to 15 across and -5 to 5 down, so 15 by 5 remain. Column 100
    // is one past the last and leaves nothing. In the last case x plus width would overflow an
    // int, so the clipping must not form that sum in int.
    const Case cases[] = {
        {{10, 20, 30, 40}, QRect(10, 20, 30, 40)},
        {{-5, -5, 20, 10}, QRect(0, 0, 15, 5)},
        {{90, 70, 50, 50}, QRect(90, 70, 10, 10)},
        {{100, 0, 10, 10}, std::nullopt},
        {{0, 0, 0, 10}, std::nullopt},
        {{-20, 0, 10, 10}, std::nullopt},
        {{50, 50, std::numeric_limits<int>::max(), 10}, QRect(50, 50, 50, 10)},
    };
    for (const Case& c : cases) {
        const auto piece = crop(image, c.rect);
        const std::string what = std::to_string(c.rect.x) + "," + std::to_string(c.rect.y);
        ASSERT_EQ(piece.has_value(), c.expected.has_value()) << what;
        if (!piece)
            continue;
        EXPECT_EQ(piece->size(), c.expected->size()) << what;
        EXPECT_EQ(piece->pixel(0, 0), image.pixel(c.expected->topLeft())) << what;
    }
}

// A large piece of a screen's snapshot is no second copy of it; a small one does not hold
// the whole snapshot for as long as it lives.
TEST(ImageProcessing, ALargeCropSharesTheImagesMemoryAndASmallOneIsACopy)
{
    QImage image = coordinates(100, 80);
    image.setColorSpace(QColorSpace::SRgb);
    image.setDevicePixelRatio(2);
    // Lying in this address range tells a shared piece from a copy. constBits() is used because
    // bits() may detach and move the pixels.
    const uchar* begin = image.constBits();
    const uchar* end = begin + image.sizeInBytes();
    const auto inside = [&](const QImage& piece) { return piece.constBits() >= begin && piece.constBits() < end; };

    // 80 * 50 is 4000 of the 8000 pixels and is shared; 60 * 50 is 3000, or 37.5 percent, and is
    // copied. The switch lies between the two.
    std::optional<QImage> large = crop(image, {10, 5, 80, 50});
    ASSERT_TRUE(large);
    EXPECT_TRUE(inside(*large));
    EXPECT_EQ(large->colorSpace(), image.colorSpace());
    EXPECT_EQ(large->devicePixelRatio(), 2);
    const std::optional<QImage> small = crop(image, {10, 5, 60, 50});
    ASSERT_TRUE(small);
    EXPECT_FALSE(inside(*small));

    const QRgb before = image.pixel(10, 5);
    large->setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(10, 5), before) << "a write copies the piece";
    EXPECT_EQ(large->pixel(0, 0), qRgb(1, 2, 3));

    // The write above gave large its own pixels, and small was a copy from the start, so once
    // image is cleared kept alone must hold the buffer. The expected colours come from a fresh
    // picture because image is gone.
    std::optional<QImage> kept = crop(image, {0, 0, 100, 80});
    image = QImage();
    ASSERT_TRUE(kept);
    for (const QPoint at : {QPoint(0, 0), QPoint(99, 79), QPoint(37, 41)})
        EXPECT_EQ(kept->pixel(at), coordinates(100, 80).pixel(at)) << "the piece keeps the pixels alive";
}

TEST(ImageProcessing, FlipExchangesLeftAndRight)
{
    const QImage image = coordinates(5, 3);
    const auto flipped = flippedHorizontally(image);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->size(), image.size());
    // Column x comes from 5 - 1 - x: 0 from 4, and the middle column 2 from itself.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(flipped->pixel(x, 1), image.pixel(4 - x, 1)) << x;
}

TEST(ImageProcessing, ConvertToSRgbLeavesSRgbAloneAndConvertsDisplayP3)
{
    const QImage srgb = solid(4, 4, QColor(200, 100, 50));
    const auto same = convertToSRGB(srgb);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->cacheKey(), srgb.cacheKey());

    QImage p3 = srgb;
    // This changes only the tag: the numbers 200, 100, 50 stay and now mean a more saturated
    // colour.
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto converted = convertToSRGB(p3);
    ASSERT_TRUE(converted);
    EXPECT_NE(converted->cacheKey(), p3.cacheKey());
    EXPECT_EQ(converted->size(), p3.size());
    EXPECT_EQ(converted->colorSpace(), QColorSpace(QColorSpace::SRgb));
    // The same P3 orange lies outside sRGB's reds: red saturates, green and blue drop.
    const QRgb pixel = converted->pixel(1, 1);
    EXPECT_GT(qRed(pixel), 200);
    EXPECT_LT(qGreen(pixel), 100);
    EXPECT_EQ(qAlpha(pixel), 255);
}

TEST(ImageProcessing, WindowShadowAtScaleTwoAddsNinetyTwoPixelsOnEverySide)
{
    EXPECT_EQ(Shadow(), (Shadow{24, 10, 0.45}));
    EXPECT_EQ(Shadow::window, Shadow());

    const QImage window = solid(200, 100, QColor(250, 250, 250));
    const auto shadowed = addShadow(window, Shadow::window, 2);
    ASSERT_TRUE(shadowed);
    // The margin agrees with 2 * (1.5 * 24 + 10) = 92, the blur's reach plus the offset at scale
    // 2. It is the same on each side, which gives 384 by 284.
    constexpr int p = 92;
    EXPECT_EQ(shadowed->size(), QSize(200 + 2 * p, 100 + 2 * p));
    EXPECT_EQ(shadowed->pixel(p + 10, p + 10), window.pixel(10, 10)) << "the window itself is unchanged";
    EXPECT_EQ(qAlpha(shadowed->pixel(0, 0)), 0) << "the corners stay clear";

    // The offset moves the shadow 20 pixels down, so 12 pixels below the window is still within
    // the moved shape, while 12 above is already 32 pixels off its upper edge.
    const int below = qAlpha(shadowed->pixel(p + 100, p + 100 + 12));
    const int above = qAlpha(shadowed->pixel(p + 100, p - 12));
    EXPECT_GT(below, above) << "the shadow falls downward";
    EXPECT_LE(below, int(0.45 * 255) + 1) << "at most the shadow's opacity";
    EXPECT_EQ(qRed(shadowed->pixel(p + 100, p + 100 + 12)), 0) << "black";
    EXPECT_GT(qAlpha(shadowed->pixel(p + 100, p + 100 + 60)), 0) << "blurred well beyond the edge";
}

TEST(ImageProcessing, AbsurdShadowsGiveNothing)
{
    const QImage window = solid(20, 10, QColor(250, 250, 250));
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN makes every ordered comparison false, so a plain test for too large would let it
    // through. In the last case 1.5 * 1e15 - 1.5e15 = 0 looks like no margin at all, so the check
    // cannot rest on that sum alone.
    const struct {
        const char* what;
        Shadow shadow;
        double scale;
    } cases[] = {
        {"opacity not a number", {24, 10, nan}, 2},
        {"blur not a number", {nan, 10, 0.45}, 2},
        {"scale not a number", Shadow::window, nan},
        {"margin beyond any screen", {24, 1e6, 0.45}, 2},
        {"a huge blur cancelled by an upward offset", {1e15, -1.5e15, 0.45}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addShadow(window, c.shadow, c.scale), std::nullopt) << c.what;
}

TEST(ImageProcessing, PatchPutsEachImagePixelWhereItLiesInTheSquare)
{
    const QImage image = coordinates(100, 100);
    // A side of 9 puts the requested pixel at 9 / 2 = 4, so the four columns and rows before it
    // fall outside the image and are filled with opaque black.
    const auto square = patch(image, 0, 0, 9);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), QSize(9, 9));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const QRgb expected = (x < 4 || y < 4) ? qRgb(0, 0, 0) : image.pixel(x - 4, y - 4);
            EXPECT_EQ(square->pixel(x, y), expected) << x << "," << y;
        }
    }
    const auto inside = patch(image, 50, 60, 4); // even size: the centre sits at (2, 2)
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->pixel(2, 2), image.pixel(50, 60));
    EXPECT_EQ(inside->pixel(0, 0), image.pixel(48, 58));

    // A centre far outside still gives a full square of filler; a side of 0 gives nothing.
    const auto outside = patch(image, 500, 500, 5);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(patch(image, 0, 0, 0), std::nullopt);
}

TEST(ImageProcessing, PixelColorReadsPremultipliedSRgb)
{
    QImage image = coordinates(10, 10);
    image.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    image.setPixelColor(2, 0, QColor(200, 100, 50, 128));

    EXPECT_EQ(pixelColor(image, 3, 4), (RGBColor{3, 4, 200}));
    EXPECT_EQ(pixelColor(image, 1, 0), (RGBColor{0, 0, 0})) << "transparent reads as black";
    // 128 / 255 of 200, 100 and 50 is 100.4, 50.2 and 25.1, rounded to whole levels.
    EXPECT_EQ(pixelColor(image, 2, 0), (RGBColor{100, 50, 25})) << "half transparent, premultiplied";
    EXPECT_EQ(pixelColor(image, 10, 0), std::nullopt);
    EXPECT_EQ(pixelColor(image, 0, 10), std::nullopt);
    EXPECT_EQ(pixelColor(image, -1, 0), std::nullopt);

    QImage p3 = solid(2, 2, QColor(200, 100, 50));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    EXPECT_NE(pixelColor(p3, 0, 0), (RGBColor{200, 100, 50})) << "converted to sRGB";
}
