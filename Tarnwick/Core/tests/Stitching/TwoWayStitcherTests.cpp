/*
 * Feeds rendered screenshots of one synthetic page to the stitcher and checks the outcome of each
 * add, the direction it settles on and the stitched picture. Scrolled frames are named by their
 * page offset, so the number of added rows is a difference of offsets and the expected picture is
 * built straight from the same page. Steps run in order on one stitcher per test, because an
 * outcome depends on the frames taken before it.
 */
#include "Tarnwick/Core/Stitching/TwoWayStitcher.h"

#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"
#include "Tarnwick/Core/tests/Stitching/StitchOutcomes.h"
#include "Tarnwick/Core/tests/Stitching/StitchPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Direction = TwoWayStitcher::Direction;

// The bars take 36 and 24 of the 400 rows, so a frame shows 340 rows of page; the two heights must
// stay in step with `viewport`. `covering` takes the offsets of the topmost and bottommost frames:
// covering(1000, 1200) spans page rows 1000 to 1540 and, with the bars, is 600 high.
struct TwoWaySite {
    QImage page = ScrollPage::page(480, 4000, 61);
    QImage header = ScrollPage::bar(480, 36, 62);
    QImage footer = ScrollPage::bar(480, 24, 63);
    static constexpr int frameHeight = 400;
    static constexpr int viewport = frameHeight - 36 - 24;

    QImage at(int offset) const { return ScrollPage::frame(page, offset, frameHeight, header, footer); }
    QImage covering(int from, int to) const { return ScrollPage::tall(page, from, to + viewport, header, footer); }
};

// Built on first use and shared by the tests; being const, it cannot carry changes from one test
// to the next.
const TwoWaySite& site()
{
    static const TwoWaySite shared;
    return shared;
}

// EXPECT rather than ASSERT lets the later steps run after a mismatch, and the offset in the
// message tells which step it was.
void run(TwoWayStitcher& stitcher, const std::vector<std::pair<int, Outcome>>& steps)
{
    for (const auto& [offset, expected] : steps)
        EXPECT_EQ(stitcher.add(site().at(offset)), expected) << "offset " << offset;
}

} // namespace

TEST(TwoWayStitcherTests, undecidedUntilRowsAreAdded)
{
    TwoWayStitcher stitcher(40000);
    EXPECT_EQ(stitcher.direction(), std::nullopt);
    EXPECT_EQ(stitcher.height(), 0);
    EXPECT_FALSE(stitcher.image());
    EXPECT_FALSE(stitcher.lowestFrame());
    run(stitcher, {{1000, first}, {1000, unchanged}});
    EXPECT_EQ(stitcher.direction(), std::nullopt);
    EXPECT_EQ(stitcher.height(), 400);

    // Nothing to place it against, in either direction.
    EXPECT_EQ(stitcher.add(ScrollPage::frame(ScrollPage::page(480, 400, 64), 0, 400)), lost);
    EXPECT_EQ(stitcher.direction(), std::nullopt);
}

TEST(TwoWayStitcherTests, settlesDown)
{
    TwoWayStitcher stitcher(40000);
    run(stitcher, {{1000, first}, {1050, added(50)}});
    EXPECT_EQ(stitcher.direction(), Direction::down);
    // Scrolling back up now only revisits.
    run(stitcher, {{1000, revisited}, {1200, added(150)}});
    EXPECT_EQ(stitcher.direction(), Direction::down);
    // 400 for the first frame, 50 for offset 1050 and 150 for 1200, which counts from the furthest
    // point reached and not from the revisit at 1000.
    EXPECT_EQ(stitcher.height(), 600);
    expectImage(stitcher.image(), site().covering(1000, 1200));
    expectImage(stitcher.lowestFrame(), site().at(1200));
    expectImage(stitcher.preview(480), site().covering(1000, 1200));
}

TEST(TwoWayStitcherTests, settlesUp)
{
    TwoWayStitcher stitcher(40000);
    run(stitcher, {{1000, first}, {950, added(50)}});
    EXPECT_EQ(stitcher.direction(), Direction::up);
    EXPECT_EQ(stitcher.height(), 450);
    // The newly revealed rows are above the first frame's content.
    expectImage(stitcher.image(), site().covering(950, 1000));
    // With the direction up, this is the frame scrolled furthest up, not the one lowest on the
    // page.
    expectImage(stitcher.lowestFrame(), site().at(950));
    EXPECT_TRUE(stitcher.explain(site().at(900)).startsWith(QStringLiteral("up: 480×400, edges ")));
}

// Up, repeats, down again, a long jump up, a lost frame and up again: the result is the page,
// with its header at the top and its footer at the bottom.
TEST(TwoWayStitcherTests, stitchesAPageScrolledUpExactly)
{
    TwoWayStitcher stitcher(40000);
    run(stitcher, {
                      {2000, first},
                      {2000, unchanged},
                      {1950, added(50)},
                      {1880, added(70)},
                      {1900, revisited},
                      {1880, revisited},
                      {1880, unchanged},
                      {1650, added(230)},
                      {1400, added(250)},
                  });
    // Neither a blank frame nor one of another height moves the stitcher's place: the 50 rows
    // added next count from 1400.
    EXPECT_EQ(stitcher.add(ScrollPage::uniform(480, 400, {0, 0, 0})), lost);
    EXPECT_EQ(stitcher.add(ScrollPage::uniform(480, 399, {0, 0, 0})), lost);
    run(stitcher, {{1350, added(50)}});
    EXPECT_EQ(stitcher.direction(), Direction::up);
    // The added rows are 50 + 70 + 230 + 250 + 50, which is also 2000 - 1350.
    EXPECT_EQ(stitcher.height(), 400 + 650);
    expectImage(stitcher.image(), site().covering(1350, 2000));
    expectImage(stitcher.lowestFrame(), site().at(1350));
    expectImage(stitcher.preview(480), site().covering(1350, 2000));
    const std::optional<QImage> small = stitcher.preview(240);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(240, 525));
}

TEST(TwoWayStitcherTests, flippedMirrorsTopToBottom)
{
    const QImage frame = site().at(10).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::optional<QImage> mirrored = TwoWayStitcher::flipped(frame);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->format(), QImage::Format_RGBA8888_Premultiplied);
    expectImage(mirrored, frame.mirrored(false, true));
    EXPECT_FALSE(TwoWayStitcher::flipped(QImage()));
}

// A frame read in the middle of a repaint settles no direction and adds nothing.
TEST(TwoWayStitcherTests, tornFrameSettlesNothing)
{
    TwoWayStitcher stitcher(40000);
    run(stitcher, {{1000, first}});
    const QImage torn = ScrollPage::torn(site().at(1060), site().at(1000), 300);
    EXPECT_FALSE(std::holds_alternative<Outcome::Added>(stitcher.add(torn).value));
    EXPECT_EQ(stitcher.direction(), std::nullopt);
    EXPECT_EQ(stitcher.height(), TwoWaySite::frameHeight);
    // The 60 rows count from offset 1000, so the torn frame left no mark on the position or the
    // picture.
    run(stitcher, {{1060, added(60)}});
    expectImage(stitcher.image(), site().covering(1000, 1060));
}
