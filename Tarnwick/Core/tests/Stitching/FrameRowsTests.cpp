/*
 * Checks how a frame is reduced to one fingerprint per row: a hash, a detail flag, a profile of 64
 * cells and a mean. Tests with exact arithmetic feed small gray buffers to fromPixels, while those
 * on colour, pixel format and squeezing the width go through fromImage. Hash and detail flag come
 * from the raw row, but profile and means are smoothed with the rows above and below, so a change
 * in one row also reaches its neighbours' profiles.
 */
#include "Tarnwick/Core/Stitching/FrameRows.h"

#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;
using tarnwick::testing::ScrollPage;

namespace {

constexpr int width = FrameRows::reducedWidth;

// Each value becomes one row of a single gray level, so before smoothing all 64 cells and the mean
// equal that value.
std::vector<std::uint8_t> rowsOf(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> pixels;
    for (int value : values)
        pixels.insert(pixels.end(), width, std::uint8_t(value));
    return pixels;
}

// A reference copy of 64-bit FNV-1a to compare against. The xor comes before the multiplication,
// and the product wraps modulo 2^64, as the hash requires.
quint64 fnv1a(const std::uint8_t* bytes, int count)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    return hash;
}

} // namespace

TEST(FrameRowsTests, needsThreeRows)
{
    EXPECT_FALSE(FrameRows::fromImage(QImage()));
    for (int height : {1, 2})
        EXPECT_FALSE(FrameRows::fromImage(ScrollPage::uniform(40, height, {9, 9, 9}))) << "height " << height;
    const std::optional<FrameRows> rows = FrameRows::fromImage(ScrollPage::uniform(40, 3, {9, 9, 9}));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->height, 3);
    EXPECT_EQ(rows->hashes.size(), 3u);
    EXPECT_EQ(rows->detailed.size(), 3u);
    // The cells of all rows share one vector, 3 * 64 = 192 floats, while the other vectors have
    // one entry per row.
    EXPECT_EQ(rows->profile.size(), 3u * 64);
    EXPECT_EQ(rows->means.size(), 3u);
}

TEST(FrameRowsTests, emptyForUnusableBuffers)
{
    const std::vector<std::uint8_t> pixels = rowsOf({1, 2, 3});
    // Unlike fromImage, which returns an empty optional, fromPixels reports unusable input as a
    // default record.
    EXPECT_EQ(FrameRows::fromPixels(pixels, width, 0), FrameRows{});
    EXPECT_EQ(FrameRows::fromPixels(pixels, 0, 3), FrameRows{});
    EXPECT_EQ(FrameRows::fromPixels(pixels, width, 4), FrameRows{}) << "buffer one row short";
    EXPECT_EQ(FrameRows::fromPixels(pixels, width, 3).height, 3);
}

// Each cell is smoothed with its upper and lower neighbour (1-2-1); the edge rows stand in
// for their missing neighbour.
TEST(FrameRowsTests, smoothsVerticallyFromRawValues)
{
    const FrameRows rows = FrameRows::fromPixels(rowsOf({0, 40, 80, 80}), width, 4);
    // Worked out: (0 + 2*0 + 40) / 4 = 10, (0 + 2*40 + 80) / 4 = 40, (40 + 2*80 + 80) / 4 = 70 and
    // (80 + 2*80 + 80) / 4 = 80.
    const float expected[] = {10, 40, 70, 80};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 64; ++j)
            ASSERT_EQ(rows.profileRow(i)[j], expected[i]) << "row " << i << " cell " << j;
        EXPECT_EQ(rows.means[i], expected[i]) << "row " << i;
        // Detail is measured along a row, so steps of 40 between flat rows do not count.
        EXPECT_FALSE(rows.detailed[i]) << "row " << i;
    }
}

TEST(FrameRowsTests, cellsAreMeansOfTheirColumns)
{
    // Cell j covers columns 19 + 73j/32 ..< 19 + 73(j+1)/32 of a 192-column row.
    std::vector<std::uint8_t> pixels(width * 3, 0);
    // All three rows are alike, so the vertical smoothing leaves the cell values as they are.
    for (int row = 0; row < 3; ++row) {
        pixels[row * width + 19] = 90; // cell 0 is columns 19 and 20
        pixels[row * width + 21] = 30; // cell 1 is columns 21 and 22
    }
    const FrameRows rows = FrameRows::fromPixels(pixels, width, 3);
    EXPECT_EQ(rows.profileRow(1)[0], 45.0f);
    EXPECT_EQ(rows.profileRow(1)[1], 15.0f);
    EXPECT_EQ(rows.profileRow(1)[2], 0.0f);
    // The mean is taken over cells, not pixels: (45 + 15) / 64 = 0.9375, whereas 120 over the 146
    // columns would be about 0.82.
    EXPECT_EQ(rows.means[1], 60.0f / 64);
}

TEST(FrameRowsTests, detailNeedsARangeAbove23InsideTheCentralBand)
{
    struct Case {
        int column;
        int value;
        bool detailed;
    };
    // Against a background of 100, both 124 and 76 give a range of 24 and count, while 123 and 77
    // give 23 and do not. Columns 18 and 165 lie just outside the band, so even 255 has no effect
    // there.
    const Case cases[] = {
        {19, 123, false}, {19, 124, true}, {164, 124, true}, {100, 76, true}, {100, 77, false},
        {18, 255, false}, {165, 255, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels = rowsOf({100, 100, 100});
        pixels[width + c.column] = std::uint8_t(c.value);
        const FrameRows rows = FrameRows::fromPixels(pixels, width, 3);
        EXPECT_EQ(rows.detailed[1], c.detailed) << "column " << c.column << " value " << c.value;
        // Row 0 stays without detail although smoothing mixes row 1 into its profile, which shows
        // that the flag comes from raw values.
        EXPECT_FALSE(rows.detailed[0]);
    }
}

TEST(FrameRowsTests, hashCoversColumns19Through164)
{
    std::vector<std::uint8_t> pixels(width * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 7 + i / 13);
    const FrameRows rows = FrameRows::fromPixels(pixels, width, 3);
    // 146 is the number of columns from 19 to 164, both included.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(rows.hashes[row], fnv1a(pixels.data() + row * width + 19, 146)) << "row " << row;

    for (int column : {0, 18, 165, 191}) {
        std::vector<std::uint8_t> changed = pixels;
        changed[width + column] ^= 0xFF;
        EXPECT_EQ(FrameRows::fromPixels(changed, width, 3).hashes[1], rows.hashes[1]) << "column " << column;
    }
    // One flipped bit is enough. Each FNV-1a step maps different hashes to different hashes, so
    // rows differing in a single byte cannot collide.
    for (int column : {19, 90, 164}) {
        std::vector<std::uint8_t> changed = pixels;
        changed[width + column] ^= 0x01;
        EXPECT_NE(FrameRows::fromPixels(changed, width, 3).hashes[1], rows.hashes[1]) << "column " << column;
    }
}

TEST(FrameRowsTests, grayOfUniformImages)
{
    for (int level : {0, 128, 255}) {
        const std::optional<FrameRows> rows = FrameRows::fromImage(ScrollPage::uniform(1920, 5, {level, level, level}));
        ASSERT_TRUE(rows);
        // Compared exactly: neither the gray conversion nor the squeeze from 1920 columns may
        // shift a level.
        for (float value : rows->profile)
            ASSERT_EQ(value, float(level)) << "level " << level;
    }
}

TEST(FrameRowsTests, sameFingerprintInEveryPixelFormat)
{
    const QImage page = ScrollPage::page(1280, 120, 3);
    const std::optional<FrameRows> standard = FrameRows::fromImage(page);
    ASSERT_TRUE(standard);
    // Makes sure the page has texture; on blank frames, mixed-up colour channels could go
    // unnoticed.
    EXPECT_GT(std::count(standard->detailed.begin(), standard->detailed.end(), true), 40);
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_RGBX8888,
                                  QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
        const std::optional<FrameRows> other = FrameRows::fromImage(page.convertToFormat(format));
        ASSERT_TRUE(other) << "format " << format;
        EXPECT_EQ(*other, *standard) << "format " << format;
    }
}

// Colours are premultiplied, so a transparent pixel is black, whatever colour it carries.
TEST(FrameRowsTests, transparentPixelsReadAsBlack)
{
    QImage clear(300, 4, QImage::Format_ARGB32);
    // This overload stores the pixel value as given, and the format is not premultiplied, so the
    // white survives under zero alpha.
    clear.fill(qRgba(255, 255, 255, 0));
    const std::optional<FrameRows> rows = FrameRows::fromImage(clear);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, *FrameRows::fromImage(ScrollPage::uniform(300, 4, {0, 0, 0})));
}

// The squeeze keeps every row; only the columns are reduced.
TEST(FrameRowsTests, everyRowStaysOneRow)
{
    QImage image = ScrollPage::uniform(2000, 6, {0, 0, 0});
    ScrollPage::fill(image, 0, 2, 2000, 1, {255, 255, 255});
    const std::optional<FrameRows> rows = FrameRows::fromImage(image);
    ASSERT_TRUE(rows);
    // Raw rows 0, 0, 255, 0, 0, 0 smoothed 1-2-1.
    const float expected[] = {0, 63.75f, 127.5f, 63.75f, 0, 0};
    // The white row keeps half its value, 2*255 / 4 = 127.5, and gives a quarter, 63.75, to each
    // neighbour. A squeeze that also blended rows would spread it further.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows->means[i], expected[i]) << "row " << i;
}
