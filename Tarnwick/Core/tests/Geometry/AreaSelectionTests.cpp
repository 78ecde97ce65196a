/*
 * Checks the geometry of an area that is dragged out, moved and nudged. A selection holds an
 * anchor, a current corner and an offset from the pointer to that corner; update works from a
 * pointer position, nudge from a step, and rect derives the rectangle from the two corners. The
 * offset ties the calls together: a nudge or a blocked move changes it, and the next update adds
 * it to the pointer. The result therefore depends on the order of calls, and the tests check the
 * state between steps.
 */
#include "Tarnwick/Core/Geometry/AreaSelection.h"

#include <QHash>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

// Large enough that no case using it is clipped, which leaves the shape rules to be tested alone.
const GlobalRect roomy(-1000, -1000, 4000, 4000);
const GlobalRect laptop(0, 0, 1512, 982);

std::string text(const std::optional<GlobalRect>& r)
{
    if (!r)
        return "nothing";
    // std::to_string prints six decimals, so a mismatch smaller than that fails the test although
    // both rectangles read the same.
    return "(" + std::to_string(r->rect.x) + ", " + std::to_string(r->rect.y) + ", " + std::to_string(r->rect.width)
        + ", " + std::to_string(r->rect.height) + ")";
}

// Two empty results match, but an empty and a filled one do not. The tolerance is needed for sides
// such as 200 * 16 / 9, which binary floating point can't hold exactly.
bool near(const std::optional<GlobalRect>& a, const std::optional<GlobalRect>& b)
{
    if (!a || !b)
        return !a && !b;
    const double tolerance = 1e-9;
    return std::abs(a->rect.x - b->rect.x) < tolerance && std::abs(a->rect.y - b->rect.y) < tolerance
        && std::abs(a->rect.width - b->rect.width) < tolerance && std::abs(a->rect.height - b->rect.height) < tolerance;
}

// A new selection has a zero offset, so current lands exactly on to.
AreaSelection dragged(GlobalPoint from, GlobalPoint to)
{
    AreaSelection s(from);
    s.update(to, false, std::nullopt);
    return s;
}

} // namespace

TEST(AreaSelection, RectangleOfTheDrag)
{
    struct Case {
        const char* what;
        GlobalPoint anchor;
        GlobalPoint current;
        bool square;
        bool fromCenter;
        GlobalRect within;
        std::optional<double> ratio;
        std::optional<GlobalRect> expected;
    };
    const double wide = 16.0 / 9.0;
    // A square or ratio only enlarges the drag: at 16:9, 160 × 200 keeps its height and widens to
    // about 355.6, while 320 × 90 keeps its width and grows to 180 high. Growth follows the drag
    // direction, and an axis that hasn't moved grows right or down. From the centre, the anchor
    // stays in the middle, so (500, 500) to (520, 530) gives 40 × 60. Clipping comes last: the
    // centred drag from (10, 10) to (30, 20) would start at x = -10, and cutting that part off
    // leaves a width of 30.
    const Case cases[] = {
        {"free drag", {100, 100}, {250, 180}, false, false, roomy, std::nullopt, GlobalRect(100, 100, 150, 80)},
        {"free drag up and left", {100, 100}, {40, 60}, false, false, roomy, std::nullopt, GlobalRect(40, 60, 60, 40)},
        {"square: short side grows", {0, 0}, {100, 40}, true, false, roomy, std::nullopt, GlobalRect(0, 0, 100, 100)},
        {"square to the left", {0, 0}, {-100, 40}, true, false, roomy, std::nullopt, GlobalRect(-100, 0, 100, 100)},
        {"square from a flat drag", {0, 0}, {30, 0}, true, false, roomy, std::nullopt, GlobalRect(0, 0, 30, 30)},
        {"square from a vertical drag", {0, 0}, {0, -30}, true, false, roomy, std::nullopt, GlobalRect(0, -30, 30, 30)},
        {"16:9, narrow drag widens", {0, 0}, {160, 200}, false, false, roomy, wide, GlobalRect(0, 0, 200 * wide, 200)},
        {"16:9, wide drag heightens", {0, 0}, {320, 90}, false, false, roomy, wide, GlobalRect(0, 0, 320, 180)},
        {"16:9, flat drag", {0, 0}, {160, 0}, false, false, roomy, wide, GlobalRect(0, 0, 160, 90)},
        {"16:9 up and left", {0, 0}, {-160, -200}, false, false, roomy, wide, GlobalRect(-200 * wide, -200, 200 * wide, 200)},
        {"ratio 0 is free", {0, 0}, {160, 200}, false, false, roomy, 0.0, GlobalRect(0, 0, 160, 200)},
        {"negative ratio is free", {0, 0}, {160, 200}, false, false, roomy, -1.0, GlobalRect(0, 0, 160, 200)},
        {"square overrides a ratio", {0, 0}, {100, 40}, true, false, roomy, wide, GlobalRect(0, 0, 100, 100)},
        {"from the centre", {500, 500}, {520, 530}, false, true, roomy, std::nullopt, GlobalRect(480, 470, 40, 60)},
        {"from the centre, dragged up", {500, 500}, {480, 470}, false, true, roomy, std::nullopt, GlobalRect(480, 470, 40, 60)},
        {"square from the centre", {500, 500}, {520, 530}, true, true, roomy, std::nullopt, GlobalRect(470, 470, 60, 60)},
        {"clipped to the bounds", {1400, 10}, {1600, 110}, false, false, laptop, std::nullopt, GlobalRect(1400, 10, 112, 100)},
        {"from the centre, clipped", {10, 10}, {30, 20}, false, true, laptop, std::nullopt, GlobalRect(0, 0, 30, 20)},
        {"not moved yet", {100, 100}, {100, 100}, false, false, roomy, std::nullopt, std::nullopt},
        {"not moved yet, square", {100, 100}, {100, 100}, true, true, roomy, std::nullopt, std::nullopt},
        {"outside the bounds", {1600, 10}, {1700, 110}, false, false, laptop, std::nullopt, std::nullopt},
        {"only touching the bounds", {1512, 10}, {1600, 110}, false, false, laptop, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto rect = dragged(c.anchor, c.current).rect(c.square, c.fromCenter, c.within, c.ratio);
        EXPECT_TRUE(near(rect, c.expected)) << c.what << ": got " << text(rect) << ", want " << text(c.expected);
    }
}

TEST(AreaSelection, FreeDragFollowsThePointer)
{
    AreaSelection s({100, 100});
    EXPECT_EQ(s.offset, (Size{0, 0}));
    s.update({250, 180}, false, laptop);
    EXPECT_EQ(s.anchor, (GlobalPoint{100, 100}));
    EXPECT_EQ(s.current, (GlobalPoint{250, 180}));
    // The distance is the larger of the two axis distances: 150 and 80 give 150 here, and 30 and
    // 45 give 45 below.
    EXPECT_EQ(s.dragDistance(), 150);

    // Moving freely carries both corners along and keeps the offset.
    s.update({300, 200}, true, laptop);
    EXPECT_EQ(s.anchor, (GlobalPoint{150, 120}));
    EXPECT_EQ(s.current, (GlobalPoint{300, 200}));
    EXPECT_EQ(s.offset, (Size{0, 0}));
    EXPECT_EQ(dragged({0, 0}, {-30, 45}).dragDistance(), 45);
}

TEST(AreaSelection, MoveStoppedByTheBoundsTakesUpTheOffsetWithoutDeadZone)
{
    AreaSelection s = dragged({10, 10}, {210, 110});  // 200 × 100 at (10, 10)
    s.update({160, 110}, true, laptop);                 // asks for −50
    EXPECT_EQ(s.anchor, (GlobalPoint{0, 10})) << "the left edge rests on 0";
    EXPECT_EQ(s.current, (GlobalPoint{200, 110}));
    // The left edge had only 10 to go, so current stops at 200 while the pointer is at 160, and
    // the difference of 40 becomes the offset.
    EXPECT_EQ(s.offset, (Size{40, 0}));

    s.update({150, 110}, true, laptop);  // pushing further changes nothing but the offset
    EXPECT_EQ(s.anchor, (GlobalPoint{0, 10}));
    EXPECT_EQ(s.offset, (Size{50, 0}));

    s.update({155, 110}, true, laptop);  // turning back moves at once
    // Pointer 155 plus offset 50 asks for 205, which is 5 beyond the present 200, so both corners
    // move by 5 with no distance to make up first.
    EXPECT_EQ(s.anchor, (GlobalPoint{5, 10}));
    EXPECT_EQ(s.offset, (Size{50, 0}));

    // Resizing afterwards keeps the corner where it is relative to the pointer.
    s.update({160, 120}, false, laptop);
    EXPECT_EQ(s.current, (GlobalPoint{210, 120}));
    EXPECT_EQ(s.anchor, (GlobalPoint{5, 10}));
}

TEST(AreaSelection, MovesStayInsideTheBoundsOnEverySide)
{
    struct Case {
        const char* what;
        GlobalPoint pointer;
        GlobalPoint anchor;
        GlobalPoint current;
    };
    // Selection from (100, 100) to (300, 200); the pointer starts on its current corner.
    const Case cases[] = {
        {"right", {2000, 200}, {1312, 100}, {1512, 200}},
        {"down", {300, 5000}, {100, 882}, {300, 982}},
        {"up and left", {-500, -500}, {0, 0}, {200, 100}},
        {"inside", {310, 190}, {110, 90}, {310, 190}},
    };
    for (const Case& c : cases) {
        AreaSelection s = dragged({100, 100}, {300, 200});
        s.update(c.pointer, true, laptop);
        EXPECT_EQ(s.anchor, c.anchor) << c.what;
        EXPECT_EQ(s.current, c.current) << c.what;
        // However much of the move was cut off, the offset must bridge the pointer and the real
        // corner: for the case right, 1512 - 2000 = -488.
        EXPECT_EQ(s.offset, (Size{c.current.x - c.pointer.x, c.current.y - c.pointer.y})) << c.what;
    }
}

TEST(AreaSelection, SelectionLargerThanTheBoundsEndsFlushWithTheirFarEdges)
{
    AreaSelection s = dragged({0, 0}, {2000, 1200});
    // Moving fits the selection to the bounds even when the pointer stands still. Both edges can't
    // fit, so the far ones win, and 1512 - 2000 = -488 puts the left edge outside.
    s.update({2000, 1200}, true, laptop);  // no step at all
    EXPECT_EQ(s.current, (GlobalPoint{1512, 982}));
    EXPECT_EQ(s.anchor, (GlobalPoint{-488, -218}));

    AreaSelection nudged = dragged({0, 0}, {2000, 100});
    nudged.nudge({-10, 0}, false, laptop);
    EXPECT_EQ(nudged.current.x, 1512);
    // The step asked for was -10, but reaching the far edge took -488, and the offset records the
    // real step.
    EXPECT_EQ(nudged.offset.width, -488);
}

TEST(AreaSelection, Nudges)
{
    AreaSelection s = dragged({10, 10}, {210, 110});
    // The flag reads the other way round from the one in update: here false moves the whole
    // selection and true resizes it.
    s.nudge({-50, 0}, false, laptop);
    EXPECT_EQ(s.anchor, (GlobalPoint{0, 10})) << "moved only by −10";
    EXPECT_EQ(s.current, (GlobalPoint{200, 110}));
    EXPECT_EQ(s.offset, (Size{-10, 0})) << "the offset follows the real move";

    s.nudge({0, 5}, false, std::nullopt);
    EXPECT_EQ(s.anchor, (GlobalPoint{0, 15}));
    EXPECT_EQ(s.offset, (Size{-10, 5}));

    // Resizing ignores the bounds and moves only the corner; the next pointer step keeps it.
    AreaSelection r = dragged({10, 10}, {210, 110});
    r.nudge({5000, -1}, true, laptop);
    EXPECT_EQ(r.anchor, (GlobalPoint{10, 10}));
    EXPECT_EQ(r.current, (GlobalPoint{5210, 109}));
    EXPECT_EQ(r.offset, (Size{5000, -1}));
    // The pointer is where the drag ended, so current becomes 210 + 5000 = 5210. Without the
    // offset the corner would jump back to the pointer.
    r.update({210, 110}, false, laptop);
    EXPECT_EQ(r.current, (GlobalPoint{5210, 109}));
}

TEST(AreaSelection, EqualValuesHashAlike)
{
    // -0.0 equals 0 but has a different bit pattern, so a hash taken from the raw bits would give
    // equal selections different hashes.
    AreaSelection a({-0.0, 0});
    const AreaSelection b({0, 0});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    a.nudge({1, 0}, true, std::nullopt);
    EXPECT_NE(a, b);
    AreaSelection moved({0, 0});
    // Set directly, so both corners stay equal to those of b and only the offset differs.
    moved.offset = {1, 0};
    EXPECT_NE(moved, b) << "the offset takes part in equality";
}
