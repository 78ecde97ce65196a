/*
 * Checks the measures and points from which arrows and other marks are drawn. Line width sets the
 * head length, the head length sets how far the shaft stops before the tip, and an optional
 * control point bends the shaft into a quadratic curve.
 */
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

TEST(ShapePaths, SizeFormulas)
{
    EXPECT_EQ(ShapePaths::arrowHeadLength(2), 12);
    EXPECT_EQ(ShapePaths::arrowHeadLength(4), 18);
    EXPECT_EQ(ShapePaths::arrowHeadLength(0), 12);
    // A width that is not a number gets the same 12 as width 0 and does not spread into the
    // geometry.
    EXPECT_EQ(ShapePaths::arrowHeadLength(std::nan("")), 12);
    EXPECT_EQ(ShapePaths::counterRadius(2), 15);
    EXPECT_EQ(ShapePaths::highlighterWidth(3), 15);
    EXPECT_EQ(ShapePaths::cornerRadius(7), 7);
    EXPECT_EQ(ShapePaths::dashPattern(2), (std::array{4.6, 3.6}));
}

TEST(ShapePaths, ShaftEndsInsideTheHeadUnlessItIsShort)
{
    struct Case {
        Point from;
        Point to;
        std::optional<Point> control;
        double width;
        Point end;
    };
    // The shaft stops 0.6 head lengths before the tip: for width 2 that is 0.6 * 12 = 7.2, so 100
    // becomes 92.8. The cases at 10.79 and 10.81 enclose the length, about 0.9 heads, below which
    // the shaft runs to the tip.
    const Case cases[] = {
        {{0, 0}, {100, 0}, std::nullopt, 2, {92.8, 0}},
        {{0, 0}, {10, 0}, std::nullopt, 2, {10, 0}},
        {{0, 0}, {10.79, 0}, std::nullopt, 2, {10.79, 0}},
        {{0, 0}, {10.81, 0}, std::nullopt, 2, {10.81 - 7.2, 0}},
        {{0, 0}, {0, 100}, std::nullopt, 4, {0, 100 - 0.6 * 18}},
        // With a control point the shaft backs off toward it.
        {{0, 0}, {100, 0}, Point{100, 50}, 2, {100, 7.2}},
    };
    for (const auto& c : cases) {
        const VectorPath shaft = ShapePaths::arrowShaft(c.from, c.to, c.control, c.width);
        ASSERT_FALSE(shaft.isEmpty());
        EXPECT_EQ(shaft.points().front(), c.from);
        EXPECT_NEAR(shaft.points().back().x, c.end.x, 1e-12);
        EXPECT_NEAR(shaft.points().back().y, c.end.y, 1e-12);
        EXPECT_EQ(shaft.verbs().back(), c.control ? VectorPath::Verb::quad : VectorPath::Verb::line);
    }
}

TEST(ShapePaths, HeadCornersLieOneHeadLengthBackAtAnAngleOfPiOverSeven)
{
    const auto head = ShapePaths::arrowHead({100, 0}, {0, 0}, 2);
    EXPECT_NEAR(head.left.x, 100 - 12 * std::cos(M_PI / 7), 1e-12);
    EXPECT_NEAR(head.left.y, 12 * std::sin(M_PI / 7), 1e-12);
    EXPECT_NEAR(head.right.x, 100 - 12 * std::cos(M_PI / 7), 1e-12);
    EXPECT_NEAR(head.right.y, -12 * std::sin(M_PI / 7), 1e-12);
    // At t = 0.5 the control point weighs one half and the ends a quarter each, so y is 0.5 * 10 =
    // 5. Without a control point the same call interpolates along the straight line.
    EXPECT_EQ(ShapePaths::curvePoint({0, 0}, {10, 0}, Point{5, 10}, 0.5), Point(5, 5));
    EXPECT_EQ(ShapePaths::curvePoint({0, 0}, {10, 4}, std::nullopt, 0.25), Point(2.5, 1));
}
