#include "Tarnwick/Platform/Text/TextPage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tarnwick;
using TextPage::Band;

namespace {

// A white grey image with text-like stripes (alternating dark and light columns) on the rows given.
QImage stripes(int width, int height, const std::vector<std::pair<int, int>>& rows)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    for (const auto& [from, to] : rows) {
        for (int y = from; y < to; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 10; x < width - 10; x += 4)
                line[x] = line[x + 1] = 0;
        }
    }
    return image;
}

// Cores cover every row once, in order; reading ranges reach at most `overlap` further.
void expectTiling(const QList<Band>& bands, int height)
{
    ASSERT_FALSE(bands.isEmpty());
    EXPECT_EQ(bands.front().top, 0);
    EXPECT_EQ(bands.back().bottom, height);
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const Band& band = bands[i];
        EXPECT_LT(band.top, band.bottom) << "band " << i;
        EXPECT_LE(band.readTop, band.top) << "band " << i;
        EXPECT_GE(band.readTop, std::max(0, band.top - TextPage::overlap)) << "band " << i;
        EXPECT_GE(band.readBottom, band.bottom) << "band " << i;
        EXPECT_LE(band.readBottom, std::min(height, band.bottom + TextPage::overlap)) << "band " << i;
        if (i > 0) {
            EXPECT_EQ(band.top, bands[i - 1].bottom) << "band " << i;
        }
    }
}

bool cutsThrough(const QList<Band>& bands, const std::vector<std::pair<int, int>>& rows)
{
    for (qsizetype i = 1; i < bands.size(); ++i) {
        for (const auto& [from, to] : rows) {
            if (bands[i].top > from && bands[i].top < to)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(TextPageBands, TwoEnginesShareTheTextNotTheRows)
{
    // Ten lines of text in the top 400 rows of 1000, nothing below.
    std::vector<std::pair<int, int>> rows;
    for (int y = 20; y < 400; y += 38)
        rows.push_back({y, y + 18});
    const QList<Band> bands = TextPage::bands(stripes(600, 1000, rows), 2);
    expectTiling(bands, 1000);
    ASSERT_EQ(bands.size(), 2);
    EXPECT_GT(bands[0].bottom, 150);
    EXPECT_LT(bands[0].bottom, 260);
    EXPECT_FALSE(cutsThrough(bands, rows)) << "border at " << bands[0].bottom;
}

TEST(TextPageBands, BordersFindTheGapsBetweenLines)
{
    std::vector<std::pair<int, int>> rows;
    for (int y = 0; y < 1200; y += 30)
        rows.push_back({y + 4, y + 26});
    const QList<Band> bands = TextPage::bands(stripes(300, 1200, rows), 3);
    expectTiling(bands, 1200);
    ASSERT_EQ(bands.size(), 3);
    EXPECT_FALSE(cutsThrough(bands, rows)) << "borders at " << bands[1].top << ", " << bands[2].top;
}

TEST(TextPageBands, OnlyABorderThroughTextIsReadPast)
{
    // Lines with gaps: borders between them, read up to and no further.
    std::vector<std::pair<int, int>> lines;
    for (int y = 0; y < 800; y += 40)
        lines.push_back({y + 10, y + 30});
    const QList<Band> apart = TextPage::bands(stripes(300, 800, lines), 2);
    ASSERT_EQ(apart.size(), 2);
    EXPECT_EQ(apart[0].readBottom, apart[0].bottom);
    EXPECT_EQ(apart[1].readTop, apart[1].top);

    // Text from top to bottom without a gap: the reading reaches past the border.
    const QList<Band> solid = TextPage::bands(stripes(300, 800, {{0, 800}}), 2);
    ASSERT_EQ(solid.size(), 2);
    EXPECT_EQ(solid[0].readBottom, solid[0].bottom + TextPage::overlap);
    EXPECT_EQ(solid[1].readTop, solid[1].top - TextPage::overlap);
    EXPECT_EQ(solid[0].readTop, 0);
    EXPECT_EQ(solid[1].readBottom, 800);
}

TEST(TextPageBands, CountFollowsHeightAndEngines)
{
    struct Case {
        int height;
        int engines;
        qsizetype expected;
    };
    const Case cases[] = {
        {64, 2, 1},      // the warm-up sample
        {399, 2, 1},     // too short for two bands of 200 rows
        {400, 2, 2},
        {1080, 1, 1},
        {1080, 2, 2},
        {1080, 8, 5},    // no band thinner than 200 rows
        {1964, 2, 2},
        {10000, 2, 5},   // tall captures: bands of about 2048 rows
        {0, 2, 1},
    };
    for (const Case& c : cases) {
        const QList<Band> bands = TextPage::bands(stripes(100, c.height, {}), c.engines);
        EXPECT_EQ(bands.size(), c.expected) << c.height << " rows, " << c.engines << " engines";
        if (c.height > 0) {
            expectTiling(bands, c.height);
        }
    }
}

TEST(TextPageBands, TallImagesGetBandsOfAboutEqualHeight)
{
    const QList<Band> bands = TextPage::bands(stripes(100, 10000, {{100, 9900}}), 2);
    ASSERT_EQ(bands.size(), 5);
    for (const Band& band : bands)
        EXPECT_NEAR(band.bottom - band.top, 2000, 500) << band.top;
}

TEST(TextPageBands, ALineBelongsToTheBandThatHoldsItsMiddle)
{
    const Band band{100, 200, 36, 264};
    EXPECT_TRUE(band.answersFor(90, 110));    // middle 100: the first row
    EXPECT_FALSE(band.answersFor(80, 119));   // middle 99.5
    EXPECT_TRUE(band.answersFor(190, 209));   // middle 199.5
    EXPECT_FALSE(band.answersFor(190, 210));  // middle 200: the next band's
}

TEST(TextPage, LightTextOnDarkGroundIsInvertedAndTheRestKept)
{
    // Left half: dark text on white. Right half: light text on a dark panel.
    QImage image(200, 100, QImage::Format_Grayscale8);
    for (int y = 0; y < 100; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < 200; ++x) {
            const bool glyph = y >= 40 && y < 60 && x % 6 < 2;
            line[x] = x < 100 ? (glyph ? 20 : 250) : (glyph ? 230 : 30);
        }
    }
    const QImage out = TextPage::darkTextOnLight(image, 10, 90);
    ASSERT_EQ(out.size(), QSize(200, 80));
    const auto at = [&](int x, int y) { return int(out.constScanLine(y - 10)[x]); };
    EXPECT_EQ(at(30, 20), 250);   // white ground stays
    EXPECT_EQ(at(30, 50), 20);    // dark glyph stays
    EXPECT_EQ(at(170, 20), 225);  // dark ground turns light
    EXPECT_EQ(at(168, 50), 25);   // light glyph turns dark
    EXPECT_EQ(at(170, 50), 225);  // and the ground between glyphs light
}

TEST(TextPage, ADarkPanelTurnsWholeCornersIncluded)
{
    // A dark panel on white: near its corners most of a pixel's neighbourhood is white.
    QImage image(200, 120, QImage::Format_Grayscale8);
    image.fill(250);
    const QRect panel(40, 30, 120, 60);
    for (int y = panel.top(); y <= panel.bottom(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = panel.left(); x <= panel.right(); ++x)
            line[x] = 30;
    }
    const QImage out = TextPage::darkTextOnLight(image, 0, 120);
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x)
            wrong += out.constScanLine(y)[x] != (panel.contains(x, y) ? 225 : 250);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TextPage, BoxesAreNormalisedFromTheLowerLeftCorner)
{
    // A line from x 128 to 384 and from y 64 to 128 (y down) in a 1024 x 512 image.
    EXPECT_EQ(TextPage::normalizedBox(128, 64, 384, 128, QSize(1024, 512)), Rect(0.125, 0.75, 0.25, 0.125));
    EXPECT_EQ(TextPage::normalizedBox(0, 0, 1024, 512, QSize(1024, 512)), Rect(0, 0, 1, 1));
    // The bottom row of pixels lies at y 0 to 1/512.
    EXPECT_EQ(TextPage::normalizedBox(0, 511, 1, 512, QSize(1024, 512)), Rect(0, 0, 1.0 / 1024, 1.0 / 512));
}

TEST(TextPage, TransparentPartsReadAsWhite)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    image.setPixel(2, 0, qRgba(255, 255, 255, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 128));
    const QImage gray = TextPage::gray(image);
    ASSERT_EQ(gray.format(), QImage::Format_Grayscale8);
    const uchar* line = gray.constScanLine(0);
    EXPECT_EQ(line[0], 255);
    EXPECT_EQ(line[1], 0);
    EXPECT_EQ(line[2], 255);
    EXPECT_NEAR(line[3], 127, 2);
}
