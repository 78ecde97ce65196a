/*
 * Checks how hand-drawn points become a path. Points are thinned, by spacing or by distance from a
 * chord, corners are cut, and the result is joined by curves whose ends are midpoints. The chosen
 * smoothing and the line width set how much detail survives, and the last test ties this to the
 * path a mark strokes.
 */
#include "Tarnwick/EditorModel/Geometry/PathSmoothing.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using Verb = VectorPath::Verb;

TEST(PathSmoothing, SimplifiedKeepsOnlyCornersBeyondTheTolerance)
{
    struct Case {
        QList<Point> points;
        double tolerance;
        QList<Point> kept;
    };
    // A point stays when it is farther from the chord than the tolerance, so a distance of exactly
    // 5 is dropped at 5. In the zigzag, (3, 6) and (9, -6) are both 6 off the first chord and (3,
    // 6) is taken. From there to (12, 0), (9, -6) is about 6.7 off and stays, and (6, 0) then lies
    // exactly on the line between the two.
    const Case cases[] = {
        {{{0, 0}, {5, 0}, {10, 0}}, 4, {{0, 0}, {10, 0}}},
        {{{0, 0}, {5, 5}, {10, 0}}, 4, {{0, 0}, {5, 5}, {10, 0}}},
        {{{0, 0}, {5, 5}, {10, 0}}, 5, {{0, 0}, {10, 0}}},
        {{{0, 0}, {10, 0}}, 4, {{0, 0}, {10, 0}}},
        // Beyond the segment's end the distance is to the end point.
        {{{0, 0}, {13, 0}, {10, 0}}, 2.5, {{0, 0}, {13, 0}, {10, 0}}},
        // The first of two equally far points wins, then the rest are checked against it.
        {{{0, 0}, {3, 6}, {6, 0}, {9, -6}, {12, 0}}, 4, {{0, 0}, {3, 6}, {9, -6}, {12, 0}}},
        // A closed loop: the chord has no length, so distances are to its start.
        {{{0, 0}, {10, 0}, {0, 0}}, 4, {{0, 0}, {10, 0}, {0, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathSmoothing::simplified(c.points, c.tolerance), c.kept);
}

TEST(PathSmoothing, ChaikinCutsEveryCorner)
{
    // Each side gives its points at one and three quarters, here (1, 0) and (3, 0), then (4, 1)
    // and (4, 3). The ends stay in place, and two points have no corner to cut.
    EXPECT_EQ(PathSmoothing::chaikin({{0, 0}, {4, 0}, {4, 4}}),
              (QList<Point>{{0, 0}, {1, 0}, {3, 0}, {4, 1}, {4, 3}, {4, 4}}));
    EXPECT_EQ(PathSmoothing::chaikin({{0, 0}, {4, 0}}), (QList<Point>{{0, 0}, {4, 0}}));
}

TEST(PathSmoothing, SimplifyDropsPointsCloserThanTheMinimumButKeepsTheLast)
{
    // (1, 0) is closer than 1.5 to the start and goes; (2.5, 0) is only 0.5 from (2, 0) but stays
    // as the end of the stroke.
    EXPECT_EQ(PathSmoothing::simplify({{0, 0}, {1, 0}, {2, 0}, {2.5, 0}}, 1.5),
              (QList<Point>{{0, 0}, {2, 0}, {2.5, 0}}));
    // The last point equals the one already kept, so it is not repeated.
    EXPECT_EQ(PathSmoothing::simplify({{0, 0}, {1, 0}, {0, 0}}, 1.5), (QList<Point>{{0, 0}}));
    EXPECT_TRUE(PathSmoothing::simplify({}, 1.5).isEmpty());
}

TEST(PathSmoothing, PathThroughPointsUsesMidpointsAsCurveEnds)
{
    const VectorPath path = PathSmoothing::path(QList<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(path.verbs(), (std::vector{Verb::move, Verb::quad, Verb::quad, Verb::line}));
    // Inner points serve as controls: the first curve bends at (10, 0) and ends at (10, 5),
    // halfway to the next point. A straight line covers the rest to the last point.
    EXPECT_EQ(path.points(),
              (std::vector<Point>{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}}));
    EXPECT_TRUE(PathSmoothing::path(QList<Point>{}).isEmpty());
}

TEST(PathSmoothing, ASinglePointIsAZeroLengthSegmentInEverySmoothing)
{
    for (const auto smoothing : allCases<StrokeSmoothing>()) {
        const VectorPath dot = PathSmoothing::path(QList<Point>{{7, 8}}, smoothing, 2);
        ASSERT_GE(dot.points().size(), 2u);
        for (const Point& p : dot.points())
            EXPECT_EQ(p, Point(7, 8));
        // A stroke of width 2 reaches 1 pixel from the dot, so 0.9 away is inside and 1.1 is
        // outside.
        EXPECT_TRUE(dot.strokeContains({7.9, 8}, 2)) << rawValue(smoothing).toStdString();
        EXPECT_FALSE(dot.strokeContains({8.1, 8}, 2));
    }
}

TEST(PathSmoothing, ToleranceGrowsWithTheWidth)
{
    // A corner 5 px off the chord: kept while the tolerance is 4 (normal, width 2), dropped at
    // 9 (normal, width 10); a corner 15 px off is kept at 10 (strong, width 2) but not at 22
    // (strong, width 10).
    const QList<Point> small{{0, 0}, {20, 5}, {40, 0}};
    const QList<Point> large{{0, 0}, {50, 15}, {100, 0}};
    // Without its corner the path is a flat line of height 0; the limit of 1 leaves room for
    // smoothing to lower a corner that was kept.
    const auto reachesCorner = [](const QList<Point>& points, StrokeSmoothing smoothing, double width) {
        return PathSmoothing::path(points, smoothing, width).boundingBox().height > 1;
    };
    EXPECT_TRUE(reachesCorner(small, StrokeSmoothing::normal, 2));
    EXPECT_FALSE(reachesCorner(small, StrokeSmoothing::normal, 10));
    EXPECT_TRUE(reachesCorner(large, StrokeSmoothing::strong, 2));
    EXPECT_FALSE(reachesCorner(large, StrokeSmoothing::strong, 10));
    const VectorPath none = PathSmoothing::path(small, StrokeSmoothing::none, 10);
    // Width 10 would drop this corner under normal smoothing. Without smoothing the three points
    // pass through as they are, with no midpoints added.
    EXPECT_EQ(none.points(), (std::vector<Point>{{0, 0}, {20, 5}, {40, 0}}));
}

TEST(PathSmoothing, AMarkWithoutSmoothingStrokesAsNormal)
{
    const QList<Point> points{{0, 0}, {10, 3}, {20, -4}, {30, 8}, {45, 1}};
    Annotation mark{QUuid::createUuid(), Shape::Pencil{points}, rgba::red, 3};
    const VectorPath absent = mark.strokePath(points);
    mark.smoothing = StrokeSmoothing::normal;
    EXPECT_EQ(absent, mark.strokePath(points));
    mark.smoothing = StrokeSmoothing::none;
    EXPECT_NE(absent, mark.strokePath(points));
}
