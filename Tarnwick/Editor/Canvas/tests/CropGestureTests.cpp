/*
 * Drives crop gestures without a canvas: a press goes to CropGesture::begin, which settles what
 * the drag will do, and pointer positions then go to update together with the rules for bounds,
 * ratio and snapping. Tables of presses and drags fix the state chosen at the press and the
 * rectangle after the last drag. A gesture keeps state between updates, so the order of the points
 * matters. The later tests use a real session to check how cropRules turns its document, zoom and
 * ratio into those rules, and end with both halves working together.
 */
#include "Tarnwick/Editor/Canvas/CropGesture.h"

#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "tests/support/GeometryPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick {

namespace {

using namespace tarnwick::testing;

// Both rectangles are standardized first, so one with a negative width or height equals the same
// area written the other way. The 0.01 leaves room for rounded table values, such as 177.78 for
// 100 * 16 / 9.
void expectNear(const Rect& actual, const Rect& expected)
{
    const Rect a = actual.standardized();
    const Rect e = expected.standardized();
    EXPECT_NEAR(a.x, e.x, 0.01) << ::testing::PrintToString(a);
    EXPECT_NEAR(a.y, e.y, 0.01) << ::testing::PrintToString(a);
    EXPECT_NEAR(a.width, e.width, 0.01) << ::testing::PrintToString(a);
    EXPECT_NEAR(a.height, e.height, 0.01) << ::testing::PrintToString(a);
}

// A 400 x 300 image whose edges attract; `extra` lines follow them, as marks' edges do.
CropRules rules(std::optional<double> ratio = std::nullopt, bool square = false, double tolerance = 0,
                QList<double> extraX = {}, QList<double> extraY = {})
{
    // The image edges go in front of the extra lines because the order decides ties. A tolerance
    // of 0 keeps snapping out of the cases that do not ask for it.
    return CropRules{Rect(0, 0, 400, 300), square, ratio, QList<double>{0, 400} + extraX,
                     QList<double>{0, 300} + extraY, tolerance};
}

// Spans x 100 to 300 and y 100 to 200. It is already 2:1, so the grip cases with a ratio of 2
// start from a crop that fits their ratio.
const Rect crop{100, 100, 200, 100};

struct PressCase {
    const char* name;
    std::optional<Rect> crop;
    Point press;
    double tolerance;
    CropGesture::State expected;
};

TEST(CropGestureTest, ThePressPicksAGripAMoveOrANewRectangle)
{
    // At this size the top-left grip at (100, 100) and the top grip at (105, 100) are only 5
    // apart, so the press at (104, 100) reaches both.
    const Rect small{100, 100, 10, 10};
    // The reach includes its limit: (100, 209) is exactly 9 from the bottom-left grip at (100,
    // 200) and takes it, while 209.5 misses and, lying below the crop, starts a new rectangle.
    // Grips are tried before inside and outside, so with a reach of 20 the press at (200, 80)
    // takes the top grip from outside the crop.
    const std::vector<PressCase> cases{
        {"no crop", std::nullopt, {150, 150}, 9, CropGesture::New{{150, 150}}},
        {"top-left grip", crop, {105, 104}, 9, CropGesture::Grip{Handle::topLeft, crop}},
        {"top grip", crop, {200, 108}, 9, CropGesture::Grip{Handle::top, crop}},
        {"right grip", crop, {306, 146}, 9, CropGesture::Grip{Handle::right, crop}},
        {"bottom-left grip", crop, {100, 209}, 9, CropGesture::Grip{Handle::bottomLeft, crop}},
        {"left grip", crop, {96, 150}, 9, CropGesture::Grip{Handle::left, crop}},
        {"just beyond reach of a grip, outside", crop, {100, 209.5}, 9, CropGesture::New{{100, 209.5}}},
        {"inside away from grips", crop, {150, 130}, 9, CropGesture::Move{{150, 130}, crop}},
        {"outside", crop, {50, 50}, 9, CropGesture::New{{50, 50}}},
        // Top is nearer, but top-left comes first.
        {"two grips in reach", small, {104, 100}, 9, CropGesture::Grip{Handle::topLeft, small}},
        {"a wider reach when zoomed out", crop, {200, 80}, 20, CropGesture::Grip{Handle::top, crop}},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CropGesture::begin(c.press, c.crop, c.tolerance).state(), c.expected);
    }
}

struct DragCase {
    const char* name;
    std::optional<Rect> crop;
    Point press;
    std::vector<Point> drags;
    CropRules rules;
    Rect expected;
};

// With a ratio, a new rectangle takes the larger size that either side of the drag asks for: 100
// by 10 at 16:9 becomes 100 by 56.25, and 10 by 100 becomes 177.78 by 100. The image then cuts it
// even if the ratio is lost: starting at x 300, that 177.78 shrinks to 100 while the height stays
// 100. Shift overrides the ratio with a square.
TEST(CropGestureTest, DragsGiveTheCropRectangle)
{
    // A side grip with a ratio grows the other dimension evenly about the crop's middle: the right
    // edge at 340 gives width 240 and height 120, centred on y 150, so y starts at 90. Among
    // snapping lines the nearest wins, 205 over 200 for a pointer at 203. At equal distance the
    // earlier line wins: 4 lies midway between 0 and 8 and goes to the image edge at 0.
    const std::vector<DragCase> cases{
        // New rectangles.
        {"free", std::nullopt, {10, 10}, {{110, 60}}, rules(), {10, 10, 100, 50}},
        {"free up and left", std::nullopt, {200, 200}, {{150, 120}}, rules(), {150, 120, 50, 80}},
        {"16:9 wide drag", std::nullopt, {50, 50}, {{150, 60}}, rules(16.0 / 9), {50, 50, 100, 56.25}},
        {"16:9 tall drag", std::nullopt, {50, 50}, {{60, 150}}, rules(16.0 / 9), {50, 50, 177.78, 100}},
        {"16:9 tall drag cut to the image", std::nullopt, {300, 50}, {{310, 150}}, rules(16.0 / 9),
         {300, 50, 100, 100}},
        {"16:9 up and left", std::nullopt, {200, 200}, {{100, 190}}, rules(16.0 / 9), {100, 143.75, 100, 56.25}},
        {"shift squares any ratio", std::nullopt, {50, 50}, {{150, 80}}, rules(16.0 / 9, true), {50, 50, 100, 100}},
        {"a flat drag with a ratio", std::nullopt, {50, 50}, {{150, 50}}, rules(2), {50, 50, 100, 50}},
        {"pointer clamped to the image", std::nullopt, {350, 250}, {{500, 400}}, rules(), {350, 250, 50, 50}},
        {"pointer clamped on the left", std::nullopt, {50, 50}, {{-30, -20}}, rules(), {0, 0, 50, 50}},
        {"each step from the press", std::nullopt, {10, 10}, {{300, 200}, {60, 40}}, rules(), {10, 10, 50, 30}},
        {"snaps to a mark edge", std::nullopt, {10, 10}, {{203, 96}}, rules({}, false, 6, {205}, {100}),
         {10, 10, 195, 90}},
        {"out of snapping reach", std::nullopt, {10, 10}, {{198, 93}}, rules({}, false, 6, {205}, {100}),
         {10, 10, 188, 83}},
        {"the nearer line wins", std::nullopt, {10, 10}, {{203, 50}}, rules({}, false, 6, {200, 205}),
         {10, 10, 195, 40}},
        {"an image edge wins a tie", std::nullopt, {100, 100}, {{4, 296}}, rules({}, false, 6, {8}, {292}),
         {0, 100, 100, 200}},

        // Grips without a ratio: exactly that edge or corner.
        {"top-left", crop, {100, 100}, {{80, 90}}, rules(), {80, 90, 220, 110}},
        {"right", crop, {300, 150}, {{350, 10}}, rules(), {100, 100, 250, 100}},
        {"bottom", crop, {200, 200}, {{0, 250}}, rules(), {100, 100, 200, 150}},
        {"bottom-right snaps", crop, {300, 200}, {{396, 297}}, rules({}, false, 6), {100, 100, 300, 200}},
        {"grip measured from the press crop", crop, {300, 150}, {{380, 150}, {320, 150}}, rules(),
         {100, 100, 220, 100}},
        {"top grip to the picture edge", crop, {200, 100}, {{200, -50}}, rules(), {100, 0, 200, 200}},

        // Grips with a ratio of 2.
        {"ratio right", crop, {300, 150}, {{340, 0}}, rules(2), {100, 90, 240, 120}},
        {"ratio left", crop, {100, 150}, {{60, 150}}, rules(2), {60, 90, 240, 120}},
        {"ratio top", crop, {200, 100}, {{0, 50}}, rules(2), {50, 50, 300, 150}},
        {"ratio bottom", crop, {200, 200}, {{0, 250}}, rules(2), {50, 100, 300, 150}},
        {"ratio bottom-right", crop, {300, 200}, {{400, 220}}, rules(2), {100, 100, 300, 150}},
        {"ratio top-left", crop, {100, 100}, {{60, 80}}, rules(2), {60, 80, 240, 120}},
        {"ratio left past the right edge flips", crop, {100, 150}, {{350, 150}}, rules(2), {300, 137.5, 50, 25}},
        {"ratio right past the left edge stays right", crop, {300, 150}, {{60, 150}}, rules(2),
         {100, 140, 40, 20}},
        {"ratio top past the bottom edge flips", crop, {200, 100}, {{200, 240}}, rules(2), {160, 200, 80, 40}},
        {"ratio right cut to the image", crop, {300, 150}, {{400, 150}}, rules(0.5), {100, 0, 300, 300}},
        {"shift squares a grip", crop, {300, 150}, {{340, 0}}, rules(std::nullopt, true), {100, 30, 240, 240}},

        // Moving.
        {"move", crop, {150, 130}, {{170, 140}}, rules(), {120, 110, 200, 100}},
        {"move step by step", crop, {150, 130}, {{170, 140}, {160, 150}}, rules(), {110, 120, 200, 100}},
        {"move stops at the image edge", crop, {150, 130}, {{500, 130}}, rules(), {200, 100, 200, 100}},
        {"move back from a clamped pointer", crop, {150, 130}, {{500, 130}, {390, 130}}, rules(),
         {190, 100, 200, 100}},
        {"move stops at the top", crop, {150, 130}, {{150, -500}}, rules(), {100, 0, 200, 100}},
        {"move left edge snaps", crop, {150, 130}, {{152, 130}}, rules({}, false, 6, {105}), {105, 100, 200, 100}},
        {"move right edge snaps", crop, {150, 130}, {{147, 130}}, rules({}, false, 6, {302}), {102, 100, 200, 100}},
        {"move left edge before right", crop, {150, 130}, {{150, 130}}, rules({}, false, 6, {96, 304}),
         {96, 100, 200, 100}},
        {"move top and bottom edges snap", crop, {150, 130}, {{150, 136}}, rules({}, false, 6, {}, {210}),
         {100, 110, 200, 100}},
        {"move snap out of the image ignored", crop, {150, 130}, {{248, 130}}, rules({}, false, 6, {203}),
         {198, 100, 200, 100}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One gesture takes all the points of a case, which tells the two ways of measuring apart.
        // New rectangles and grips count from the press. A move counts from the previous step with
        // the pointer clamped: 500 becomes 400 and the crop stops at x 200, then 390 brings it
        // back to 190. Counted from the press, the offset of 240 would still hold it at 200.
        CropGesture gesture = CropGesture::begin(c.press, c.crop, 9);
        Rect result;
        for (Point p : c.drags)
            result = gesture.update(p, c.rules);
        // In the last move case the left edge at 198 finds the line at 203, but following it would
        // put the right edge at 403. That snap is dropped and the right edge, 2 short of 400, is
        // not tried instead, so x stays 198.
        expectNear(result, c.expected);
    }
}

TEST(CropGestureTest, ANewRectangleNeverLeavesTheImage)
{
    const CropRules free = rules();
    const CropRules wide = rules(16.0 / 9);
    // Two of the presses lie outside the image themselves, so the starting corner has to be
    // clamped as well as the dragged one.
    for (Point press : {Point{-50, -50}, Point{10, 290}, Point{390, 10}, Point{450, 350}}) {
        for (Point to : {Point{-100, 400}, Point{500, -20}, Point{200, 150}, Point{399, 1}}) {
            for (const CropRules* r : {&free, &wide}) {
                CropGesture gesture = CropGesture::begin(press, std::nullopt, 9);
                const Rect result = gesture.update(to, *r);
                // These bounds are exact, without the 0.01 of expectNear: a rectangle cut to fit
                // may not overshoot an edge even by rounding.
                EXPECT_GE(result.minX(), 0);
                EXPECT_GE(result.minY(), 0);
                EXPECT_LE(result.maxX(), 400);
                EXPECT_LE(result.maxY(), 300);
            }
        }
    }
}

class CropRulesTest : public ::testing::Test {
protected:
    CropRulesTest()
    {
        AnnotationDocument document(Size{400, 300});
        document.annotations = {rectangleMark({50, 60, 100, 40}), counterMark({300, 200}, 1)};
        f = std::make_unique<SessionFixture>(squarePicture({400, 300}, Qt::white, {}, Qt::white), 2, document);
    }
    EditorSession& s() { return *f->session; }

    // Held by pointer because the session can be built only after the constructor body has put its
    // document together.
    std::unique_ptr<SessionFixture> f;
};

TEST_F(CropRulesTest, TheImageEdgesThenEveryMarksEdgesAttract)
{
    const CropRules r = cropRules(s(), false);
    const Rect a = AnnotationGeometry::bounds(s().document().annotations.at(0));
    const Rect b = AnnotationGeometry::bounds(s().document().annotations.at(1));
    EXPECT_EQ(r.bounds, Rect(0, 0, 400, 300));
    // The order is part of the contract: image edges first, then the marks in document order, so
    // that an image edge wins a tie in CropGesture.
    EXPECT_EQ(r.snapX, (QList<double>{0, 400, a.minX(), a.maxX(), b.minX(), b.maxX()}));
    EXPECT_EQ(r.snapY, (QList<double>{0, 300, a.minY(), a.maxY(), b.minY(), b.maxY()}));
    EXPECT_FALSE(r.square);
    EXPECT_TRUE(cropRules(s(), true).square);
}

TEST_F(CropRulesTest, SnappingReachesSixScreenPointsAtAnyZoom)
{
    // The tolerance is 12 divided by the magnification, as in 12 / 0.5 = 24. A magnification of 0
    // gives 1200, the value for 0.01, so the reach stays finite.
    const std::vector<std::pair<double, double>> cases{{2, 6}, {1, 12}, {0.5, 24}, {0, 1200}};
    for (const auto& [magnification, tolerance] : cases) {
        SCOPED_TRACE(magnification);
        s().setMagnification(magnification);
        EXPECT_DOUBLE_EQ(cropRules(s(), false).tolerance, tolerance);
    }
}

TEST_F(CropRulesTest, TheRatioIsTheSessionsCropRatio)
{
    EXPECT_EQ(cropRules(s(), false).ratio, std::nullopt);
    s().setCropRatio(CropRatio::sixteenNine);
    EXPECT_EQ(cropRules(s(), false).ratio, 16.0 / 9);
    // The original ratio comes from the 400 by 300 picture of the fixture.
    s().setCropRatio(CropRatio::original);
    EXPECT_EQ(cropRules(s(), false).ratio, 400.0 / 300);
}

TEST_F(CropRulesTest, ARectangleDrawnAtTwiceTheZoomSnapsWithinSixPixels)
{
    s().setMagnification(2);
    const Rect mark = AnnotationGeometry::bounds(s().document().annotations.at(0)).standardized();
    CropGesture gesture = CropGesture::begin({10, 10}, std::nullopt, 9);
    // At magnification 2 the tolerance is 6, so 5.5 past the mark's edge snaps back to it. The
    // same gesture then goes to 6.5 and has to let go of the line again.
    const Rect near = gesture.update({mark.maxX() + 5.5, 250}, cropRules(s(), false));
    EXPECT_EQ(near.maxX(), mark.maxX());
    const Rect far = gesture.update({mark.maxX() + 6.5, 250}, cropRules(s(), false));
    EXPECT_EQ(far.maxX(), mark.maxX() + 6.5);
}

} // namespace
} // namespace tarnwick
