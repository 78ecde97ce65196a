/*
 * Checks where a picture's frame is placed, in coordinates whose y grows upward. Given an image
 * size, an optional source and a visible frame, a picture without a source, or larger than the
 * visible frame, is centred there and shrunk if need be; any other is centred on its source and
 * pushed inside the visible frame. A second overload fits a picture of another shape into an
 * existing frame. The tables are compared through near(), the second overload exactly.
 */
#include "Tarnwick/Core/Geometry/PinGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

std::string text(const CocoaRect& r)
{
    return "(" + std::to_string(r.rect.x) + ", " + std::to_string(r.rect.y) + ", " + std::to_string(r.rect.width)
        + ", " + std::to_string(r.rect.height) + ")";
}

// The shrink factor is a quotient of decimals: compare within a billionth of a point.
bool near(const CocoaRect& a, const CocoaRect& b)
{
    const double tolerance = 1e-9;
    // A NaN makes its comparison false, so a frame with an undefined coordinate counts as a
    // mismatch.
    return std::abs(a.rect.x - b.rect.x) < tolerance && std::abs(a.rect.y - b.rect.y) < tolerance
        && std::abs(a.rect.width - b.rect.width) < tolerance && std::abs(a.rect.height - b.rect.height) < tolerance;
}

} // namespace

TEST(PinGeometry, FirstFrame)
{
    struct Case {
        const char* what;
        Size image;
        std::optional<CocoaRect> source;
        CocoaRect visible;
        CocoaRect expected;
    };
    const CocoaRect screen(0, 0, 1440, 900);
    // Shrinking limits each side to 60 % of the visible frame, here 864 x 540, and the smaller
    // factor wins: 864 / 3000 = 0.288 against 540 / 2000 = 0.27 gives 810 x 540. In the last row
    // the picture is as large as the visible frame but not larger, so it keeps its size; centred
    // on its source it would start at (480, 200) and is pushed back to (0, 0).
    const Case cases[] = {
        {"large picture shrinks to 27 %", {3000, 2000}, std::nullopt, screen, CocoaRect(315, 180, 810, 540)},
        {"small picture keeps its size", {400, 300}, std::nullopt, screen, CocoaRect(520, 300, 400, 300)},
        {"width limit binds", {2400, 100}, std::nullopt, screen, CocoaRect(288, 432, 864, 36)},
        {"centred in an offset visible frame", {400, 300}, std::nullopt, CocoaRect(1440, 25, 1000, 800),
         CocoaRect(1740, 275, 400, 300)},
        {"no width: centred without scaling", {0, 2000}, std::nullopt, screen, CocoaRect(720, -550, 0, 2000)},
        {"covers a source of its size exactly", {200, 100}, CocoaRect(10, 20, 200, 100), screen,
         CocoaRect(10, 20, 200, 100)},
        {"wider than the visible frame: centred there and shrunk, though it has a source", {3000, 50},
         CocoaRect(0, 0, 100, 100), screen, CocoaRect(288, 442.8, 864, 14.4)},
        {"larger than the visible frame: centred there and shrunk, though it has a source", {2000, 1200},
         CocoaRect(1240, 800, 200, 100), screen, CocoaRect(288, 190.8, 864, 518.4)},
        {"the visible frame's own size fills it", {1440, 900}, CocoaRect(1000, 500, 400, 300), screen,
         CocoaRect(0, 0, 1440, 900)},
    };
    for (const Case& c : cases) {
        const CocoaRect frame = PinGeometry::frame(c.image, c.source, c.visible);
        EXPECT_TRUE(near(frame, c.expected)) << c.what << ": got " << text(frame);
    }
}

// A picture larger than its source (a window captured with its shadow, 50 points around it
// here) over a source that touches an edge or a corner of the screen is moved in just as far
// as it takes to stay on the screen; y grows upward, so the top edge is maxY.
TEST(PinGeometry, APictureOverItsSourceStaysInsideTheVisibleFrame)
{
    struct Case {
        const char* where;
        Size image;
        CocoaRect source;
        CocoaRect visible;
        CocoaRect expected;
    };
    const CocoaRect screen(0, 0, 1440, 900);
    const Size shadowed{300, 200};
    // The source at the right edge has its centre at x = 1340, so the picture would span 1190 to
    // 1490 and moves left to 1440 - 300 = 1140. The 676-point window picture would span 1282 to
    // 1958 and moves to 1244. In the last row the limits are those of the offset visible frame: y
    // would be -25 and rises to 25, and x stops at 2440 - 300 = 2140.
    const Case cases[] = {
        {"inside, clear of the edges", shadowed, CocoaRect(600, 400, 200, 100), screen, CocoaRect(550, 350, 300, 200)},
        {"at the left edge", shadowed, CocoaRect(0, 400, 200, 100), screen, CocoaRect(0, 350, 300, 200)},
        {"at the right edge", shadowed, CocoaRect(1240, 400, 200, 100), screen, CocoaRect(1140, 350, 300, 200)},
        {"at the top edge", shadowed, CocoaRect(600, 800, 200, 100), screen, CocoaRect(550, 700, 300, 200)},
        {"at the bottom edge", shadowed, CocoaRect(600, 0, 200, 100), screen, CocoaRect(550, 0, 300, 200)},
        {"in the top-left corner", shadowed, CocoaRect(0, 800, 200, 100), screen, CocoaRect(0, 700, 300, 200)},
        {"in the top-right corner", shadowed, CocoaRect(1240, 800, 200, 100), screen, CocoaRect(1140, 700, 300, 200)},
        {"in the bottom-left corner", shadowed, CocoaRect(0, 0, 200, 100), screen, CocoaRect(0, 0, 300, 200)},
        {"in the bottom-right corner", shadowed, CocoaRect(1240, 0, 200, 100), screen, CocoaRect(1140, 0, 300, 200)},
        {"partly beyond the right edge", shadowed, CocoaRect(1400, 400, 200, 100), screen, CocoaRect(1140, 350, 300, 200)},
        {"a window 8 points short of a 1,920 screen's right edge, with its 46-point shadow", {676, 476},
         CocoaRect(1328, 300, 584, 384), CocoaRect(0, 0, 1920, 1080), CocoaRect(1244, 254, 676, 476)},
        {"at the right edge of a screen right of the primary one, below a 25-point panel", shadowed,
         CocoaRect(2240, 25, 200, 100), CocoaRect(1440, 25, 1000, 800), CocoaRect(2140, 25, 300, 200)},
    };
    for (const Case& c : cases) {
        const CocoaRect frame = PinGeometry::frame(c.image, c.source, c.visible);
        EXPECT_TRUE(near(frame, c.expected)) << c.where << ": got " << text(frame);
    }
}

TEST(PinGeometry, ReturningFrameKeepsLeftTopAndWidth)
{
    // The top edge, 100 + 200 = 300, stays put while the height follows the picture's shape: 300 x
    // 300 / 600 = 150, so the origin rises to 150.
    EXPECT_EQ(PinGeometry::frame(CocoaRect(100, 100, 300, 200), Size{600, 300}), CocoaRect(100, 150, 300, 150));
    // A taller picture grows downward from the same top edge. This overload gets no visible frame
    // to stay inside, so y may go negative: 300 - 600 = -300.
    EXPECT_EQ(PinGeometry::frame(CocoaRect(100, 100, 300, 200), Size{150, 300}), CocoaRect(100, -300, 300, 600));
    // A picture without width must not divide by zero.
    EXPECT_EQ(PinGeometry::frame(CocoaRect(0, 0, 10, 10), Size{0, 2}), CocoaRect(0, -10, 10, 20));
}
