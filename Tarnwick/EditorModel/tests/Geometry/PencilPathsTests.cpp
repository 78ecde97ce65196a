/*
 * Checks the wavering pencil outlines of rectangles and ellipses. A shape is first sampled into
 * points with normals, and closedInk turns that line into a ring of ink with an outer and an inner
 * edge. Both steps draw from one seeded generator passed along by reference, so the number and
 * order of draws are part of the result, and several tests compare generator states for that
 * reason.
 */
#include "Tarnwick/EditorModel/Geometry/PencilPaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

const QUuid pencilSeed = QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

} // namespace

TEST(PencilPaths, PerimeterRunsClockwiseFromTheTopRightWithArcPointsPerCorner)
{
    const Rect rect(0, 0, 100, 50);
    const auto samples = PencilPaths::perimeter(rect, {1.5, 1.5, 1.5, 1.5});
    // Five arc points per corner (m = 4), then the sides cut every 3 pixels.
    const int top = int(std::trunc(97.0 / 3)) - 1;
    // With radii of 1.5 the top has 97 pixels left and a side 47, which gives 31 and 14 points
    // between the corners. Together with 20 arc points that is 20 + 62 + 28 = 110 samples.
    const int side = int(std::trunc(47.0 / 3)) - 1;
    ASSERT_EQ(samples.size(), std::size_t(4 * 5 + 2 * top + 2 * side));
    EXPECT_NEAR(samples[0].point.x, 98.5, 1e-12);
    EXPECT_NEAR(samples[0].point.y, 0, 1e-12);
    EXPECT_NEAR(samples[0].normal.y, -1, 1e-12);
    EXPECT_NEAR(samples[4].point.x, 100, 1e-12);
    EXPECT_NEAR(samples[4].point.y, 1.5, 1e-12);
    // The last sample lies on the top side just before the start.
    EXPECT_NEAR(samples.back().point.y, 0, 1e-12);
    EXPECT_LT(samples.back().point.x, 98.5);
    EXPECT_GT(samples.back().point.x, 94);
}

TEST(PencilPaths, RectangleLineStartsAQuarterAlongTheTopWithIrregularCorners)
{
    const Rect rect(0, 0, 100, 50);
    SeededRandom random(pencilSeed);
    // A second generator with the same seed repeats the first four draws of rectangleLine, which
    // are the corner radii. They lie between 1.5 * 0.55 = 0.825 and 1.5 * 1.4 = 2.1.
    SeededRandom replay(pencilSeed);
    const auto samples = PencilPaths::rectangleLine(rect, 2, random);
    std::array<double, 4> radii{};
    for (double& r : radii) {
        r = 1.5 * replay.in(0.55, 1.4);
        EXPECT_GE(r, 0.825);
        EXPECT_LT(r, 2.1);
    }
    EXPECT_EQ(samples.size(), PencilPaths::perimeter(rect, radii).size());
    // radii[3] is the top left corner and radii[0] the top right one. Samples are about 3 pixels
    // apart, hence the wide tolerance for the start.
    const double quarter = radii[3] + (100 - radii[3] - radii[0]) * 0.25;
    EXPECT_NEAR(samples.front().point.x, quarter, 3.5);
    EXPECT_NEAR(samples.front().point.y, 0, 0.5);
}

TEST(PencilPaths, EllipseLineHasOneSamplePerThreePixelsAndAtLeast48)
{
    SeededRandom random(pencilSeed);
    EXPECT_EQ(PencilPaths::ellipseLine({0, 0, 20, 10}, 2, random).size(), 48u);
    // The count agrees with pi * (200 + 150) / 3 = 366.5, cut to a whole number. The small ellipse
    // would get about 15 that way and is raised to 48.
    EXPECT_EQ(PencilPaths::ellipseLine({0, 0, 400, 300}, 2, random).size(), 366u);
}

TEST(PencilPaths, DrawnAlwaysTakesThreeDraws)
{
    SeededRandom random(pencilSeed);
    SeededRandom expected(pencilSeed);
    for (int i = 0; i < 3; ++i)
        expected.next();
    // An empty line still uses up its draws, so whatever draws next does not depend on the line's
    // length.
    EXPECT_TRUE(PencilPaths::drawn({}, 10, 2, random).empty());
    EXPECT_EQ(random.state(), expected.state());
}

TEST(PencilPaths, FitMakesEveryPeriodRunAWholeNumberOfTimesRoundTheLoop)
{
    SeededRandom random(pencilSeed);
    PencilPaths::InkWidth width(2, 1, random);
    width.periods = {120, 44.4, 0, 300};
    const auto fitted = width.fit(300);
    // 300 / 120 = 2.5 runs are rounded to 3, giving a period of 100, and 300 / 44.4 = 6.8 become
    // 7. A period of 0 turns into one run of the whole loop. Without whole runs the width would
    // jump where the loop closes.
    EXPECT_EQ(fitted.periods[0], 100);
    EXPECT_EQ(fitted.periods[1], 300.0 / 7);
    EXPECT_EQ(fitted.periods[2], 300);
    EXPECT_EQ(fitted.periods[3], 300);
    EXPECT_EQ(fitted.phases, width.phases);
}

TEST(PencilPaths, ClosedInkIsARingThatLeavesTheMiddleOpen)
{
    SeededRandom random(pencilSeed);
    const auto ring = PencilPaths::closedInk(PencilPaths::ellipseLine({0, 0, 200, 100}, 4, random), 4, random);
    ASSERT_TRUE(ring);
    EXPECT_EQ(std::count(ring->verbs().begin(), ring->verbs().end(), VectorPath::Verb::close), 2);
    // Under the winding rule the middle stays open only because the two edges run in opposite
    // directions.
    EXPECT_FALSE(ring->contains({100, 50}, Qt::WindingFill));
    EXPECT_TRUE(ring->contains({0, 50}, Qt::WindingFill));
    EXPECT_TRUE(ring->contains({100, 100}, Qt::WindingFill));
    EXPECT_FALSE(ring->contains({-10, 50}, Qt::WindingFill));
    SeededRandom small(pencilSeed);
    // Two samples cannot enclose anything: there is no ring, and no draw is taken either.
    EXPECT_FALSE(PencilPaths::closedInk({{{0, 0}, {1, 0}}, {{1, 0}, {0, 1}}}, 2, small));
    EXPECT_EQ(small.state(), SeededRandom(pencilSeed).state());
}

TEST(PencilPaths, RectangleRingIsBitExactForItsSeed)
{
    // Pinned against an independent implementation of the same rules.
    SeededRandom random(pencilSeed);
    const auto ring = PencilPaths::closedInk(PencilPaths::rectangleLine({30, 40, 100, 50}, 2, random), 2, random);
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->points().size(), 220u);
    // Hexadecimal literals hold the doubles exactly, so even a reordered sum can fail here. The
    // 220 points are two edges of 110, and index 110 + 5 looks into the second.
    EXPECT_EQ(ring->points()[0], Point(0x1.c22600c4d6d6cp+5, 0x1.3a6f7a60b3d67p+5));
    EXPECT_EQ(ring->points()[17], Point(0x1.af7dfc7c24ca1p+6, 0x1.380208df8a4bfp+5));
    EXPECT_EQ(ring->points()[110 + 5], Point(0x1.3071129490398p+5, 0x1.4882ea94f3c2fp+5));
    EXPECT_EQ(random.state(), 0x57b0d966b7686a0bu);
}
