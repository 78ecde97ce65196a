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
    const Case cases[] = {
        {"large picture shrinks to 27 %", {3000, 2000}, std::nullopt, screen, CocoaRect(315, 180, 810, 540)},
        {"small picture keeps its size", {400, 300}, std::nullopt, screen, CocoaRect(520, 300, 400, 300)},
        {"width limit binds", {2400, 100}, std::nullopt, screen, CocoaRect(288, 432, 864, 36)},
        {"centred in an offset visible frame", {400, 300}, std::nullopt, CocoaRect(1440, 25, 1000, 800),
         CocoaRect(1740, 275, 400, 300)},
        {"no width: centred without scaling", {0, 2000}, std::nullopt, screen, CocoaRect(720, -550, 0, 2000)},
        {"covers a source of its size exactly", {200, 100}, CocoaRect(10, 20, 200, 100), screen,
         CocoaRect(10, 20, 200, 100)},
        {"shares the source's centre, never scaled", {3000, 50}, CocoaRect(0, 0, 100, 100), screen,
         CocoaRect(-1450, 25, 3000, 50)},
    };
    for (const Case& c : cases) {
        const CocoaRect frame = PinGeometry::frame(c.image, c.source, c.visible);
        EXPECT_TRUE(near(frame, c.expected)) << c.what << ": got " << text(frame);
    }
}

TEST(PinGeometry, ReturningFrameKeepsLeftTopAndWidth)
{
    EXPECT_EQ(PinGeometry::frame(CocoaRect(100, 100, 300, 200), Size{600, 300}), CocoaRect(100, 150, 300, 150));
    EXPECT_EQ(PinGeometry::frame(CocoaRect(100, 100, 300, 200), Size{150, 300}), CocoaRect(100, -300, 300, 600));
    // A picture without width must not divide by zero.
    EXPECT_EQ(PinGeometry::frame(CocoaRect(0, 0, 10, 10), Size{0, 2}), CocoaRect(0, -10, 10, 20));
}
