/*
 * Checks the three PanelPlacement functions with tables of rectangles and expected positions,
 * without any window. The tables for below() and beside() are written with y upward and converted
 * to global coordinates, where y grows downward; the one for outside() is in global coordinates
 * already. Many rows come in pairs on both sides of a limit, so a changed margin or comparison
 * shows up at once.
 */
#include "Tarnwick/SharedUI/PanelPlacement.h"

#include "Tarnwick/Core/Geometry/CocoaRect.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The cases are written as the placement rules state them: y upward from the bottom of a
// 900-point primary display. They are turned into global coordinates and back here.
const CoordinateSpace space{900};

// A panel's top-left corner in global coordinates as the bottom-left corner the rules give.
CocoaPoint cocoaOrigin(GlobalPoint topLeft, double height)
{
    // The bottom edge in global coordinates is the top plus the height, and the flip turns it into
    // the lower corner. A 40-point panel with its top at 506 ends at 546, which gives 900 - 546 =
    // 354.
    return space.toCocoa(GlobalPoint{topLeft.x, topLeft.y + height});
}

} // namespace

TEST(PanelPlacementTest, BelowKeepsThePanelOnScreen)
{
    const struct {
        CocoaRect rect;
        Size size;
        CocoaRect frame;
        CocoaPoint expected;
        const char* what;
    } cases[] = {
        {{100, 20, 400, 300}, {300, 40}, {0, 0, 1440, 900}, {150, 36}, "no room under the area: inside it, inset up"},
        {{100, 400, 400, 300}, {300, 40}, {0, 0, 1440, 900}, {150, 354}, "gap points under the area"},
        {{100, 54, 400, 300}, {300, 40}, {0, 0, 1440, 900}, {150, 8}, "exactly 8 points above the bottom still fits"},
        {{100, 53.5, 400, 300}, {300, 40}, {0, 0, 1440, 900}, {150, 69.5}, "half a point less does not"},
        {{100, -50, 400, 300}, {300, 40}, {0, 0, 1440, 900}, {150, 16}, "area below the screen: inset from the screen"},
        {{0, 400, 100, 100}, {300, 40}, {0, 0, 1440, 900}, {8, 354}, "near the left edge"},
        {{1400, 400, 40, 100}, {300, 40}, {0, 0, 1440, 900}, {1132, 354}, "near the right edge"},
        {{600, 400, 100, 100}, {1500, 40}, {0, 0, 1440, 900}, {-68, 354}, "wider than the screen: the right margin wins"},
        {{1440, 400, 100, 100}, {300, 40}, {1440, -180, 1920, 1080}, {1448, 354}, "second screen, left edge"},
        {{100, 1000, 400, 100}, {300, 40}, {0, 0, 1440, 900}, {150, 954}, "not limited at the top"},
    };
    for (const auto& c : cases) {
        const GlobalRect rect = space.toGlobal(c.rect);
        // Gap 6, inset 16, and 8 points kept free at the screen's edge. An area starting at y = 54
        // leaves 54 - 6 - 40 = 8, which fits; 53.5 leaves 7.5, so the panel goes inside the area
        // at 53.5 + 16 = 69.5. Sideways it is centred and then limited: a 1500-point panel cannot
        // keep both margins, and the right one gives 1440 - 8 - 1500 = -68.
        const GlobalPoint origin = PanelPlacement::below(rect, c.size, space.toGlobal(c.frame), 6, 16);
        const CocoaPoint result = cocoaOrigin(origin, c.size.height);
        EXPECT_DOUBLE_EQ(result.x, c.expected.x) << c.what;
        EXPECT_DOUBLE_EQ(result.y, c.expected.y) << c.what;
    }
}

TEST(PanelPlacementTest, BesidePrefersTheRightAndStaysInside)
{
    const struct {
        CocoaRect rect;
        double width;
        CocoaRect frame;
        double expected;
        const char* what;
    } cases[] = {
        {{1000, 100, 300, 200}, 196, {0, 0, 1440, 900}, 790, "no room on the right: left of the area"},
        {{100, 100, 300, 200}, 196, {0, 0, 1440, 900}, 414, "right of the area"},
        {{1000, 100, 222, 200}, 196, {0, 0, 1440, 900}, 1236, "ending exactly 8 points inside still fits"},
        {{20, 100, 1400, 200}, 196, {0, 0, 1440, 900}, 8, "no room on either side: the left margin"},
        {{600, 100, 100, 200}, 1500, {0, 0, 1440, 900}, -68, "wider than the screen: the right margin wins"},
        {{1500, 100, 100, 200}, 196, {1440, 0, 1920, 1080}, 1614, "second screen"},
    };
    for (const auto& c : cases) {
        // Only x is decided here. With gap 14, an area ending at 1222 puts the panel at 1236,
        // ending at 1432 = 1440 - 8, which fits. One ending at 1300 would need 1510, so the panel
        // goes left, to 1000 - 14 - 196 = 790.
        EXPECT_DOUBLE_EQ(PanelPlacement::beside(space.toGlobal(c.rect), c.width, space.toGlobal(c.frame), 14),
                         c.expected)
            << c.what;
    }
}

TEST(PanelPlacementTest, OutsideKeepsThePanelOffTheArea)
{
    const GlobalRect screen(0, 0, 1440, 900);
    const Size bar{300, 40};
    const struct {
        GlobalRect rect;
        GlobalRect frame;
        GlobalPoint expected;
        const char* what;
    } cases[] = {
        {{100, 100, 400, 300}, screen, {150, 412}, "gap points under the area"},
        {{100, 440, 400, 400}, screen, {150, 852}, "ending exactly 8 points above the bottom still fits"},
        {{100, 500, 400, 380}, screen, {150, 448}, "no room under it: above"},
        {{100, 0, 400, 900}, screen, {512, 852}, "as tall as the screen: right of it, level with its bottom"},
        {{1000, 0, 440, 900}, screen, {688, 852}, "no room on the right: left of it"},
        {{100, 0, 400, 300}, GlobalRect(0, 0, 1440, 300), {512, 252}, "beside, kept 8 points inside"},
        {{0, 0, 1440, 900}, screen, {570, 844}, "the whole screen: inside, inset up from the bottom"},
        {{0, 0, 1440, 900}, GlobalRect(0, 0, 1440, 860), {570, 804}, "a panel at the bottom: inset from the frame"},
        {{1500, 100, 400, 300}, GlobalRect(1440, -180, 1920, 1080), {1550, 412}, "second screen"},
    };
    for (const auto& c : cases) {
        // The order is under, above, right, left, and inside as the last resort. The area from 500
        // to 880 would put the bar's end at 880 + 12 + 40 = 932, past 892, so it goes above, at
        // 500 - 12 - 40 = 448. Inside the whole screen it is 900 - 16 - 40 = 844.
        const GlobalPoint origin = PanelPlacement::outside(c.rect, bar, c.frame, 12, 16);
        EXPECT_DOUBLE_EQ(origin.x, c.expected.x) << c.what;
        EXPECT_DOUBLE_EQ(origin.y, c.expected.y) << c.what;
    }
}
