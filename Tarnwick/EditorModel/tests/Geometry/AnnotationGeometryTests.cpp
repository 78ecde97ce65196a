/*
 * Checks how annotation marks are measured, hit, moved and scaled, and where label pointers and
 * magnifier tangents run. The helper mark() builds an annotation around one shape, and the
 * table-driven tests pass such marks through AnnotationGeometry and compare the result with pixel
 * values worked out by hand. Text marks have no fixed numbers, since their box depends on font
 * metrics, so those tests first ask for the box and place pointers and points relative to it.
 * Coordinates have y growing downward, and many limits are tested by a pair of points just inside
 * and just outside.
 */
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/LabelPointer.h"
#include "Tarnwick/EditorModel/Geometry/MagnifierGeometry.h"
#include "Tarnwick/EditorModel/Geometry/OutlinePaths.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

// The id is the same for each mark built here, because hand-drawn outlines take their randomness
// from the id: a fixed one gives the same wobble on each run. A test that needs distinct ids must
// set one itself.
Annotation mark(Shape shape, double width = 2, std::optional<LineStyle> style = std::nullopt)
{
    return {QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC964FF")), std::move(shape), rgba::red,
            width, style};
}

// Compares the four edges rather than origin and size, so the tolerance applies to where the
// rectangle ends, not to its width and height.
void expectRect(const Rect& actual, const Rect& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.maxX(), expected.maxX(), tolerance);
    EXPECT_NEAR(actual.maxY(), expected.maxY(), tolerance);
}

} // namespace

TEST(AnnotationGeometry, LabelBoundsByShape)
{
    struct Case {
        Annotation mark;
        Rect bounds;
    };
    // The growth around the raw geometry differs by shape. Arrows grow by 3w + 6: at width 2 that
    // is 12, so 10..50 becomes -2..62. A control point counts as it stands, although the curve
    // does not reach it: x 10..80 grows to -2..92. Lines, boxes and pencil strokes grow by w / 2,
    // highlighters by 2.5w, and a counter is a circle of radius 2.5w + 10, here 15. A rectangle
    // with negative size gives the same bounds as its upright twin, and a pencil without points
    // grows from the origin.
    const Case cases[] = {
        {mark(Shape::Arrow{{10, 10}, {50, 30}, std::nullopt}, 2), {-2, -2, 64, 44}},
        {mark(Shape::Arrow{{10, 10}, {50, 30}, std::nullopt}, 4), {-8, -8, 76, 56}},
        {mark(Shape::Arrow{{10, 10}, {50, 30}, Point{80, 0}}, 2), {-2, -12, 94, 54}},
        {mark(Shape::Line{{50, 30}, {10, 10}}, 4), {8, 8, 44, 24}},
        {mark(Shape::Rectangle{{10, 10, 100, 50}, true}, 4), {8, 8, 104, 54}},
        {mark(Shape::Rectangle{{110, 60, -100, -50}, false}, 4), {8, 8, 104, 54}},
        {mark(Shape::Ellipse{{10, 10, 100, 50}}, 6), {7, 7, 106, 56}},
        {mark(Shape::Pencil{}, 4), {-2, -2, 4, 4}},
        {mark(Shape::Pencil{{{10, 10}, {20, 40}}}, 4), {8, 8, 14, 34}},
        {mark(Shape::Highlighter{{{10, 10}, {20, 40}}}, 4), {0, 0, 30, 50}},
        {mark(Shape::Counter{{100, 100}, 1}, 2), {85, 85, 30, 30}},
        {mark(Shape::Redact{{10, 10, 100, 50}, RedactMode::blur}, 2), {9, 9, 102, 52}},
        {mark(Shape::Spotlight{{10, 10, 100, 50}}, 2), {9, 9, 102, 52}},
        {mark(Shape::Magnifier{{0, 0, 40, 40}, {100, 50, 80, 80}}, 2), {-1, -1, 182, 132}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark.shape.caseName().data());
        expectRect(AnnotationGeometry::labelBounds(c.mark), c.bounds);
    }
}

TEST(AnnotationGeometry, TextBoundsAreTheLabelBoxAtTheOrigin)
{
    // The mark has a line width of 2, yet the comparison is exact: for text the width adds nothing
    // to the box, and padding is already part of the size.
    const Annotation text = mark(Shape::Text{{20, 30}, QStringLiteral("Note"), 24, TextStyle::pill});
    const Size size = TextLayout::size(QStringLiteral("Note"), 24, TextStyle::pill);
    EXPECT_EQ(AnnotationGeometry::labelBounds(text), Rect({20, 30}, size));
}

TEST(AnnotationGeometry, HandDrawnMarksAddTheirInkToTheBounds)
{
    // Both lines share geometry, width and id, so the line style alone accounts for a difference
    // in the bounds.
    const Annotation solid = mark(Shape::Line{{0, 0}, {300, 0}}, 4);
    const Annotation drawn = mark(Shape::Line{{0, 0}, {300, 0}}, 4, LineStyle::pencil);
    const Rect plain = AnnotationGeometry::labelBounds(solid);
    const Rect ink = AnnotationGeometry::labelBounds(drawn);
    // The bow and wave take the ink off the straight line.
    EXPECT_GT(ink.height, plain.height);
    // A solid mark has no ink, which shows as a null rectangle and not as the bounds of its
    // stroke.
    EXPECT_TRUE(rects::isNull(AnnotationGeometry::inkBounds(solid, 2)));
    EXPECT_FALSE(rects::isNull(AnnotationGeometry::inkBounds(drawn, 2)));
    const Annotation ring = mark(Shape::Ellipse{{0, 0, 200, 100}}, 4, LineStyle::pencil);
    const Rect ringBounds = AnnotationGeometry::labelBounds(ring);
    // The box spans 0..200 and half the stroke is 2, so the rough ring must reach at least as far
    // as a solid one would, from -2 to 202. Only a lower limit is tested, as the wobble may go
    // further.
    EXPECT_LE(ringBounds.minX(), -2);
    EXPECT_GE(ringBounds.maxX(), 202);
}

TEST(AnnotationGeometry, BoundsAddTheSquareAroundALabelsPointerTip)
{
    Annotation counter = mark(Shape::Counter{{100, 100}, 1}, 2);
    counter.pointer = Pointer{{200, 100}, PointerKind::arrow};
    // The tip's square reaches 6 to each side: 200 + 6 = 206, and 206 - 85 gives the width of 121.
    // Vertically it covers 94..106, which the counter's 85..115 already holds.
    expectRect(AnnotationGeometry::bounds(counter), {85, 85, 121, 30});
    // A tip inside the box still counts for bounds.
    counter.pointer = Pointer{{110, 110}, PointerKind::arrow};
    // The square around (110, 110) ends at 116, one past the circle's box at 115, so both sides
    // grow from 30 to 31.
    expectRect(AnnotationGeometry::bounds(counter), {85, 85, 31, 31});
    // A pointer on a mark that cannot point is ignored.
    Annotation line = mark(Shape::Line{{0, 0}, {10, 0}}, 2);
    line.pointer = Pointer{{500, 500}, PointerKind::arrow};
    EXPECT_EQ(AnnotationGeometry::bounds(line), AnnotationGeometry::labelBounds(line));
}

TEST(AnnotationGeometry, HitsAtTheToleranceEdges)
{
    struct Case {
        Annotation mark;
        Point inside;
        Point outside;
    };
    const double t = 5;
    // Each pair straddles the limit, and the limit itself still counts as a hit. Highlighters
    // reach t + 2.5w, so 5 + 5 = 10 at width 2. The unfilled box misses at y 43.99, because its
    // lower edge at 50 is hit only from 44 to 56. Redact and spotlight boxes reach t + w / 2 = 6,
    // while the magnifier's circles reach t alone: the lens ends at x 180 and is hit up to 185,
    // the source starts at y 0 and is hit up to -5.
    const Case cases[] = {
        // Stroke of width 2t + w: reaches t + w/2 = 6 from the line.
        {mark(Shape::Line{{0, 0}, {100, 0}}, 2), {50, 6}, {50, 6.01}},
        {mark(Shape::Line{{0, 0}, {100, 0}}, 2), {106, 0}, {106.01, 0}},
        {mark(Shape::Arrow{{0, 0}, {100, 0}, std::nullopt}, 4), {50, -7}, {50, -7.01}},
        // The curve's apex is (50, 50); its chords stay within a hundredth of it.
        {mark(Shape::Arrow{{0, 0}, {100, 0}, Point{50, 100}}, 4), {50, 56.98}, {50, 57.02}},
        // Counter: within t + 2.5 w + 10 of the centre.
        {mark(Shape::Counter{{100, 100}, 1}, 2), {120, 100}, {120.01, 100}},
        // Filled box: the box grown by t, its line width plays no part.
        {mark(Shape::Rectangle{{0, 0, 100, 50}, true}, 20), {-5, -5}, {-5.01, 20}},
        {mark(Shape::Rectangle{{0, 0, 100, 50}, true}, 20), {105, 55}, {105.01, 55}},
        // Unfilled box: only the outline, 2t + w wide.
        {mark(Shape::Rectangle{{0, 0, 100, 50}, false}, 2), {50, 56}, {50, 43.99}},
        {mark(Shape::Ellipse{{0, 0, 100, 50}}, 2), {-6, 25}, {50, 25}},
        {mark(Shape::Pencil{{{0, 0}, {100, 0}}}, 2), {50, 6}, {50, 6.01}},
        {mark(Shape::Highlighter{{{0, 0}, {100, 0}}}, 2), {50, 10}, {50, 10.01}},
        {mark(Shape::Redact{{0, 0, 100, 50}, RedactMode::pixelate}, 2), {-6, 0}, {-6.01, 0}},
        {mark(Shape::Spotlight{{0, 0, 100, 50}}, 2), {106, 56}, {106, 56.01}},
        {mark(Shape::Magnifier{{0, 0, 40, 40}, {100, 100, 80, 80}}, 2), {185, 140}, {185.01, 140}},
        {mark(Shape::Magnifier{{0, 0, 40, 40}, {100, 100, 80, 80}}, 2), {20, -5}, {20, -5.01}},
    };
    for (const auto& c : cases) {
        // The trace names only the shape, so cases of the same shape must be told apart by their
        // points.
        SCOPED_TRACE(c.mark.shape.caseName().data());
        EXPECT_TRUE(AnnotationGeometry::hitTest(c.mark, c.inside, t));
        EXPECT_FALSE(AnnotationGeometry::hitTest(c.mark, c.outside, t));
    }
}

TEST(AnnotationGeometry, HandDrawnOutlinesAreHitOnTheirRingOnly)
{
    const Annotation ring = mark(Shape::Ellipse{{0, 0, 200, 100}}, 4, LineStyle::pencil);
    const auto outline = OutlinePaths::shape(ring);
    ASSERT_TRUE(outline);
    // The rough outline is a filled ring, not a stroked path, so the fill rule decides what is
    // ink.
    EXPECT_EQ(outline->fill, Qt::WindingFill);
    EXPECT_TRUE(AnnotationGeometry::hitTest(ring, {0, 50}, 0));
    // The centre lies 50 from the nearest edge, so a hit here would mean that the hole of the ring
    // was being filled.
    EXPECT_FALSE(AnnotationGeometry::hitTest(ring, {100, 50}, 6));
    EXPECT_TRUE(AnnotationGeometry::hitTest(ring, {-6, 50}, 6));
    const Annotation dashed = mark(Shape::Rectangle{{0, 0, 100, 50}, false}, 2, LineStyle::dashed);
    EXPECT_TRUE(OutlinePaths::shape(dashed)->dashed);
    // A filled solid box and a line have no outline path; callers must cope with an empty result.
    EXPECT_FALSE(OutlinePaths::shape(mark(Shape::Rectangle{{0, 0, 100, 50}, true}, 2)));
    EXPECT_FALSE(OutlinePaths::shape(mark(Shape::Line{{0, 0}, {1, 1}}, 2)));
}

TEST(AnnotationGeometry, ALabelIsHitOnItsPointerLineOnlyWhenTheTipIsOutside)
{
    Annotation counter = mark(Shape::Counter{{100, 100}, 1}, 2);
    counter.pointer = Pointer{{300, 100}, PointerKind::arrow};
    // A counter's pointer line begins at its centre, not at the rim, so part of it runs beneath
    // the circle.
    const auto line = LabelPointer::line(counter);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->from, Point(100, 100));
    EXPECT_EQ(line->to, Point(300, 100));
    // Width 2t + max(w, 2): reaches t + 1 beside the line.
    EXPECT_FALSE(AnnotationGeometry::hitTest(counter, {250, 6}, 5));
    EXPECT_TRUE(AnnotationGeometry::hitTest(counter, {250, 106}, 5));
    EXPECT_FALSE(AnnotationGeometry::hitTest(counter, {250, 106.01}, 5));
    // This tip is about 7.1 from the centre, inside the radius of 15, so no line is left to draw
    // or hit.
    counter.pointer = Pointer{{105, 105}, PointerKind::arrow};
    EXPECT_FALSE(LabelPointer::line(counter));

    Annotation text = mark(Shape::Text{{0, 0}, QStringLiteral("Label"), 20, TextStyle::plain});
    const Rect box = AnnotationGeometry::labelBounds(text);
    text.pointer = Pointer{box.center(), PointerKind::line};
    EXPECT_FALSE(LabelPointer::line(text));
    EXPECT_FALSE(AnnotationGeometry::hitTest(text, {box.maxX() + 10, box.midY()}, 5));
    // The square around the tip is 12 wide and sits in the middle of the box, so it adds nothing
    // as long as the text box is at least 12 in each direction.
    expectRect(AnnotationGeometry::bounds(text), box);
    text.pointer = Pointer{{box.maxX() + 100, box.midY()}, PointerKind::line};
    const auto plain = LabelPointer::line(text);
    ASSERT_TRUE(plain);
    // Plain text has no plate to cover the start of the line, so it begins 2 pixels outside the
    // box.
    EXPECT_NEAR(plain->from.x, box.maxX() + 2, 1e-12);
    EXPECT_NEAR(plain->from.y, box.midY(), 1e-12);
    EXPECT_TRUE(AnnotationGeometry::hitTest(text, {box.maxX() + 50, box.midY()}, 5));
}

TEST(AnnotationGeometry, PlatePointersStartThreePixelsInsideThePlate)
{
    Annotation text = mark(Shape::Text{{0, 0}, QStringLiteral("Label"), 20, TextStyle::background});
    const Rect box = AnnotationGeometry::labelBounds(text);
    // The tip is level with the middle of the box, so the line runs horizontally and the inset
    // shows in x alone.
    text.pointer = Pointer{{box.maxX() + 100, box.midY()}, PointerKind::arrow};
    const auto line = LabelPointer::line(text);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->from.x, box.maxX() - 3, 1e-4);
    EXPECT_NEAR(line->from.y, box.midY(), 1e-9);
}

TEST(AnnotationGeometry, TopmostPrefersCountersThenLaterMarks)
{
    const Annotation counter = mark(Shape::Counter{{50, 50}, 1}, 2);
    const Annotation first = mark(Shape::Rectangle{{0, 0, 100, 100}, true}, 2);
    Annotation later = mark(Shape::Rectangle{{40, 40, 100, 100}, true}, 2);
    // mark() hands out one id, so without this the two rectangles would share theirs.
    later.id = QUuid::createUuid();
    const QList<Annotation> marks{counter, first, later};
    // The counter is first in the list, hence lowest, and both rectangles cover (50, 50). It still
    // wins, which shows that the preference for counters outranks list order.
    EXPECT_EQ(AnnotationGeometry::topmost(marks, {50, 50}, 0), counter);
    EXPECT_EQ(AnnotationGeometry::topmost(marks, {80, 80}, 0), later);
    EXPECT_EQ(AnnotationGeometry::topmost(marks, {10, 10}, 0), first);
    // No mark lies within reach, and the result is empty.
    EXPECT_FALSE(AnnotationGeometry::topmost(marks, {500, 500}, 6));
}

TEST(AnnotationGeometry, TransformMapsGeometryAndScalesSizes)
{
    const QTransform doubling = QTransform::fromScale(2, 2);
    Annotation text = mark(Shape::Text{{10, 20}, QStringLiteral("a"), 12, TextStyle::framed}, 3);
    text.pointer = Pointer{{5, 5}, PointerKind::tail};
    // The factor for sizes is passed apart from the transform: the matrix moves points, the factor
    // scales line width and font size. The two must agree, or a mark would move without growing to
    // match.
    const Annotation big = AnnotationGeometry::transformed(text, doubling, 2);
    EXPECT_EQ(big.lineWidth, 6);
    EXPECT_EQ(big.shape, Shape(Shape::Text{{20, 40}, QStringLiteral("a"), 24, TextStyle::framed}));
    EXPECT_EQ(big.pointer, Pointer({10, 10}, PointerKind::tail));
    EXPECT_EQ(big.id, text.id);

    // Position scales, but the counter's number 7 is content and stays.
    const Annotation counter = AnnotationGeometry::transformed(mark(Shape::Counter{{1, 2}, 7}), doubling, 2);
    EXPECT_EQ(counter.shape, Shape(Shape::Counter{{2, 4}, 7}));
    const Annotation redact =
        AnnotationGeometry::transformed(mark(Shape::Redact{{1, 2, 3, 4}, RedactMode::blackout}), doubling, 2);
    EXPECT_EQ(redact.shape, Shape(Shape::Redact{{2, 4, 6, 8}, RedactMode::blackout}));
    // A quarter turn sends (x, y) to (-y, x), so the 10 by 4 box becomes 4 wide and 10 high, from
    // x -4 to 0. The result is again an upright rectangle with positive size.
    const Annotation turned =
        AnnotationGeometry::transformed(mark(Shape::Ellipse{{0, 0, 10, 4}}), QTransform().rotate(90), 1);
    expectRect(turned.shape.as<Shape::Ellipse>()->rect, {-4, 0, 4, 10}, 1e-12);
    // All three points shift, the control point included; leaving it behind would bend the curve
    // differently.
    const Annotation moved = AnnotationGeometry::translated(mark(Shape::Arrow{{0, 0}, {5, 5}, Point{1, 2}}, 3), 10, -1);
    EXPECT_EQ(moved.shape, Shape(Shape::Arrow{{10, -1}, {15, 4}, Point{11, 1}}));
    EXPECT_EQ(moved.lineWidth, 3);
}

TEST(LabelPointer, ExitPointLeavesTheRectangleTowardThePoint)
{
    struct Case {
        Rect rect;
        Point toward;
        Point exit;
    };
    // The ray starts at the centre (50, 10) and is stretched until it meets an edge. For (150,
    // -40) the offset is (100, -50); the half sizes 50 and 10 allow factors 0.5 and 0.2, and the
    // smaller gives (70, 0). The point (60, 12) lies inside and is pushed out to the corner. A
    // point at the centre has no direction and returns the centre.
    const Case cases[] = {
        {{0, 0, 100, 20}, {200, 10}, {100, 10}},
        {{0, 0, 100, 20}, {50, 10}, {50, 10}},
        {{0, 0, 100, 20}, {50, 110}, {50, 20}},
        {{0, 0, 100, 20}, {60, 12}, {100, 20}},
        {{0, 0, 100, 20}, {150, -40}, {70, 0}},
    };
    for (const auto& c : cases) {
        const Point exit = LabelPointer::exitPoint(c.rect, c.toward);
        EXPECT_NEAR(exit.x, c.exit.x, 1e-12);
        EXPECT_NEAR(exit.y, c.exit.y, 1e-12);
    }
}

TEST(LabelPointer, PullHandleAndAnchor)
{
    const Annotation counter = mark(Shape::Counter{{100, 100}, 1}, 2);
    // Radius 15 plus a gap of 6, split evenly over x and y, puts the handle on the diagonal below
    // and to the right of the counter.
    const double d = (6 + 15) * 0.7071067811865476;
    EXPECT_EQ(LabelPointer::pullHandle(counter), Point(100 + d, 100 + d));
    const Annotation text = mark(Shape::Text{{0, 0}, QStringLiteral("x"), 20, TextStyle::plain}, 8);
    const Rect box = AnnotationGeometry::labelBounds(text);
    EXPECT_EQ(LabelPointer::pullHandle(text), Point(box.maxX() + 12, box.midY()));
    EXPECT_EQ(LabelPointer::anchor(text), box);
    // Marks that cannot carry a pointer give neither a pull handle nor an anchor.
    EXPECT_FALSE(LabelPointer::pullHandle(mark(Shape::Line{{0, 0}, {1, 1}})));
    EXPECT_FALSE(LabelPointer::anchor(mark(Shape::Line{{0, 0}, {1, 1}})));
}

TEST(MagnifierGeometry, TangentsNeedCirclesApart)
{
    // Centres 1 pixel apart count as coinciding, and 2 apart are enough.
    EXPECT_FALSE(MagnifierGeometry::tangents({0, 0, 40, 40}, {1, 0, 40, 40}));
    const auto apart = MagnifierGeometry::tangents({0, 0, 40, 40}, {2, 0, 40, 40});
    ASSERT_TRUE(apart);
    EXPECT_NEAR(apart->first.from.y, apart->first.to.y, 1e-12);
    EXPECT_NEAR(apart->second.from.y, apart->second.to.y, 1e-12);
    // With equal radii the tangents are parallel to the line of centres. The first is the one at
    // the bottom here, so the order of the pair matters to this check.
    EXPECT_NEAR(apart->first.from.y, 40, 1e-12);
    EXPECT_NEAR(apart->second.from.y, 0, 1e-12);
    // A small source beside a big lens: each segment touches both circles at right angles.
    const auto outer = MagnifierGeometry::tangents({0, 0, 20, 20}, {100, 0, 60, 60});
    ASSERT_TRUE(outer);
    for (const auto& s : {outer->first, outer->second}) {
        EXPECT_NEAR(std::hypot(s.from.x - 10, s.from.y - 10), 10, 1e-9);
        EXPECT_NEAR(std::hypot(s.to.x - 130, s.to.y - 30), 30, 1e-9);
        const Point along{s.to.x - s.from.x, s.to.y - s.from.y};
        // A tangent is perpendicular to the radius at its touching point, so the dot product is
        // zero. It is taken at the small circle; the large one is checked by distance only.
        EXPECT_NEAR(along.x * (s.from.x - 10) + along.y * (s.from.y - 10), 0, 1e-6);
    }
    // A circle lying wholly within the other has no outer tangents.
    EXPECT_FALSE(MagnifierGeometry::tangents({40, 40, 20, 20}, {0, 0, 100, 100}));
}
