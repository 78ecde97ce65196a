#include "Tarnwick/Platform/Text/TextPage.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

TEST(TextPageBands, BordersLieInTheMiddleOfTheGapBetweenLines)
{
    // Fifteen lines of 20 rows with gaps of 20: the ink divides in the middle of the eighth
    // line, whose nearest blank rows touch it.
    std::vector<std::pair<int, int>> rows;
    for (int y = 20; y < 600; y += 40)
        rows.push_back({y, y + 20});
    const QImage image = stripes(300, 620, rows);
    const QList<Band> bands = TextPage::bands(image, 2);
    ASSERT_EQ(bands.size(), 2);
    const int border = bands[1].top;
    const auto blank = [&](int y) {
        const uchar* row = image.constScanLine(y);
        return std::all_of(row, row + image.width(), [](uchar v) { return v == 255; });
    };
    int above = border - 1;
    while (above >= 0 && blank(above))
        --above;
    int below = border;
    while (below < image.height() && blank(below))
        ++below;
    EXPECT_LE(std::abs((border - above) - (below - border)), 2) << "border " << border << " between ink at " << above
                                                                << " and " << below;
    EXPECT_EQ(bands[0].readBottom, border);
    EXPECT_EQ(bands[1].readTop, border);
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

TEST(TextPageBands, SmallTextIsCutIntoThinnerBands)
{
    // Lines of text `line` rows high, one every two lines' height, all the way down.
    struct Case {
        int height;
        int line;
        int engines;
        qsizetype expected;
    };
    const Case cases[] = {
        {1080, 8, 8, 8},   // bands of 128 rows (16 lines each)
        {1080, 10, 8, 6},  // of 160
        {1080, 18, 8, 5},  // of 200, as for text of any larger size
        {300, 8, 2, 2},
        {300, 18, 2, 1},
        {1080, 8, 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> rows;
        for (int y = 4; y + c.line < c.height; y += 2 * c.line)
            rows.push_back({y, y + c.line});
        const QList<Band> bands = TextPage::bands(stripes(600, c.height, rows), c.engines);
        EXPECT_EQ(bands.size(), c.expected) << c.height << " rows, lines of " << c.line << ", " << c.engines << " engines";
        expectTiling(bands, c.height);
        EXPECT_FALSE(cutsThrough(bands, rows)) << c.height << " rows, lines of " << c.line;
    }
}

TEST(TextPageBands, TallImagesGetBandsOfAboutEqualHeight)
{
    const QList<Band> bands = TextPage::bands(stripes(100, 10000, {{100, 9900}}), 2);
    ASSERT_EQ(bands.size(), 5);
    for (const Band& band : bands)
        EXPECT_NEAR(band.bottom - band.top, 2000, 500) << band.top;
}

TEST(TextPageBands, MoreEnginesThanBandsSplitBandsAtGutters)
{
    // Text in three columns, x 10-200, 240-430 and 450-590 (gutters of 40 and 20 columns),
    // rows 20-280: one band.
    QImage image(600, 300, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 20; y < 280; ++y) {
        for (const auto& [from, to] : {std::pair{10, 200}, std::pair{240, 430}, std::pair{450, 590}}) {
            for (int x = from; x < to; x += 3)
                image.scanLine(y)[x] = 0;
        }
    }
    const QList<Band> one = TextPage::bands(image, 8);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(TextPage::splitAtGutters(image, one, 1, 24), one);

    // Only the wide gutter is one, split in its middle.
    const QList<Band> split = TextPage::splitAtGutters(image, one, 8, 24);
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].left, 0);
    EXPECT_EQ(split[0].right, 220);
    EXPECT_EQ(split[1].left, 220);
    EXPECT_EQ(split[1].right, one[0].right);
    for (const Band& band : split) {
        EXPECT_EQ(band.top, one[0].top);
        EXPECT_EQ(band.bottom, one[0].bottom);
    }
    // With narrower gutters allowed, the three columns.
    EXPECT_EQ(TextPage::splitAtGutters(image, one, 8, 16).size(), 3);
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
    EXPECT_EQ(at(30, 20), 255);  // white ground stays white
    EXPECT_LE(at(30, 50), 8);    // dark glyph stays dark
    EXPECT_EQ(at(170, 20), 255); // dark ground turns white
    EXPECT_LE(at(168, 50), 8);   // light glyph turns dark
    EXPECT_EQ(at(170, 50), 255); // and the ground between glyphs white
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
            wrong += out.constScanLine(y)[x] != 255;
    }
    EXPECT_EQ(wrong, 0);
}

namespace {

// A label drawn on a panel of its own colour (a badge, a selected row, a button) on a page.
struct Panel {
    const char* what;
    QColor page;
    QColor ground;
    QColor ink;
    QSize size;
    int radius;  // of the panel's corners
    int pixelSize;
    bool bold;
};

struct DrawnPanel {
    QImage gray;
    QRect panel;
    QRect text;  // the ink of the label
};

DrawnPanel draw(const Panel& p)
{
    QImage image(p.size.width() + 80, p.size.height() + 60, QImage::Format_RGBA8888_Premultiplied);
    image.fill(p.page);
    const QRect panel(QPoint(40, 30), p.size);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(p.pixelSize);
    font.setBold(p.bold);
    const QString label = QStringLiteral("Beta 12");
    const QFontMetrics metrics(font);
    const QPoint baseline(panel.left() + 8, panel.center().y() + metrics.capHeight() / 2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.ground);
    painter.drawRoundedRect(panel, p.radius, p.radius);
    painter.setFont(font);
    painter.setPen(p.ink);
    painter.drawText(baseline, label);
    painter.end();
    return {TextPage::gray(image), panel, metrics.tightBoundingRect(label).translated(baseline)};
}

} // namespace

TEST(TextPage, TextOnAnyGroundBecomesDarkInkOnWhite)
{
    const Panel panels[] = {
        {"dark text on white paper", Qt::white, Qt::white, QColor(0x1c, 0x1c, 0x1e), {120, 26}, 0, 13, false},
        {"light text on a dark panel", Qt::white, QColor(0x1e, 0x1f, 0x24), QColor(0xe8, 0xe8, 0xe8), {200, 80}, 0, 14, false},
        {"a selected row", QColor(0xf3, 0xf1, 0xee), QColor(0x2f, 0x6f, 0xd6), Qt::white, {220, 26}, 0, 14, false},
        {"a grey badge", Qt::white, QColor(0x8e, 0x8e, 0x93), Qt::white, {64, 18}, 9, 11, true},
        {"an orange badge", Qt::white, QColor(0xff, 0x95, 0x00), Qt::white, {64, 18}, 9, 11, true},
        {"a light grey tag", Qt::white, QColor(0xe0, 0xe0, 0xe0), QColor(0x55, 0x55, 0x55), {64, 20}, 4, 12, false},
    };
    for (const Panel& p : panels) {
        const DrawnPanel drawn = draw(p);
        const QImage out = TextPage::darkTextOnLight(drawn.gray, 0, drawn.gray.height());
        int ink = 0;       // dark pixels among the label's
        int blots = 0;     // dark pixels elsewhere: ground that did not turn white, or its edges
        const QRect around = drawn.text.adjusted(-2, -2, 2, 2);
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                const bool dark = out.constScanLine(y)[x] < 128;
                (around.contains(x, y) ? ink : blots) += dark;
            }
        }
        EXPECT_GT(ink, drawn.text.width() * drawn.text.height() / 8) << p.what;
        EXPECT_EQ(blots, 0) << p.what;
        // The ground inside the panel, beside the label, is white.
        EXPECT_EQ(out.constScanLine(drawn.panel.center().y())[drawn.panel.right() - 3], 255) << p.what;
    }
}

TEST(TextPage, TheGlyphsOfLargeTextStayDark)
{
    // Bold 44-pixel letters: large flat areas of their own, but letters, not grounds.
    QImage image(520, 120, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    font.setBold(true);
    const QString text = QStringLiteral("BODE Mem 80");
    const QPoint baseline(20, 80);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(baseline, text);
    painter.end();
    const QImage gray = TextPage::gray(image);
    const QImage out = TextPage::darkTextOnLight(gray, 0, gray.height());
    int glyph = 0;
    int kept = 0;
    for (int y = 0; y < gray.height(); ++y) {
        for (int x = 0; x < gray.width(); ++x) {
            if (gray.constScanLine(y)[x] < 32) {
                ++glyph;
                kept += out.constScanLine(y)[x] < 64;
            }
        }
    }
    ASSERT_GT(glyph, 1000);
    EXPECT_EQ(kept, glyph);
}

TEST(TextPage, TextHeightFollowsTheFontSizeAndSmallTextIsEnlarged)
{
    int previous = 0;
    for (int pixelSize : {9, 12, 16, 22}) {
        QImage image(600, 200, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize);
        QPainter painter(&image);
        painter.setFont(font);
        for (int line = 0; line < 4; ++line)
            painter.drawText(10, 30 + line * 2 * pixelSize, QStringLiteral("Settings window and the quick brown fox"));
        painter.end();
        const QImage ink = TextPage::darkTextOnLight(TextPage::gray(image), 0, 200);
        const int height = TextPage::textHeight(ink, 0, 200);
        EXPECT_GE(height, pixelSize * 6 / 10) << pixelSize;
        EXPECT_LE(height, pixelSize * 5 / 4) << pixelSize;
        EXPECT_GT(height, previous) << pixelSize;
        previous = height;
    }
    QImage blank(300, 100, QImage::Format_Grayscale8);
    blank.fill(255);
    EXPECT_EQ(TextPage::textHeight(blank, 0, 100), 0);

    const std::pair<int, double> scales[] = {{0, 1}, {6, 2}, {7, 1.75}, {8, 1.5}, {10, 1.25}, {11, 1}, {12, 1}, {40, 1}};
    for (const auto& [height, scale] : scales)
        EXPECT_EQ(TextPage::scaleFor(height), scale) << height;
}

// A terminal's bitmap font has no pixel between ink and ground; smoothed print has a rim of
// them around every stroke. Small crisp text is enlarged at least one and three quarter times,
// and from 10 pixels on to some 20 pixels.
TEST(TextPage, CrispTextIsToldFromSmoothedTextAndEnlargedMore)
{
    const auto inkOf = [](QFont::StyleStrategy strategy, QColor ground, QColor text) {
        QImage image(360, 60, QImage::Format_RGB32);
        image.fill(ground);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(13);
        font.setStyleStrategy(strategy);
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(QPoint(6, 20), QStringLiteral("-rw-r--r-- 1 root root 22517 Makefile"));
        painter.drawText(QPoint(6, 40), QStringLiteral("drwxr-xr-x 2 root root  4096 photo_0001.jpg"));
        painter.end();
        return TextPage::darkTextOnLight(TextPage::gray(image), 0, image.height());
    };
    const Band whole{0, 60, 0, 60};
    const std::pair<QColor, QColor> themes[] = {{Qt::white, Qt::black}, {QColor(0x1d1f21), QColor(0xc5c8c6)},
                                                {Qt::black, QColor(0x00cd00)}};
    for (const auto& [ground, text] : themes) {
        EXPECT_TRUE(TextPage::crispEdges(inkOf(QFont::NoAntialias, ground, text), whole)) << qPrintable(text.name());
        EXPECT_FALSE(TextPage::crispEdges(inkOf(QFont::PreferAntialias, ground, text), whole)) << qPrintable(text.name());
    }
    QImage blank(100, 40, QImage::Format_Grayscale8);
    blank.fill(255);
    EXPECT_FALSE(TextPage::crispEdges(blank, whole));

    const std::pair<int, double> scales[] = {{0, 1},     {6, 2},     {8, 1.75},  {9, 1.75}, {10, 2},
                                             {11, 1.75}, {13, 1.75}, {15, 1.75}, {16, 1},   {40, 1}};
    for (const auto& [height, scale] : scales)
        EXPECT_EQ(TextPage::scaleFor(height, true), scale) << height;
}

TEST(TextPage, ABandIsScaledAndFramedInWhiteAndItsBoxesMapBack)
{
    QImage ink(100, 60, QImage::Format_Grayscale8);
    ink.fill(255);
    for (int y = 20; y < 30; ++y) {
        for (int x = 40; x < 50; ++x)
            ink.scanLine(y)[x] = 0;
    }
    const Band band{10, 50, 10, 50};
    const TextPage::BandImage read = TextPage::bandImage(ink, band, 2);
    const int m = TextPage::bandMargin;
    ASSERT_EQ(read.image.size(), QSize(200 + 2 * m, 80 + 2 * m));
    // The margins are white; the square sits at twice its place, below the margin.
    for (int x = 0; x < read.image.width(); ++x) {
        EXPECT_EQ(read.image.constScanLine(0)[x], 255);
        EXPECT_EQ(read.image.constScanLine(read.image.height() - 1)[x], 255);
    }
    EXPECT_EQ(read.image.constScanLine(m + 25)[m + 90], 0);
    EXPECT_EQ(read.image.constScanLine(m + 15)[m + 90], 255);
    // Its box in the band image maps back onto it.
    EXPECT_EQ(read.toImage(m + 80, m + 20, m + 100, m + 40), QRect(40, 20, 10, 10));
    const TextPage::BandImage same = TextPage::bandImage(ink, band, 1);
    EXPECT_EQ(same.image.size(), QSize(100 + 2 * m, 40 + 2 * m));
    EXPECT_EQ(same.toImage(m + 30, m + 10, m + 40, m + 20), QRect(30, 20, 10, 10));
    // The right part of the band, from column 35: the square 5 columns in.
    Band part = band;
    part.left = 35;
    const TextPage::BandImage right = TextPage::bandImage(ink, part, 2);
    ASSERT_EQ(right.image.size(), QSize(130 + 2 * m, 80 + 2 * m));
    EXPECT_EQ(right.image.constScanLine(m + 25)[m + 15], 0);
    EXPECT_EQ(right.image.constScanLine(m + 25)[m + 5], 255);
    EXPECT_EQ(right.toImage(m + 10, m + 20, m + 30, m + 40), QRect(40, 20, 10, 10));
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

TEST(TextPage, ThePiecesOfABandSplitAtAGutterAreMeasuredApart)
{
    // Small interface text in a sidebar, large text beside it, a wide gutter between.
    QImage image(900, 160, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    for (int line = 0; line < 6; ++line)
        painter.drawText(10, 20 + line * 20, QStringLiteral("Sidebar item"));
    font.setPixelSize(22);
    painter.setFont(font);
    for (int line = 0; line < 3; ++line)
        painter.drawText(300, 40 + line * 40, QStringLiteral("Large heading text"));
    painter.end();
    const QImage ink = TextPage::darkTextOnLight(TextPage::gray(image), 0, image.height());

    const QList<Band> pieces = TextPage::splitAtGutters(ink, {Band{0, 160, 0, 160}}, 2, 24);
    ASSERT_EQ(pieces.size(), 2);
    const auto heightOf = [&](const Band& piece) {
        return TextPage::textHeight(ink, piece.readTop, piece.readBottom, piece.left, piece.right);
    };
    EXPECT_LE(heightOf(pieces[0]), 9);
    EXPECT_GE(heightOf(pieces[1]), 14);
    EXPECT_GT(TextPage::scaleFor(heightOf(pieces[0])), 1);
    EXPECT_EQ(TextPage::scaleFor(heightOf(pieces[1])), 1);
}

TEST(TextPage, EvenLinesAreThoseOfOneHeightAFrameAside)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> rows;
        bool frame;  // a column inked through every row at the left edge
        bool even;
    };
    const Case cases[] = {
        {"a terminal's lines", {{10, 23}, {27, 40}, {44, 57}, {61, 74}}, false, true},
        {"lines without descenders among them", {{10, 23}, {27, 37}, {44, 57}, {61, 71}}, false, true},
        {"a terminal's cursor below them", {{10, 23}, {27, 40}, {44, 57}, {61, 78}}, false, true},
        {"a line cut by the band's top", {{0, 4}, {10, 23}, {27, 40}, {44, 57}}, false, true},
        {"in a window's frame", {{10, 23}, {27, 40}, {44, 57}, {61, 74}}, true, true},
        {"two lines are too few to tell", {{10, 23}, {27, 40}}, false, false},
        {"a heading above them", {{4, 24}, {27, 40}, {44, 57}, {61, 74}}, false, false},
        {"a picture beside them", {{10, 23}, {27, 57}, {61, 74}, {78, 91}}, false, false},
        {"a rule between them", {{10, 23}, {27, 40}, {45, 47}, {52, 65}}, false, false},
    };
    for (const Case& c : cases) {
        QImage ink = stripes(200, 100, c.rows);
        if (c.frame) {
            for (int y = 0; y < ink.height(); ++y)
                ink.scanLine(y)[0] = 90;
        }
        EXPECT_EQ(TextPage::evenLines(ink, Band{0, 100, 0, 100}), c.even) << c.what;
    }
}
