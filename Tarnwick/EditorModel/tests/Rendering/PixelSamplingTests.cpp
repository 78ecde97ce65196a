/*
 * Checks how PixelSampling reads colours from a picture: one pixel at a fractional point, the
 * pixels of a rect, and the commonest colour around a rect. Each test paints a small picture in
 * known colours and compares RGBA components between 0 and 1. A point or rect that selects no
 * pixel gives an empty result, not a substitute colour.
 */
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/PixelSampling.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

namespace {

QImage filled(QSize size, QColor color)
{
    QImage image(size, Bitmap::standardFormat);
    image.fill(color);
    return image;
}

RGBA rgb(int r, int g, int b)
{
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

} // namespace

TEST(PixelSampling, ColourOfOnePixel)
{
    QImage image = filled({10, 10}, QColor(10, 20, 30));
    image.setPixelColor(3, 4, QColor(200, 100, 50));
    EXPECT_EQ(PixelSampling::color(image, {3.9, 4.2}), rgb(200, 100, 50));
    EXPECT_EQ(PixelSampling::color(image, {2.99, 4}), rgb(10, 20, 30));
    EXPECT_FALSE(PixelSampling::color(image, {10, 0}));
    // Coordinates are rounded down, so −0.5 belongs to column −1, outside the picture; cutting off
    // the fraction would wrongly give column 0.
    EXPECT_FALSE(PixelSampling::color(image, {-0.5, 0}));
    EXPECT_FALSE(PixelSampling::color(image, {std::numeric_limits<double>::quiet_NaN(), 0}));
}

TEST(PixelSampling, PixelsAreReadRowByRowAndUnpremultiplied)
{
    QImage image = filled({4, 3}, Qt::transparent);
    image.setPixelColor(1, 1, QColor(255, 0, 0, 255));
    // Alpha 51 is 51 / 255 = 0.2. Premultiplied, blue is stored as 51 too, and dividing by alpha
    // brings it back to 1.
    image.setPixelColor(2, 1, QColor(0, 0, 255, 51));
    image.setPixelColor(1, 2, QColor(0, 255, 0));
    const QList<RGBA> got = PixelSampling::pixels(image, {1, 1, 2, 2});
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], (RGBA{1, 0, 0, 1}));
    EXPECT_NEAR(got[1].blue, 1, 1e-9);
    EXPECT_NEAR(got[1].alpha, 0.2, 1e-9);
    EXPECT_EQ(got[2], (RGBA{0, 1, 0, 1}));
    EXPECT_EQ(got[3], (RGBA{0, 0, 0, 0})) << "transparent reads as 0, not a division by 0";
    EXPECT_TRUE(PixelSampling::pixels(image, {1, 1, 0.5, 2}).isEmpty());
    EXPECT_TRUE(PixelSampling::pixels(image, {10, 10, 2, 2}).isEmpty());
    EXPECT_TRUE(PixelSampling::pixels(image, {0, 0, std::numeric_limits<double>::infinity(), 2}).isEmpty());
}

TEST(PixelSampling, EdgeColourIsTheCommonestColourOnTheRing)
{
    // A grey picture with a red square; around the square's rect lies a ring of grey with a few
    // blue pixels.
    QImage image = filled({20, 20}, QColor(128, 128, 128));
    for (int y = 5; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            image.setPixelColor(x, y, Qt::red);
    // Both blue pixels lie on the ring, one pixel outside the rect: 24 pixels, 22 grey and 2 blue.
    image.setPixelColor(4, 4, Qt::blue);
    image.setPixelColor(10, 6, Qt::blue);
    EXPECT_EQ(PixelSampling::edgeColor(image, {5, 5, 5, 5}), rgb(128, 128, 128));
    EXPECT_FALSE(PixelSampling::edgeColor(image, {30, 30, 5, 5}));
}

TEST(PixelSampling, EdgeColourAtTheCornerCountsTheRectsOwnBorder)
{
    // At the top-left corner the ring lies on the rect's own first row and column.
    QImage image = filled({20, 20}, Qt::white);
    // Green covers 11 of the 20 ring pixels, white 9. Without the rect's own row and column only 2
    // green pixels would remain, and white would win.
    for (int i = 0; i < 6; ++i) {
        image.setPixelColor(i, 0, Qt::green);
        image.setPixelColor(0, i, Qt::green);
    }
    EXPECT_EQ(PixelSampling::edgeColor(image, {0, 0, 5, 5}), rgb(0, 255, 0));
}

TEST(PixelSampling, EqualCountsGoToTheLighterColour)
{
    // A 1 × 1 rect in a 3 × 3 picture: a ring of 8, four black and four yellow.
    QImage image = filled({3, 3}, Qt::black);
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(2, 2)})
        image.setPixelColor(p, Qt::yellow);
    EXPECT_EQ(PixelSampling::edgeColor(image, {1, 1, 1, 1}), rgb(255, 255, 0));
}
