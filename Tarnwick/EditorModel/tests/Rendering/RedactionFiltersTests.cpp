/*
 * Runs the pixelate, posterize, blur and noise filters on small synthetic pictures and compares
 * the bytes with values worked out by hand. A test paints its input pixel by pixel, calls one
 * filter and reads channels straight from the scan lines, which assumes four bytes per pixel with
 * red first and alpha last. Pixelate and blur return a new image the size of the requested rect,
 * or nothing when the rect is refused. Posterize and the noise overlay change the image they are
 * given.
 */
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/BoxBlur.h"
#include "Tarnwick/EditorModel/Rendering/RedactionFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace tarnwick;

namespace {

// Opaque black unless told otherwise, so a test only paints the parts that differ from black.
QImage picture(int width, int height, QColor fill = Qt::black)
{
    QImage image(width, height, Bitmap::standardFormat);
    image.fill(fill);
    return image;
}

int red(const QImage& image, int x, int y)
{
    return image.constScanLine(y)[4 * x];
}

void setGrey(QImage& image, int x, int y, int grey)
{
    // The scan line is written directly. With alpha 255 the premultiplied and the straight value
    // are the same, so the grey needs no scaling.
    uchar* p = image.scanLine(y) + 4 * x;
    p[0] = p[1] = p[2] = uchar(grey);
    p[3] = 255;
}

} // namespace

TEST(RedactionFilters, PixelateShowsTheMeanOfEachCell)
{
    // Left cell a checkerboard (mean 127.5), right cell grey 60, cells of 10 from (0, 20).
    QImage image = picture(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            setGrey(image, x, y, x < 10 ? ((x + y) % 2) * 255 : 60);
    // The grid origin (0, 20) is the bottom left corner; 20 is a multiple of the cell size, so
    // cells begin at rows 0 and 10. No noise is passed, which keeps the means exact.
    const auto cells = RedactionFilters::pixelate(image, QRect(0, 0, 20, 20), 10, {0, 20}, nullptr);
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), QSize(20, 20));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Half of a left cell's 100 pixels are 255, so its mean is 12750 / 100 = 127.5, which
            // has to round up to 128.
            ASSERT_EQ(red(*cells, x, y), x < 10 ? 128 : 60) << x << "," << y;
            ASSERT_EQ(cells->constScanLine(y)[4 * x + 3], 255);
        }
    }
}

TEST(RedactionFilters, PixelateCellsStartAtTheGridOriginAndRepeatThePictureEdge)
{
    // 25 rows with the grid from the bottom: cells cover rows 15–24, 5–14 and −5–4. The top
    // cell's five rows above the picture repeat row 0 (white): 6 white rows of 10.
    QImage image = picture(10, 25);
    for (int x = 0; x < 10; ++x)
        setGrey(image, x, 0, 255);
    const auto cells = RedactionFilters::pixelate(image, QRect(0, 0, 10, 25), 10, {0, 25}, nullptr);
    ASSERT_TRUE(cells);
    EXPECT_EQ(red(*cells, 3, 0), 153);
    // Row 4 is the last of the top cell and row 5 the first of the next. The mean is 6 × 255 / 10
    // = 153; averaging only the five rows inside the picture would give 51.
    EXPECT_EQ(red(*cells, 3, 4), 153);
    EXPECT_EQ(red(*cells, 3, 5), 0);
    EXPECT_EQ(red(*cells, 3, 24), 0);
}

TEST(RedactionFilters, PixelateOfAPartOfThePicture)
{
    // A patch in the middle: its cells take in pixels beyond the patch.
    QImage image = picture(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            setGrey(image, x, y, x < 20 ? 0 : 200);
    // Cells of 10 from x = 15: the first spans 15–24, half black and half grey 200.
    const auto cells = RedactionFilters::pixelate(image, QRect(15, 10, 20, 20), 10, {15, 30}, nullptr);
    ASSERT_TRUE(cells);
    // Result coordinates count from the patch, so (0, 0) is picture pixel (15, 10). Columns 15–19
    // are 0 and 20–24 are 200, which gives a mean of 100.
    EXPECT_EQ(red(*cells, 0, 0), 100);
    EXPECT_EQ(red(*cells, 9, 19), 100);
    // Patch column 10 is picture column 25, where the second cell starts, wholly in the grey half.
    EXPECT_EQ(red(*cells, 10, 0), 200);
    // Columns 35–44 would pass the last column, 39. Such a rect gives an empty result and is not
    // clipped.
    EXPECT_FALSE(RedactionFilters::pixelate(image, QRect(35, 35, 10, 10), 10, {35, 45}, nullptr))
        << "a rect that is not inside the picture";
}

TEST(RedactionFilters, PosterizeGivesTwelveEvenLevels)
{
    QImage ramp = picture(256, 1);
    for (int x = 0; x < 256; ++x)
        setGrey(ramp, x, 0, x);
    RedactionFilters::posterize(ramp, 12);
    std::set<int> levels;
    for (int x = 0; x < 256; ++x)
        levels.insert(red(ramp, x, 0));
    // Levels lie 255 / 11 ≈ 23.18 apart and are rounded one by one: the third step is 69.5, hence
    // 70, and the eighth 185.45, hence 185. Comparing whole sets catches both a stray level and a
    // missing one.
    EXPECT_EQ(levels, (std::set<int>{0, 23, 46, 70, 93, 116, 139, 162, 185, 209, 232, 255}));
    // Each value goes to the nearest level: 11 → 0, 12 → 23, 127 → 116, 128 → 139.
    EXPECT_EQ(red(ramp, 11, 0), 0);
    // The border between the first two levels is at about 11.59, so 11 and 12 fall on different
    // sides of it.
    EXPECT_EQ(red(ramp, 12, 0), 23);
    EXPECT_EQ(red(ramp, 127, 0), 116);
    EXPECT_EQ(red(ramp, 128, 0), 139);
    EXPECT_EQ(ramp.constScanLine(0)[4 * 77 + 3], 255);
}

TEST(RedactionFilters, PosterizeWorksOnTheUnpremultipliedColour)
{
    QImage image = picture(1, 1);
    uchar* p = image.scanLine(0);
    // Straight 200 at alpha 128 → level 209 → premultiplied 105.
    p[0] = uchar((200 * 128 + 127) / 255);
    p[3] = 128;
    RedactionFilters::posterize(image, 12);
    // The stored byte is 100. Divided by the alpha it is about 199, nearest to level 209, and 209
    // × 128 / 255 rounds to 105. Posterizing the stored 100 directly would give 93.
    EXPECT_EQ(image.constScanLine(0)[0], 105);
    EXPECT_EQ(image.constScanLine(0)[3], 128);
}

TEST(RedactionFilters, BlurOfAStepEdgeFollowsTheGaussian)
{
    // Black left of x = 100, white from there; deviation 12, no posterizing (256 levels).
    const double sigma = 12;
    QImage image = picture(200, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 100; x < 200; ++x)
            setGrey(image, x, y, 255);
    const auto blurred = RedactionFilters::blur(image, QRect(0, 0, 200, 8), sigma, 256, nullptr);
    ASSERT_TRUE(blurred);
    for (int x = 0; x < 200; ++x) {
        // The pixel centre x + 0.5 lies (x + 0.5 − 100) from the edge.
        const double expected = 255 * 0.5 * std::erfc(-(x + 0.5 - 100) / (sigma * std::sqrt(2.0)));
        // Column 99 lies half a pixel left of the edge, so about 123 is expected there, and about
        // 132 in column 100.
        EXPECT_NEAR(red(*blurred, x, 4), expected, 5) << "x = " << x;
        EXPECT_EQ(red(*blurred, x, 0), red(*blurred, x, 7)) << "rows stay alike";
        // Columns x and 199 − x are mirror images about the edge. Their sum must be exactly 255,
        // so rounding may not favour one side.
        EXPECT_EQ(red(*blurred, x, 4) + red(*blurred, 199 - x, 4), 255) << "the edge is symmetric";
    }
    EXPECT_EQ(red(*blurred, 0, 4), 0);
    // The blur reaches past the right border here. Counting the outside as black would darken this
    // column.
    EXPECT_EQ(red(*blurred, 199, 4), 255);
}

TEST(RedactionFilters, AWideBlurOnAShrunkPictureStillFollowsTheGaussian)
{
    // Deviation 40: drawn on a picture shrunk by 5 and enlarged again.
    const double sigma = 40;
    QImage image = picture(600, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 300; x < 600; ++x)
            setGrey(image, x, y, 255);
    // The patch starts at column 100 and keeps 200 columns, five deviations, on each side of the
    // edge at 300.
    const auto blurred = RedactionFilters::blur(image, QRect(100, 2, 400, 8), sigma, 256, nullptr);
    ASSERT_TRUE(blurred);
    ASSERT_EQ(blurred->size(), QSize(400, 8));
    for (int x = 0; x < 400; ++x) {
        // Patch column x is picture column x + 100, so its centre is x + 100.5. Column 200 is the
        // first one right of the edge.
        const double expected = 255 * 0.5 * std::erfc(-(x + 100.5 - 300) / (sigma * std::sqrt(2.0)));
        EXPECT_NEAR(red(*blurred, x, 4), expected, 8) << "x = " << x;
    }
}

TEST(RedactionFilters, BlurOfAPatchMatchesTheWholePictureBlurred)
{
    QImage image = picture(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            setGrey(image, x, y, (x * 7 + y * 13) % 256);
    const auto whole = RedactionFilters::blur(image, QRect(0, 0, 120, 90), 6, 12, nullptr);
    // The patch lies at least 30 pixels, five deviations, from every border, so matching the whole
    // picture requires reading source pixels outside the patch.
    const auto part = RedactionFilters::blur(image, QRect(50, 30, 30, 20), 6, 12, nullptr);
    ASSERT_TRUE(whole && part);
    // Equality is strict: with 12 levels, a difference of one grey before posterizing can become a
    // jump of about 23.
    EXPECT_EQ(*part, whole->copy(50, 30, 30, 20));
}

TEST(RedactionFilters, BoxRadiiAddUpToTheDeviation)
{
    for (const double sigma : {1.0, 2.5, 12.0, 40.0, 432.0}) {
        const BoxBlur blur(sigma);
        double variance = 0;
        // A box of width w = 2r + 1 has variance (w² − 1) / 12, and the variances of successive
        // passes add up. Radius 2 gives width 5 and variance 2.
        for (int r : blur.radii())
            variance += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12;
        // Radii are whole numbers, so small deviations are met only roughly: the tolerance is 0.6
        // for a deviation of 1 and 43.7 for 432.
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.1 * sigma + 0.5) << sigma;
    }
    EXPECT_EQ(BoxBlur(0).support(), 0);
    // Deviations above the largest one are clamped to it.
    EXPECT_EQ(BoxBlur(1e9).radii(), BoxBlur(BoxBlur::largestSigma).radii());
}

TEST(RedactionFilters, NoiseIsLaidOverWithSourceOver)
{
    QImage white = picture(4, 2, Qt::white);
    QImage tile = picture(2, 1);
    setGrey(tile, 0, 0, 0);
    setGrey(tile, 1, 0, 56);
    // This has to follow setGrey, which writes alpha 255. The tile then holds black and
    // premultiplied white, both at alpha 56.
    for (int x = 0; x < 2; ++x)
        tile.scanLine(0)[4 * x + 3] = 56;
    RedactionFilters::addNoise(white, tile, {1, 0});
    // 255 × 199 / 255 = 199 under the tile's alpha 56, plus the tile's grey; the image's
    // first pixel is the plane's pixel 1, the tile's second.
    EXPECT_EQ(red(white, 0, 0), 255);
    EXPECT_EQ(red(white, 1, 0), 199);
    // The tile is two pixels wide and repeats, so image column 2 gets the same tile pixel as
    // column 0: 199 + 56 = 255.
    EXPECT_EQ(red(white, 2, 0), 255);
    // The tile's single row repeats downwards as well.
    EXPECT_EQ(red(white, 1, 1), 199);
    EXPECT_EQ(white.constScanLine(0)[3], 255);
}

TEST(RedactionFilters, APictureInAnotherFormatIsFilteredAsItsStandardForm)
{
    // Colours that tell the byte orders apart, and rects that reach past the picture's edges.
    QImage standard = picture(90, 70);
    for (int y = 0; y < standard.height(); ++y) {
        // Alpha runs from 200 to 255, so most pixels are translucent and premultiplying matters
        // too.
        for (int x = 0; x < standard.width(); ++x)
            standard.setPixelColor(x, y, QColor((x * 7) % 256, (y * 11) % 256, (x * y) % 256, 200 + (x + y) % 56));
    }
    const QImage other = standard.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage noise = picture(8, 8, QColor(255, 255, 255, 40));
    struct Case {
        const char* what;
        std::function<std::optional<QImage>(const QImage&)> filter;
    };
    // Cells of 9 from (0, 0) put the last row of cells at rows 63–71, past the picture's last row,
    // 69.
    const Case cases[] = {
        {"pixelate inside",
         [](const QImage& p) { return RedactionFilters::pixelate(p, {10, 12, 30, 20}, 6, {3, 1}, nullptr); }},
        {"pixelate at the edges",
         [&](const QImage& p) { return RedactionFilters::pixelate(p, {70, 50, 20, 20}, 9, {0, 0}, &noise); }},
        {"blur", [](const QImage& p) { return RedactionFilters::blur(p, {20, 20, 40, 30}, 3, 256, nullptr); }},
        {"wide blur on a shrunk picture",
         [](const QImage& p) { return RedactionFilters::blur(p, {0, 5, 60, 50}, 20, 12, nullptr); }},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> expected = c.filter(standard);
        const std::optional<QImage> filtered = c.filter(other);
        ASSERT_TRUE(expected && filtered) << c.what;
        // Image equality includes the pixel format, so both inputs must lead to the same output
        // format.
        EXPECT_EQ(*filtered, *expected) << c.what;
    }
}
