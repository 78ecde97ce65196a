/*
 * Checks how marks are edited by dragging: which handles a mark offers and where, what a dragged
 * handle does to the shape, and how a held constraint squares boxes or snaps angles.
 * Handles::handles lists positions and Handles::apply takes a handle, a point and the mark and
 * returns a changed copy, so several tests feed the result of one drag into the next.
 * Handles::resize and Constraints carry the box and angle arithmetic and are also tested on their
 * own. A handle that a shape does not have leaves the mark as it was.
 */
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Constraints.h"
#include "Tarnwick/EditorModel/Geometry/Handles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

// Each call makes a new id, so two marks built alike are not equal. Tests that compare whole
// annotations must start from the same object.
Annotation shapeMark(Shape shape, double width = 2)
{
    return {QUuid::createUuid(), std::move(shape), rgba::red, width};
}

// For results that went through sines, cosines or square roots, where exact equality would be too
// strict.
void expectPoint(Point actual, Point expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

} // namespace

TEST(Handles, ResizeKeepsTheOppositeCornerOrMovesOneEdge)
{
    struct Case {
        Handle handle;
        Point to;
        bool square;
        Rect result;
    };
    const Rect r(0, 0, 10, 10);
    // A corner drag holds the opposite corner, an edge drag moves one coordinate and ignores the
    // other as well as the square flag. Dragging past the fixed side flips the box: top to 15
    // gives y 10..15. A square takes the longer side: topLeft to (4, -2) is 6 and 12 away from
    // (10, 10), so the side is 12 and the box starts at (-2, -2). Handle::start is no box handle
    // and changes nothing.
    const Case cases[] = {
        {Handle::top, {0, 15}, false, {0, 10, 10, 5}},
        {Handle::top, {0, 15}, true, {0, 10, 10, 5}},
        {Handle::bottom, {3, -4}, false, {0, -4, 10, 4}},
        {Handle::left, {12, 99}, false, {10, 0, 2, 10}},
        {Handle::right, {4, 99}, false, {0, 0, 4, 10}},
        {Handle::topLeft, {4, -2}, true, {-2, -2, 12, 12}},
        {Handle::topLeft, {4, -2}, false, {4, -2, 6, 12}},
        {Handle::bottomRight, {-5, 20}, false, {-5, 0, 5, 20}},
        {Handle::bottomRight, {-5, 20}, true, {-20, 0, 20, 20}},
        {Handle::topRight, {13, 8}, false, {0, 8, 13, 2}},
        {Handle::bottomLeft, {2, 30}, true, {-20, 0, 30, 30}},
        {Handle::start, {50, 50}, true, {0, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        const Rect resized = Handles::resize(r, c.handle, c.to, c.square);
        EXPECT_EQ(resized, c.result) << int(c.handle) << " " << c.square;
        // Crossing the fixed side must not leave a negative size behind, so the result is
        // normalised.
        EXPECT_GE(resized.width, 0);
        EXPECT_GE(resized.height, 0);
    }
}

TEST(Handles, ListsTheHandlesOfEachKind)
{
    using P = Handles::Placed;
    // List equality includes order, and order is part of the contract here: another test picks the
    // control handle by its index.
    EXPECT_EQ(Handles::handles(shapeMark(Shape::Line{{1, 2}, {3, 4}})),
              (QList<P>{{Handle::start, {1, 2}}, {Handle::end, {3, 4}}}));
    // A straight arrow has no control point but still offers the handle, halfway along, so that it
    // can be bent.
    EXPECT_EQ(Handles::handles(shapeMark(Shape::Arrow{{0, 0}, {10, 0}, std::nullopt})),
              (QList<P>{{Handle::start, {0, 0}}, {Handle::end, {10, 0}}, {Handle::control, {5, 0}}}));
    // The negative size is normalised before the handles are named; otherwise topLeft would sit at
    // the bottom right.
    EXPECT_EQ(Handles::handles(shapeMark(Shape::Rectangle{{10, 20, -10, -20}, false})),
              (QList<P>{{Handle::topLeft, {0, 0}},
                        {Handle::top, {5, 0}},
                        {Handle::topRight, {10, 0}},
                        {Handle::right, {10, 10}},
                        {Handle::bottomRight, {10, 20}},
                        {Handle::bottom, {5, 20}},
                        {Handle::bottomLeft, {0, 20}},
                        {Handle::left, {0, 10}}}));
    EXPECT_TRUE(Handles::handles(shapeMark(Shape::Pencil{{{0, 0}, {4, 4}}})).isEmpty());
    EXPECT_TRUE(Handles::handles(shapeMark(Shape::Highlighter{})).isEmpty());
    // The source offers its four corners, the lens a single handle at its right edge: 50 + 40 =
    // 90, at mid height 20.
    EXPECT_EQ(Handles::handles(shapeMark(Shape::Magnifier{{0, 0, 20, 20}, {50, 0, 40, 40}})),
              (QList<P>{{Handle::topLeft, {0, 0}},
                        {Handle::topRight, {20, 0}},
                        {Handle::bottomRight, {20, 20}},
                        {Handle::bottomLeft, {0, 20}},
                        {Handle::right, {90, 20}}}));
    Annotation counter = shapeMark(Shape::Counter{{100, 100}, 1}, 2);
    const double d = 21 * 0.7071067811865476;
    EXPECT_EQ(Handles::handles(counter), (QList<P>{{Handle::end, {100 + d, 100 + d}}}));
    counter.pointer = Pointer{{7, 8}, PointerKind::line};
    // Once a pointer exists, the end handle sits on its tip instead of the resting place beside
    // the counter.
    EXPECT_EQ(Handles::handles(counter), (QList<P>{{Handle::end, {7, 8}}}));
}

TEST(Handles, DraggingTheControlHandlePutsTheCurveThroughThePoint)
{
    Annotation arrow = shapeMark(Shape::Arrow{{0, 0}, {100, 0}, std::nullopt});
    arrow = Handles::apply(Handle::control, {40, 30}, arrow, false);
    // The handle is on the curve, the stored control point is not. The curve's middle is (start +
    // 2 control + end) / 4, so for (40, 30) the control is (4 * 40 - 100) / 2 = 30 and (4 * 30 -
    // 0) / 2 = 60.
    EXPECT_EQ(arrow.shape.as<Shape::Arrow>()->control, Point(30, 60));
    EXPECT_EQ(Handles::handles(arrow)[2], (Handles::Placed{Handle::control, {40, 30}}));
    // Moving an end keeps the control point.
    arrow = Handles::apply(Handle::end, {120, 10}, arrow, false);
    EXPECT_EQ(arrow.shape, Shape(Shape::Arrow{{0, 0}, {120, 10}, Point{30, 60}}));
    EXPECT_EQ(Handles::apply(Handle::topLeft, {1, 1}, arrow, false), arrow);
}

TEST(Handles, SquareSnapsEndsToFortyFiveDegreesAtTheSameDistance)
{
    const Annotation line = shapeMark(Shape::Line{{0, 0}, {10, 0}});
    // Every call starts from the original line, so the drags do not build on one another.
    const auto dragged = [&line](Handle handle, Point p, bool square) {
        return *Handles::apply(handle, p, line, square).shape.as<Shape::Line>();
    };
    const double rad = M_PI / 180;
    const Point at30{100 * std::cos(30 * rad), 100 * std::sin(30 * rad)};
    // 30 degrees is nearer to 45 than to 0, while 20 degrees falls back to 0; the length of 100
    // survives both.
    expectPoint(dragged(Handle::end, at30, true).to, {100 * std::cos(45 * rad), 100 * std::sin(45 * rad)});
    const Point at20{100 * std::cos(20 * rad), 100 * std::sin(20 * rad)};
    expectPoint(dragged(Handle::end, at20, true).to, {100, 0});
    expectPoint(dragged(Handle::end, at20, false).to, at20);
    // The start turns about the end.
    expectPoint(dragged(Handle::start, {10, 7}, true).from, {10, 7});
    // Seen from the fixed end (10, 0) the offset is (-30, 1), which snaps to straight left at its
    // own length, slightly more than 30.
    expectPoint(dragged(Handle::start, {-20, 1}, true).from, {10 - std::hypot(30, 1), 0});
}

TEST(Handles, LabelsGetAPointerAndMagnifiersKeepTheirLimits)
{
    Annotation text = shapeMark(Shape::Text{{0, 0}, QStringLiteral("x"), 12, TextStyle::plain});
    text = Handles::apply(Handle::end, {50, 60}, text, false);
    // Dragging the end handle of a label without a pointer creates one, of kind arrow. A later
    // drag moves the tip and keeps the kind that was set.
    EXPECT_EQ(text.pointer, Pointer({50, 60}, PointerKind::arrow));
    text.pointer->kind = PointerKind::tail;
    EXPECT_EQ(Handles::apply(Handle::end, {5, 6}, text, false).pointer, Pointer({5, 6}, PointerKind::tail));
    EXPECT_EQ(Handles::apply(Handle::start, {5, 6}, text, false), text);

    const Annotation magnifier = shapeMark(Shape::Magnifier{{0, 0, 40, 40}, {100, 100, 80, 80}});
    const auto lens = [](const Annotation& m) { return m.shape.as<Shape::Magnifier>()->lens; };
    const auto source = [](const Annotation& m) { return m.shape.as<Shape::Magnifier>()->source; };
    // The lens resizes about its centre (140, 140). One pixel of radius is too little, so it stops
    // at 40 across here; dragging to x 200 gives radius 60 and a box from 80 to 200.
    EXPECT_EQ(lens(Handles::apply(Handle::right, {141, 140}, magnifier, false)), Rect(120, 120, 40, 40));
    EXPECT_EQ(lens(Handles::apply(Handle::right, {200, 140}, magnifier, false)), Rect(80, 80, 120, 120));
    // The source has a smaller floor of 8 across. Above it the larger offset from the centre (20,
    // 20) decides: for (50, 25) that is 30, not 5, hence -10 to 50.
    EXPECT_EQ(source(Handles::apply(Handle::topLeft, {21, 19}, magnifier, false)), Rect(16, 16, 8, 8));
    EXPECT_EQ(source(Handles::apply(Handle::bottomRight, {50, 25}, magnifier, false)), Rect(-10, -10, 60, 60));
    EXPECT_EQ(lens(Handles::apply(Handle::bottomRight, {50, 25}, magnifier, false)), Rect(100, 100, 80, 80));
    EXPECT_EQ(Handles::apply(Handle::top, {0, 0}, shapeMark(Shape::Pencil{{{1, 1}}}), false).shape,
              Shape(Shape::Pencil{{{1, 1}}}));
}

TEST(Handles, BoxesResizeThroughTheirHandlesAndKeepTheirPayload)
{
    const Annotation redact = shapeMark(Shape::Redact{{0, 0, 10, 10}, RedactMode::blackout});
    // The redact mode, like the filled flag below, must survive when the rectangle is replaced.
    EXPECT_EQ(Handles::apply(Handle::top, {3, 15}, redact, false).shape,
              Shape(Shape::Redact{{0, 10, 10, 5}, RedactMode::blackout}));
    const Annotation box = shapeMark(Shape::Rectangle{{0, 0, 10, 10}, true});
    EXPECT_EQ(Handles::apply(Handle::topLeft, {4, -2}, box, true).shape,
              Shape(Shape::Rectangle{{-2, -2, 12, 12}, true}));
}

TEST(Constraints, RectanglesAndSquaresFromADrag)
{
    // The drag covers 10 by 20, so the square takes 20 and grows leftward from the start, in the
    // direction of the drag.
    EXPECT_EQ(Constraints::rect({10, 10}, {0, 30}, true), Rect(-10, 10, 20, 20));
    EXPECT_EQ(Constraints::rect({10, 10}, {0, 30}, false), Rect(0, 10, 10, 20));
    EXPECT_GE(Constraints::rect({10, 10}, {0, 30}, false).width, 0);
    // The side is 5, the longer distance, and the upward drag puts the box above the start.
    EXPECT_EQ(Constraints::square({0, 0}, {5, -3}), Rect(0, -5, 5, 5));
    expectPoint(Constraints::snapAngle({0, 0}, {-10, 0.1}), {-std::hypot(10, 0.1), 0});
    // Exactly between two directions (22.5°) goes away from zero.
    const double half = M_PI / 8;
    const Point between{std::cos(half) * 10, std::sin(half) * 10};
    const Point snapped = Constraints::snapAngle({0, 0}, between);
    // In floating point the angle may land a hair to either side of the midpoint, so the expected
    // value uses the same rounding instead of a fixed direction.
    EXPECT_EQ(Constraints::snappedDirection(between.x, between.y),
              std::round(std::atan2(between.y, between.x) / (M_PI / 4)) * (M_PI / 4));
    EXPECT_NEAR(std::hypot(snapped.x, snapped.y), 10, 1e-9);
}
