#include "Tarnwick/Core/Stitching/Stitcher.h"

#include "Tarnwick/Core/Stitching/ScrollMatcher.h"
#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"
#include "Tarnwick/Core/tests/Stitching/StitchOutcomes.h"
#include "Tarnwick/Core/tests/Stitching/StitchPrinters.h"

#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A page with a fixed header and footer, seen through a screen area of frameHeight rows.
struct Site {
    QImage page;
    QImage header;
    QImage footer;
    int frameHeight;

    Site(int width, int pageHeight, int frameHeight, int headerHeight, int footerHeight, std::uint64_t seed)
        : page(ScrollPage::page(width, pageHeight, seed))
        , header(headerHeight > 0 ? ScrollPage::bar(width, headerHeight, seed + 1) : QImage())
        , footer(footerHeight > 0 ? ScrollPage::bar(width, footerHeight, seed + 2) : QImage())
        , frameHeight(frameHeight)
    {
    }

    int viewport() const { return frameHeight - header.height() - footer.height(); }
    QImage at(int offset) const { return ScrollPage::frame(page, offset, frameHeight, header, footer); }
    // A perfect stitch of frames at offsets from ..< to.
    QImage covering(int from, int to) const { return ScrollPage::tall(page, from, to + viewport(), header, footer); }
};

struct Step {
    QImage frame;
    Outcome expected;
    QString label;
};

Step at(const Site& site, int offset, Outcome expected)
{
    return {site.at(offset), expected, QStringLiteral("offset %1").arg(offset)};
}

void run(Stitcher& stitcher, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(stitcher.add(steps[i].frame), steps[i].expected)
            << "step " << i << ": " << qPrintable(steps[i].label);
}

std::vector<int> sliceRows(const Stitcher& stitcher)
{
    std::vector<int> rows;
    for (const Stitcher::Slice& slice : stitcher.slices())
        rows.push_back(slice.rows.count());
    return rows;
}

} // namespace

// Down, repeats, back up, a long jump (whose new rows begin inside the frame's header),
// frames of another size and a blank one, a revisit far back, and down again: the result is
// the page itself, one header at the top and one footer at the bottom.
TEST(StitcherTests, stitchesAScrolledPageExactly)
{
    const Site site(640, 3000, 600, 40, 20, 21);
    const QImage shorter = ScrollPage::frame(site.page, 700, 599, site.header, site.footer);
    Stitcher stitcher(40000);
    run(stitcher, {
                      at(site, 0, first),
                      at(site, 0, unchanged),
                      at(site, 60, added(60)),
                      at(site, 130, added(70)),
                      at(site, 100, revisited),
                      at(site, 60, revisited),
                      at(site, 130, revisited),
                      at(site, 625, added(495)),
                      at(site, 700, added(75)),
                      {shorter, lost, QStringLiteral("a frame one row shorter")},
                      {ScrollPage::uniform(640, 600, {200, 200, 200}), lost, QStringLiteral("a blank frame")},
                      at(site, 760, added(60)),
                      at(site, 130, revisited),
                      at(site, 820, added(60)),
                  });
    EXPECT_EQ(stitcher.height(), 600 + 820);
    expectImage(stitcher.image(false), site.covering(0, 820));
}

// A jump further than the frame's usable rows: the rows between come from the held band of
// the frame before, and later frames continue without a repeated band.
TEST(StitcherTests, longJumpKeepsTheRowsOfTheHeldBand)
{
    const Site site(640, 3000, 600, 0, 0, 31);
    Stitcher stitcher(40000);
    run(stitcher, {
                      at(site, 0, first),
                      at(site, 545, added(545)),
                      at(site, 600, added(55)),
                      at(site, 1100, added(500)),
                  });
    EXPECT_GT(545, 600 - stitcher.held());
    EXPECT_EQ(stitcher.height(), 600 + 1100);
    expectImage(stitcher.image(false), site.covering(0, 1100));
}

TEST(StitcherTests, firstFrameAndRepeat)
{
    const Site site(320, 1000, 240, 0, 0, 41);
    Stitcher stitcher(40000);
    EXPECT_TRUE(stitcher.isEmpty());
    EXPECT_EQ(stitcher.held(), 0);
    EXPECT_FALSE(stitcher.image(false));
    EXPECT_FALSE(stitcher.preview(100, false));
    EXPECT_EQ(stitcher.explain(site.at(0)), QStringLiteral("no frame"));

    run(stitcher, {at(site, 100, first), at(site, 100, unchanged)});
    EXPECT_FALSE(stitcher.isEmpty());
    EXPECT_EQ(stitcher.height(), 240);
    EXPECT_EQ(stitcher.held(), 28);
    EXPECT_EQ(stitcher.recent().size(), 1u);
    EXPECT_EQ(stitcher.footer(), std::nullopt);
    expectImage(stitcher.image(false), site.at(100));
}

TEST(StitcherTests, framesOfAnotherSizeAreLostAndChangeNothing)
{
    const Site site(320, 1000, 240, 0, 0, 42);
    Stitcher stitcher(40000);
    run(stitcher, {at(site, 0, first), at(site, 50, added(50))});
    const QImage wider = ScrollPage::frame(ScrollPage::page(321, 1000, 42), 60, 240);
    const QImage taller = ScrollPage::frame(site.page, 60, 241);
    const std::vector<Stitcher::Placed> recent = stitcher.recent();
    run(stitcher, {{wider, lost, QStringLiteral("wider")},
                   {taller, lost, QStringLiteral("taller")},
                   {QImage(), lost, QStringLiteral("null")},
                   {ScrollPage::uniform(320, 2, {0, 0, 0}), lost, QStringLiteral("two rows")}});
    EXPECT_EQ(stitcher.height(), 290);
    EXPECT_EQ(stitcher.recent(), recent);
    EXPECT_EQ(sliceRows(stitcher), std::vector<int>{50});
}

TEST(StitcherTests, scrollingDownAddsRowsAboveTheHeldBand)
{
    const Site site(320, 1000, 240, 0, 0, 43);
    Stitcher stitcher(40000);
    run(stitcher, {at(site, 0, first), at(site, 37, added(37)), at(site, 187, added(150))});
    EXPECT_EQ(stitcher.height(), 240 + 187);
    // The composition ends with the held band of the newest frame.
    const int held = stitcher.held();
    const std::optional<QImage> image = stitcher.image(false);
    ASSERT_TRUE(image);
    expectImage(image->copy(0, image->height() - held, 320, held), site.at(187).copy(0, 240 - held, 320, held));
    EXPECT_EQ(stitcher.lowestFrame(), site.at(187));
    expectImage(image, site.covering(0, 187));
}

TEST(StitcherTests, olderPositionsAreRevisited)
{
    const Site site(320, 2000, 240, 0, 0, 44);
    Stitcher stitcher(40000);
    run(stitcher, {
                      at(site, 300, first),
                      at(site, 250, revisited), // above the first frame
                      at(site, 200, revisited),
                      at(site, 300, revisited), // the first frame again, an older remembered one
                      at(site, 400, added(100)),
                      at(site, 250, revisited),
                  });
    std::vector<int> tops;
    for (const Stitcher::Placed& placed : stitcher.recent())
        tops.push_back(placed.top);
    EXPECT_EQ(tops, (std::vector<int>{0, -50, -100, 0, 100, -50}));
    EXPECT_EQ(stitcher.height(), 340);
    expectImage(stitcher.image(false), site.covering(300, 400));
}

TEST(StitcherTests, fullAtTheMaximumHeight)
{
    const Site site(320, 1000, 240, 0, 0, 45);
    Stitcher stitcher(240);
    run(stitcher, {at(site, 0, first), at(site, 1, full), at(site, 40, full), at(site, 0, revisited)});
    EXPECT_EQ(stitcher.height(), 240);
    EXPECT_EQ(stitcher.recent().size(), 4u) << "frames that do not fit are still remembered";

    Stitcher roomy(300);
    run(roomy, {at(site, 0, first), at(site, 80, full), at(site, 60, added(60)), at(site, 61, full)});
    EXPECT_EQ(roomy.height(), 300);
}

TEST(StitcherTests, remembersSixFrames)
{
    const Site site(320, 2000, 240, 0, 0, 46);
    Stitcher stitcher(40000);
    run(stitcher, {at(site, 0, first)});
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(stitcher.add(site.at(30 * i)), added(30)) << "frame " << i;
    ASSERT_EQ(stitcher.recent().size(), 6u);
    EXPECT_EQ(stitcher.recent().front().top, 30);
    EXPECT_EQ(stitcher.recent().back().top, 180);
    // The first frame is forgotten: it only matches through the others.
    EXPECT_EQ(stitcher.add(site.at(0)), revisited);
}

TEST(StitcherTests, stripsMergeUntilTheyPass255Rows)
{
    const Site site(320, 2000, 240, 0, 0, 47);
    Stitcher stitcher(40000);
    run(stitcher, {at(site, 0, first)});
    const std::vector<std::vector<int>> expected{{100}, {200}, {300}, {300, 100}, {300, 200}, {300, 300}};
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(stitcher.add(site.at(100 * int(i + 1))), added(100)) << "strip " << i;
        EXPECT_EQ(sliceRows(stitcher), expected[i]) << "after strip " << i;
    }
    expectImage(stitcher.image(false), site.covering(0, 600));
}

TEST(StitcherTests, imageAndPreview)
{
    const Site site(320, 2000, 240, 0, 0, 48);
    Stitcher stitcher(40000);
    run(stitcher, {at(site, 0, first), at(site, 90, added(90)), at(site, 250, added(160))});
    const std::optional<QImage> image = stitcher.image(false);
    ASSERT_TRUE(image);
    expectImage(stitcher.image(true), image->mirrored(false, true));
    // At the frame width the preview is drawn row for row.
    expectImage(stitcher.preview(320, false), *image);
    expectImage(stitcher.preview(320, true), image->mirrored(false, true));

    const std::optional<QImage> half = stitcher.preview(160, false);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), QSize(160, 245));
    EXPECT_EQ(half->format(), QImage::Format_RGBA8888_Premultiplied);
    // At half the width every preview pixel blends the 2 x 2 image pixels under it (all parts
    // span an even number of rows here).
    for (const Stitcher::Slice& part : stitcher.parts())
        ASSERT_EQ(part.rows.count() % 2, 0);
    int worst = 0;
    for (int y = 0; y < half->height(); ++y) {
        const uchar* out = half->constScanLine(y);
        const uchar* above = image->constScanLine(2 * y);
        const uchar* below = image->constScanLine(2 * y + 1);
        for (int x = 0; x < half->width() * 4; ++x) {
            const int channel = x % 4;
            const int pixel = x / 4;
            const int sum = above[8 * pixel + channel] + above[8 * pixel + 4 + channel] + below[8 * pixel + channel]
                + below[8 * pixel + 4 + channel];
            worst = std::max(worst, std::abs(4 * out[x] - sum));
        }
    }
    EXPECT_LE(worst, 6) << "in quarters of a level";
    expectImage(stitcher.preview(160, true), half->mirrored(false, true));
    EXPECT_EQ(stitcher.preview(1, false)->size(), QSize(1, 2));
    EXPECT_FALSE(stitcher.preview(0, false));

    Stitcher wide(40000);
    wide.add(ScrollPage::uniform(2000, 300, {10, 20, 30}));
    EXPECT_EQ(wide.preview(1, false)->size(), QSize(1, 1));
}

TEST(StitcherTests, explainsTheNewestMatch)
{
    const Site site(640, 2000, 400, 30, 20, 49);
    Stitcher stitcher(40000);
    run(stitcher, {at(site, 0, first)});
    const QImage frame = site.at(60);
    const FrameRows rows = *FrameRows::fromImage(frame);
    const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(*FrameRows::fromImage(site.at(0)), rows);
    const QString text = stitcher.explain(frame);
    static const QRegularExpression form(QStringLiteral(
        "^640×400, edges (\\d+)/(\\d+), footer -, detailed rows (\\d+), down 60 cost 0\\.\\d\\d over \\d+, "
        "up \\d+ cost (\\d+\\.\\d\\d|inf), remembered 1$"));
    const QRegularExpressionMatch parts = form.match(text);
    ASSERT_TRUE(parts.hasMatch()) << qPrintable(text);
    EXPECT_EQ(parts.captured(1).toInt(), edges.top);
    EXPECT_EQ(parts.captured(2).toInt(), edges.bottom);
    EXPECT_EQ(parts.captured(3).toLongLong(), std::count(rows.detailed.begin(), rows.detailed.end(), true));

    // A blank frame has no detailed row to compare.
    const QString blank = stitcher.explain(ScrollPage::uniform(640, 400, {255, 255, 255}));
    EXPECT_TRUE(blank.contains(QStringLiteral(", detailed rows 0, down 0 cost inf over 0, up "))) << qPrintable(blank);
    EXPECT_EQ(stitcher.explain(QImage()), QStringLiteral("no frame"));

    run(stitcher, {at(site, 60, added(60))});
    EXPECT_TRUE(stitcher.explain(site.at(90)).contains(QStringLiteral(", footer %1, ").arg(*stitcher.footer())));
    EXPECT_TRUE(stitcher.explain(site.at(90)).endsWith(QStringLiteral(", remembered 2")));
}

TEST(StitcherTests, copyCutsRowsIntoStandardBitmaps)
{
    const QImage frame = ScrollPage::page(50, 40, 50).convertToFormat(QImage::Format_RGB32);
    const std::optional<QImage> rows = Stitcher::copy(frame, {10, 25});
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(rows->colorSpace().isValid());
    expectImage(rows, frame.copy(0, 10, 50, 15));
    EXPECT_FALSE(Stitcher::copy(frame, {10, 10}));

    // Rows the image does not have come out transparent; the others stay in their place.
    const std::optional<QImage> overhanging = Stitcher::copy(frame, {-5, 10});
    ASSERT_TRUE(overhanging);
    expectImage(overhanging->copy(0, 0, 50, 5), ScrollPage::blank(50, 5));
    expectImage(overhanging->copy(0, 5, 50, 10), frame.copy(0, 0, 50, 10));
    const std::optional<QImage> beyond = Stitcher::copy(frame, {35, 45});
    ASSERT_TRUE(beyond);
    expectImage(beyond->copy(0, 0, 50, 5), frame.copy(0, 35, 50, 5));
    expectImage(beyond->copy(0, 5, 50, 5), ScrollPage::blank(50, 5));
    expectImage(Stitcher::copy(frame, {50, 60}), ScrollPage::blank(50, 10));
}

// Frames read in the middle of a repaint show rows of two scroll positions. They are lost,
// not placed against an older frame instead, and the result is still the page itself.
TEST(StitcherTests, tornFramesAreLost)
{
    const Site site(480, 3000, 600, 40, 20, 51);
    auto torn = [&](int offset, int before, int row) {
        return Step{ScrollPage::torn(site.at(offset), site.at(before), row), lost,
                    QStringLiteral("offset %1 with the rows of %2 from row %3").arg(offset).arg(before).arg(row)};
    };
    Stitcher stitcher(40000);
    run(stitcher, {
                      at(site, 0, first),
                      // The first frame that moves: its unpainted strip looks like a fixed footer.
                      torn(60, 0, 520),
                      at(site, 60, added(60)),
                      at(site, 120, added(60)),
                      // The rows above the new ones still show the frame before.
                      torn(180, 120, 450),
                      // Only the new strip is unpainted; against the frame at 60 it would fit.
                      torn(180, 120, 540),
                      at(site, 180, added(60)),
                  });
    expectImage(stitcher.image(false), site.covering(0, 180));
}

// So unlike the newest frame that it matches none, a torn frame can still fit an older one,
// its unpainted rows falling among the new rows there. It is lost all the same.
TEST(StitcherTests, aTornFrameIsNotPlacedByAnOlderFrame)
{
    const Site site(480, 3000, 600, 40, 20, 52);
    const QImage torn = ScrollPage::torn(site.at(260), site.at(200), 380);
    Stitcher stitcher(40000);
    run(stitcher, {
                      at(site, 0, first),
                      at(site, 200, added(200)),
                      {torn, lost, QStringLiteral("offset 260 with the rows of 200 from row 380")},
                      at(site, 260, added(60)),
                  });
    expectImage(stitcher.image(false), site.covering(0, 260));
}

// A terminal of numbered lines, three frames one wheel click (5 lines) apart as the live
// display showed them: the numbers lie left of the central band, and consecutive lines differ
// in a digit or two. Each frame adds its 65 rows, exactly where they belong.
TEST(StitcherTests, placesATerminalOfNumberedLines)
{
    std::vector<QImage> frames;
    for (int i = 0; i < 3; ++i) {
        frames.emplace_back(QStringLiteral(BRACKWEN_CORE_FIXTURES "/scroll-terminal-numbers-%1.png").arg(i));
        ASSERT_FALSE(frames.back().isNull()) << "frame " << i;
    }
    Stitcher stitcher(40000);
    run(stitcher, {{frames[0], first, QStringLiteral("first")},
                   {frames[1], added(65), QStringLiteral("one click")},
                   {frames[1], unchanged, QStringLiteral("again")},
                   {frames[2], added(65), QStringLiteral("two clicks")}});
    const std::optional<QImage> image = stitcher.image(false);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->height(), 850 + 130);
    // Above the held band (the blank desktop below the window), the first frame as it is.
    const int above = 850 - stitcher.held();
    expectImage(image->copy(0, 0, 300, above), frames[0].copy(0, 0, 300, above));
    // Below the window's title bar (24 rows), the last frame as it is.
    expectImage(image->copy(0, 130 + 24, 300, 850 - 24), frames[2].copy(0, 24, 300, 850 - 24));
}

// A browser page with a spinner turning in its text, as the live display showed it: one wheel
// step (342 rows), then the page at rest while the spinner turns. The page is where it was,
// not lost.
TEST(StitcherTests, aSpinnerOnAPageAtRestLeavesItUnchanged)
{
    const QStringList names{QStringLiteral("before-step"), QStringLiteral("at-rest-0"), QStringLiteral("at-rest-1")};
    std::vector<QImage> frames;
    for (const QString& name : names) {
        frames.emplace_back(QStringLiteral(BRACKWEN_CORE_FIXTURES "/scroll-spinner-%1.png").arg(name));
        ASSERT_FALSE(frames.back().isNull()) << name.toStdString();
    }
    Stitcher stitcher(40000);
    run(stitcher, {{frames[0], first, QStringLiteral("first")},
                   {frames[1], added(342), QStringLiteral("one step")},
                   {frames[2], unchanged, QStringLiteral("the spinner turned")}});
}

// Numbered lines at the left edge of areas of several widths, under a fixed title bar and
// above a fixed blank band, scrolled by whole lines, by rows that are not a multiple of the
// line height, and far: every frame adds its rows exactly, the result is the page itself.
TEST(StitcherTests, placesNumberedLinesExactly)
{
    struct Case {
        int width;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {300, {0, 13, 65, 130, 137, 400, 800, 1300}},
        {640, {0, 65, 78, 91, 300, 700}},
        {1280, {0, 13, 65, 195, 390, 800}},
        {1920, {0, 26, 91, 481}},
    };
    for (const Case& c : cases) {
        const QImage page = ScrollPage::numberLines(c.width, 3000, 1);
        const QImage header = ScrollPage::bar(c.width, 24, 3);
        const QImage footer = ScrollPage::uniform(c.width, 150, {0, 0, 0});
        auto frame = [&](int offset) { return ScrollPage::frame(page, offset, 850, header, footer); };
        Stitcher stitcher(40000);
        EXPECT_EQ(stitcher.add(frame(c.offsets[0])), first);
        for (size_t i = 1; i < c.offsets.size(); ++i)
            EXPECT_EQ(stitcher.add(frame(c.offsets[i])), added(c.offsets[i] - c.offsets[i - 1]))
                << "width " << c.width << ", offset " << c.offsets[i];
        expectImage(stitcher.image(false), ScrollPage::tall(page, 0, c.offsets.back() + 850 - 24 - 150, header, footer));
        // The terminal's cursor blinking on the last line leaves the frame unchanged.
        QImage cursor = frame(c.offsets.back());
        ScrollPage::fill(cursor, 2, 850 - 150 - ScrollPage::lineHeight, 6, ScrollPage::lineHeight, {0, 0, 0});
        EXPECT_EQ(stitcher.add(cursor), unchanged) << "width " << c.width;
        // Other numbers that no remembered frame shows cannot be placed, and say so.
        const QImage elsewhere = ScrollPage::frame(ScrollPage::numberLines(c.width, 900, 5001), 0, 850, header, footer);
        EXPECT_EQ(stitcher.add(elsewhere), lost) << "width " << c.width;
    }
}

// Log lines: the same words on every line, then a number that counts up, in the central band.
// Consecutive lines differ in a digit or two only, yet every frame is placed exactly.
TEST(StitcherTests, placesLinesThatDifferOnlyInTheirNumbers)
{
    for (const int width : {640, 1280, 1920}) {
        const QImage words = ScrollPage::page(width, 400, 9);
        QImage page = ScrollPage::uniform(width, 3000, {255, 255, 255});
        {
            QPainter painter(&page);
            for (int y = 0; y < page.height(); y += ScrollPage::lineHeight)
                painter.drawImage(QPoint(0, y), words, QRect(0, 40, width * 55 / 100, ScrollPage::lineHeight));
            painter.drawImage(width * 6 / 10, 0, ScrollPage::numberLines(200, page.height(), 1));
        }
        const std::vector<int> offsets{0, 13, 65, 195, 390, 800};
        Stitcher stitcher(40000);
        EXPECT_EQ(stitcher.add(ScrollPage::frame(page, 0, 850)), first);
        for (size_t i = 1; i < offsets.size(); ++i)
            EXPECT_EQ(stitcher.add(ScrollPage::frame(page, offsets[i], 850)), added(offsets[i] - offsets[i - 1]))
                << "width " << width << ", offset " << offsets[i];
        expectImage(stitcher.image(false), ScrollPage::tall(page, 0, offsets.back() + 850));
    }
}

// While the page stays, a picture that changes beside its central band (an advertisement in a
// side bar) or a blinking caret in it leaves the frame unchanged; it does not lose the page.
TEST(StitcherTests, changesBesideAStillPageLeaveItUnchanged)
{
    const Site site(1280, 2000, 600, 40, 0, 53);
    QImage sideAdvert = site.at(100);
    ScrollPage::fill(sideAdvert, 8, 150, 110, 300, {200, 40, 40});
    QImage otherAdvert = site.at(100);
    ScrollPage::fill(otherAdvert, 8, 150, 110, 300, {40, 40, 200});
    ScrollPage::fill(otherAdvert, 20, 200, 60, 40, {250, 250, 250});
    QImage caret = site.at(100);
    ScrollPage::fill(caret, 600, 300, 2, 18, {0, 0, 0});
    Stitcher stitcher(40000);
    run(stitcher, {{sideAdvert, first, QStringLiteral("first")},
                   {otherAdvert, unchanged, QStringLiteral("another picture beside")},
                   {caret, unchanged, QStringLiteral("a caret")},
                   at(site, 160, added(60))});
}

// The area takes in the title bar of the window around the page, which is redrawn in place
// when the focus moves (to a capture's own bar, say): the page at rest is unchanged, and
// the next step, under the title bar as it looks now, is placed.
TEST(StitcherTests, aTitleBarRedrawnAboveAStillPageLeavesItUnchanged)
{
    const Site site(1280, 2000, 600, 20, 0, 61);
    const QImage inactive = ScrollPage::bar(1280, 20, 97);
    Stitcher stitcher(40000);
    run(stitcher, {at(site, 100, first),
                   {ScrollPage::frame(site.page, 100, 600, inactive), unchanged, QStringLiteral("title redrawn")},
                   {ScrollPage::frame(site.page, 100, 600, inactive), unchanged, QStringLiteral("as it looks now")},
                   {ScrollPage::frame(site.page, 160, 600, inactive), added(60), QStringLiteral("one step on")}});
}

// A page with a fixed side bar of links, three frames as the live display showed them, the
// third three wheel clicks on: the links reach into the rows each frame adds. They stay where
// the first screen shows them; below it the side bar's columns show the page's background
// (white), beside it the content column is the page itself.
TEST(StitcherTests, aFixedSideBarIsShownOnce)
{
    std::vector<QImage> frames;
    for (int i = 0; i < 3; ++i) {
        frames.emplace_back(QStringLiteral(BRACKWEN_CORE_FIXTURES "/scroll-side-bar-%1.png").arg(i));
        ASSERT_FALSE(frames.back().isNull()) << "frame " << i;
    }
    Stitcher stitcher(40000);
    run(stitcher, {{frames[0], first, QStringLiteral("first")},
                   {frames[1], added(120), QStringLiteral("one click")},
                   {frames[2], added(360), QStringLiteral("three clicks")}});
    const std::optional<QImage> image = stitcher.image(false);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->height(), 480 + 480);
    const QImage gray = image->convertToFormat(QImage::Format_Grayscale8);
    // Column 0 is the window's edge; the links end before column 110.
    int covered = 0;
    for (int row = 480; row < gray.height(); ++row) {
        const uchar* line = gray.constScanLine(row);
        covered += int(std::count(line + 1, line + 110, uchar(255)));
    }
    EXPECT_EQ(covered, (gray.height() - 480) * 109);
    EXPECT_EQ(gray.pixel(0, gray.height() - 1), frames[0].pixel(0, 479)) << "the window's edge goes on";
    const int above = 480 - stitcher.held();
    expectImage(image->copy(0, 0, 400, above), frames[0].copy(0, 0, 400, above));
    // Below the browser's bar and its shadow (44 rows), the content column of the last frame
    // as it is.
    expectImage(image->copy(140, 480 + 44, 260, 436), frames[2].copy(140, 44, 260, 436));
}

// A side bar fixed at the left or the right of a page with a fixed header, scrolled in small
// steps and in jumps: the result is the page with the side bar once, as the first frame shows
// it, and the page's background below.
TEST(StitcherTests, fixedSideBarsOnEitherSide)
{
    const Site site(640, 4000, 480, 30, 0, 54);
    const QRgb paper = site.page.pixel(site.page.width() - 1, 0);
    const QImage links = ScrollPage::bar(80, 300, 55);
    for (const int left : {0, 540}) {
        // A panel with a line along its inner side, the links in it.
        auto frame = [&](int offset) {
            QImage frame = site.at(offset);
            ScrollPage::fill(frame, left, 30, 100, 450, {225, 228, 235});
            ScrollPage::fill(frame, left == 0 ? 99 : 540, 30, 1, 450, {120, 120, 130});
            QPainter(&frame).drawImage(left + 10, 40, links);
            return frame;
        };
        Stitcher stitcher(40000);
        const std::vector<int> offsets{0, 60, 120, 480, 900, 960};
        EXPECT_EQ(stitcher.add(frame(offsets[0])), first);
        for (size_t i = 1; i < offsets.size(); ++i)
            EXPECT_EQ(stitcher.add(frame(offsets[i])), added(offsets[i] - offsets[i - 1]))
                << "side bar at " << left << ", offset " << offsets[i];
        QImage expected = site.covering(0, offsets.back());
        {
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(left, 0), frame(0).copy(left, 0, 100, 480));
            painter.fillRect(left, 480, 100, expected.height() - 480, QColor::fromRgba(paper));
        }
        const std::optional<QImage> image = stitcher.image(false);
        ASSERT_TRUE(image);
        EXPECT_EQ(ScrollPage::firstDifferentRow(*image, expected), std::nullopt) << "side bar at " << left;
    }
}

// Beside a fixed side bar, a box of code on a dark background as tall as the frames: the box's
// columns stay too while it fills them, yet they are the page. The side bar's columns show the
// page's background below the first screen, the colour of its margins, not the box's.
TEST(StitcherTests, aDarkBoxBesideAFixedSideBarStaysThePage)
{
    const int width = 640;
    const QImage text = ScrollPage::page(width, 3000, 56);
    const QRgb paper = text.pixel(width - 1, 0);
    QImage page = text.copy();
    ScrollPage::fill(page, 0, 0, 130, page.height(), {qRed(paper), qGreen(paper), qBlue(paper)});
    ScrollPage::fill(page, 600, 0, 40, page.height(), {qRed(paper), qGreen(paper), qBlue(paper)});
    ScrollPage::fill(page, 130, 300, 470, 1800, {30, 33, 39});
    for (int row = 310; row < 2090; row += 19)
        ScrollPage::fill(page, 160 + row % 7 * 9, row, 200 + row % 11 * 20, 9, {200, 205, 210});
    const QImage links = ScrollPage::bar(80, 300, 57);
    auto frame = [&](int offset) {
        QImage frame = ScrollPage::frame(page, offset, 480);
        ScrollPage::fill(frame, 0, 0, 100, 480, {225, 228, 235});
        ScrollPage::fill(frame, 99, 0, 1, 480, {120, 120, 130});
        QPainter(&frame).drawImage(10, 10, links);
        return frame;
    };
    const std::vector<int> offsets{0, 60, 400, 460, 800, 1200, 1260};
    Stitcher stitcher(40000);
    EXPECT_EQ(stitcher.add(frame(offsets[0])), first);
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_EQ(stitcher.add(frame(offsets[i])), added(offsets[i] - offsets[i - 1])) << "offset " << offsets[i];
    QImage expected = ScrollPage::tall(page, 0, offsets.back() + 480);
    {
        QPainter painter(&expected);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), frame(0).copy(0, 0, 100, 480));
        painter.fillRect(0, 480, 100, expected.height() - 480, QColor::fromRgba(paper));
    }
    expectImage(stitcher.image(false), expected);
}
