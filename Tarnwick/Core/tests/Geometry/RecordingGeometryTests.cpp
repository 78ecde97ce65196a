/*
 * Checks the two calculations behind a recording's settings: the size in pixels and the bit rate.
 * Both are tables of plain inputs and exact results, with rows for rounding, limits and values too
 * large for the result type.
 */
#include "Tarnwick/Core/Geometry/RecordingGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

TEST(RecordingGeometry, PixelSizeIsScaledLimitedAndEven)
{
    struct Case {
        Size points;
        double scale;
        int maxHeight;
        QSize expected;
    };
    // A height limit scales both sides by the same factor, and each side is then rounded down to
    // an even number of at least 2: 3024 x 1080 / 1964 = 1662.9 gives 1662. In the last row the
    // result stops at the largest even int, one below the maximum.
    const Case cases[] = {
        {{1512, 982}, 2, 0, {3024, 1964}},
        {{1512, 982}, 2, 1080, {1662, 1080}},
        {{1512, 982}, 0.5, 720, {1108, 720}},  // a scale below 1 is ignored
        {{801, 601}, 1, 0, {800, 600}},
        {{333.3, 200.2}, 2, 0, {666, 400}},
        {{1, 1}, 1, 0, {2, 2}},
        {{0, 0}, 2, 0, {2, 2}},
        {{1512, 982}, 2, 4000, {3024, 1964}},  // a limit above the height changes nothing
        {{1920, 1080}, 1, 1080, {1920, 1080}},  // a limit equal to the height changes nothing
        {{1000, 2001}, 1, 1001, {500, 1000}},   // the limit itself is made even
        {{1000, 1080.5}, 1, 1080, {998, 1080}},  // half a pixel over the limit already scales
        {{1e12, 1e12}, 2, 0, {std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max() - 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingGeometry::pixelSize(c.points, c.scale, c.maxHeight), c.expected)
            << c.points.width << " x " << c.points.height << " @" << c.scale << " max " << c.maxHeight;
    }
}

TEST(RecordingGeometry, BitRateHasAFloorAndSaturates)
{
    constexpr int big = std::numeric_limits<int>::max();
    struct Case {
        int width;
        int height;
        int fps;
        double bitsPerPixel;
        qint64 expected;
    };
    // The rate is width x height x fps x bits per pixel, but at least 1,000,000: the first row is
    // 62,208,000 x 0.15 = 9,331,200. Zero, negative and NaN inputs end at that floor as well.
    // Where the pixel count itself overflows, the other factors still decide: 0 bits per pixel or
    // a negative width gives the floor, not the maximum.
    const Case cases[] = {
        {1920, 1080, 30, 0.15, 9'331'200},
        {640, 480, 10, 0.08, 1'000'000},  // not 245,760
        {3024, 1964, 60, 0.1, 35'634'816},  // 35,634,816.0…: truncated
        {1001, 1000, 1, 1, 1'001'000},
        {1000, 1000, 1, 0.9999999, 1'000'000},
        {0, 1080, 30, 0.15, 1'000'000},
        {-1920, 1080, 30, 0.15, 1'000'000},
        {1920, 1080, 30, std::numeric_limits<double>::quiet_NaN(), 1'000'000},
        {100'000, 100'000, 1'000, 1, 10'000'000'000'000},
        {big, big, big, 1, std::numeric_limits<qint64>::max()},   // the pixel count overflows 64 bits
        {big, big, 1, 1e10, std::numeric_limits<qint64>::max()},  // the product in bits does
        {big, big, big, 0, 1'000'000},
        {-big, big, big, 1, 1'000'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingGeometry::bitRate(c.width, c.height, c.fps, c.bitsPerPixel), c.expected)
            << c.width << " x " << c.height << " @" << c.fps << " bpp " << c.bitsPerPixel;
    }
}
