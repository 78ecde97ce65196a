/*
 * Checks the conversions between global coordinates, whose y grows downward, the window system's,
 * whose y grows upward, and the pixels of a single display. The flip tests build a CoordinateSpace
 * from a height and go both ways through it; the pixel, local and lookup tests call static
 * functions that take displays instead. Two sample displays are shared as constants. The
 * DisplayInfo tests cover the sizes it derives and the agreement of equality with hashing.
 */
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"

#include <QHash>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

namespace {

std::string text(const GlobalRect& r)
{
    return "(" + std::to_string(r.rect.x) + ", " + std::to_string(r.rect.y) + ", " + std::to_string(r.rect.width)
        + ", " + std::to_string(r.rect.height) + ")";
}

const DisplayInfo laptopDisplay{1, GlobalRect(0, 0, 1512, 982), 2, 32};
// The frame ends at x = 0, where the laptop display begins, and has a negative origin on both
// axes, so a forgotten or doubled offset shows in the results.
const DisplayInfo leftOfPrimary{2, GlobalRect(-1920, -200, 1920, 1080), 1, 0};

} // namespace

TEST(CoordinateSpace, FlipsBetweenGlobalAndWindowSystem)
{
    const CoordinateSpace space{1080};
    EXPECT_EQ(space.toCocoa(GlobalPoint{10, 0}), (CocoaPoint{10, 1080}));
    EXPECT_EQ(space.toGlobal(CocoaPoint{10, 1080}), (GlobalPoint{10, 0}));
    // A rectangle's origin moves from its top edge to its bottom edge, so the height counts as
    // well: 1080 - 0 - 50 = 1030.
    EXPECT_EQ(space.toCocoa(GlobalRect(0, 0, 100, 50)), CocoaRect(0, 1030, 100, 50));
    EXPECT_EQ(space.toGlobal(CocoaRect(0, 1030, 100, 50)), GlobalRect(0, 0, 100, 50));
    // A display above the primary one lies at negative global y and above h in the window system.
    EXPECT_EQ(space.toCocoa(GlobalRect(-1920, -900, 1920, 900)), CocoaRect(-1920, 1080, 1920, 900));
}

TEST(CoordinateSpace, FlipIsItsOwnInverse)
{
    const CoordinateSpace space{982};
    const GlobalRect rects[] = {
        GlobalRect(0, 0, 100, 50),
        GlobalRect(-1920, -200, 1920, 1080),
        GlobalRect(12.25, 700.5, 0.5, 400),
        GlobalRect(300, 200, -100, -50),  // comes back standardised
    };
    for (const GlobalRect& r : rects) {
        const GlobalRect back = space.toGlobal(space.toCocoa(r));
        EXPECT_EQ(back, r) << text(r);
        // The comparison above also holds for the negative-sized rectangle, so it cannot show
        // which form came back. The raw fields do: (300, 200, -100, -50) must return with x 200
        // and width 100.
        const Rect s = r.rect.standardized();
        EXPECT_EQ(back.rect.width, s.width) << text(r);
        EXPECT_EQ(back.rect.x, s.x) << text(r);
    }
    const GlobalPoint points[] = {{0, 0}, {-5, 1200.75}, {1511, -3}};
    for (const GlobalPoint p : points)
        EXPECT_EQ(space.toGlobal(space.toCocoa(p)), p) << p.x << "," << p.y;
}

TEST(CoordinateSpace, PixelRectSnapsOutwardWithinEpsilonAndClips)
{
    struct Case {
        const char* what;
        DisplayInfo display;
        GlobalRect rect;
        std::optional<PixelRect> expected;
    };
    const DisplayInfo oddWidth{3, GlobalRect(0, 0, 100.3, 50), 1, 0};   // 100 pixels wide
    const DisplayInfo narrower{4, GlobalRect(0, 0, 100.2, 50), 1, 0};   // 100 pixels wide
    const DisplayInfo fractional{5, GlobalRect(0, 0, 1000, 700), 1.5, 0};
    // In the odd-width row the rectangle is cut at 100.3, which would round outward to 101 but is
    // held to the 100 real pixels, leaving column 99. In the narrower row both edges end at 100,
    // so no column is left. The thin column at 100.4 spans 200.8 to 201.2 in pixels and therefore
    // needs two.
    const Case cases[] = {
        {"edge a hair past a boundary snaps", laptopDisplay, GlobalRect(100.0000001, 10, 50, 20), PixelRect{200, 20, 100, 40}},
        {"left edge a hair before a boundary", laptopDisplay, GlobalRect(99.9999999, 10, 50.0000002, 20), PixelRect{200, 20, 100, 40}},
        {"grows outward to whole pixels", laptopDisplay, GlobalRect(100.25, 10, 50, 20), PixelRect{200, 20, 101, 40}},
        {"thin column inside one pixel", laptopDisplay, GlobalRect(100, 10, 0.2, 20), PixelRect{200, 20, 1, 40}},
        {"thin column across a boundary", laptopDisplay, GlobalRect(100.4, 10, 0.2, 20), PixelRect{200, 20, 2, 40}},
        {"clipped to the frame", laptopDisplay, GlobalRect(1500, 970, 100, 100), PixelRect{3000, 1940, 24, 24}},
        {"negative size is standardised", laptopDisplay, GlobalRect(150, 30, -50, -20), PixelRect{200, 20, 100, 40}},
        {"touches the right edge only", laptopDisplay, GlobalRect(1512, 0, 100, 100), std::nullopt},
        {"touches the top edge only", laptopDisplay, GlobalRect(0, -50, 100, 50), std::nullopt},
        {"beside the display", laptopDisplay, GlobalRect(2000, 0, 10, 10), std::nullopt},
        {"no area", laptopDisplay, GlobalRect(10, 10, 0, 5), std::nullopt},
        {"display left of and above the primary", leftOfPrimary, GlobalRect(-1920, -200, 10, 10), PixelRect{0, 0, 10, 10}},
        {"right edge clamped to the pixel width", oddWidth, GlobalRect(99.5, 0, 0.8, 10), PixelRect{99, 0, 1, 10}},
        {"nothing left after the clamp", narrower, GlobalRect(100.1, 0, 0.1, 10), std::nullopt},
        {"fractional scale", fractional, GlobalRect(999.9, 0, 0.1, 10), PixelRect{1499, 0, 1, 15}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoordinateSpace::pixelRect(c.rect, c.display), c.expected) << c.what << " " << text(c.rect);
}

TEST(CoordinateSpace, LocalAndPixelPositionsOnAnOffsetDisplay)
{
    EXPECT_EQ(CoordinateSpace::pixel({-1920, -200}, leftOfPrimary), QPoint(0, 0));
    EXPECT_EQ(CoordinateSpace::localPoint({-1920, -200}, leftOfPrimary), (Point{0, 1080}));
    // Local y is measured up from the display's bottom edge: global y 780 lies 980 below the top
    // at -200, so 1080 - 980 = 100.
    EXPECT_EQ(CoordinateSpace::localPoint({-20, 780}, leftOfPrimary), (Point{1900, 100}));
    EXPECT_EQ(CoordinateSpace::localRect(GlobalRect(-1900, -190, 100, 50), leftOfPrimary), Rect(20, 1020, 100, 50));

    // Positions round down, below zero too: 201.48 becomes 201, and -0.5 becomes -1 rather than 0.
    EXPECT_EQ(CoordinateSpace::pixel({100.74, 10.26}, laptopDisplay), QPoint(201, 20));
    EXPECT_EQ(CoordinateSpace::pixel({-0.25, 2000}, laptopDisplay), QPoint(-1, 4000)) << "not clamped to the image";
    EXPECT_EQ(CoordinateSpace::pixel({1e300, -1e300}, laptopDisplay),
              QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::min()))
        << "absurd points saturate instead of overflowing";
}

TEST(CoordinateSpace, DisplayAtPointUsesTheHalfOpenFrame)
{
    const QList<DisplayInfo> displays{leftOfPrimary, laptopDisplay};
    EXPECT_EQ(CoordinateSpace::display({-1920, -200}, displays), leftOfPrimary);
    // The point also lies above the laptop display, which starts at y = 0, so no frame takes it.
    EXPECT_EQ(CoordinateSpace::display({0, -200}, displays), std::nullopt) << "right edge of the left display";
    EXPECT_EQ(CoordinateSpace::display({0, 0}, displays), laptopDisplay);
    EXPECT_EQ(CoordinateSpace::display({0, 0}, {}), std::nullopt);
    // Shares the laptop's frame under another id, so the order of the list alone decides.
    const DisplayInfo mirror{9, laptopDisplay.frame, 1, 0};
    EXPECT_EQ(CoordinateSpace::display({5, 5}, {mirror, laptopDisplay}), mirror) << "the first match wins";
}

TEST(DisplayInfo, DerivedSizes)
{
    // The notch height comes off the top: y moves down by 32 and the height drops to 982 - 32 =
    // 950.
    EXPECT_EQ(laptopDisplay.frameBelowNotch(), GlobalRect(0, 32, 1512, 950));
    EXPECT_EQ(laptopDisplay.pixelWidth(), 3024);
    EXPECT_EQ(laptopDisplay.pixelHeight(), 1964);

    struct Case { double width; double scale; int pixels; };
    // Sizes round to the nearest pixel, halves upward: 1366 x 1.25 = 1707.5 gives 1708, while
    // 100.2 x 2 = 200.4 gives 200.
    const Case cases[] = {{100.25, 2, 201}, {100.2, 2, 200}, {1.25, 2, 3}, {1366, 1.25, 1708}, {0, 2, 0}};
    for (const Case& c : cases) {
        const DisplayInfo d{1, GlobalRect(0, 0, c.width, c.width), c.scale, 0};
        EXPECT_EQ(d.pixelWidth(), c.pixels) << c.width << " x " << c.scale;
        EXPECT_EQ(d.pixelHeight(), c.pixels) << c.width << " x " << c.scale;
    }
}

TEST(DisplayInfo, EqualValuesHashAlike)
{
    // -0.0 equals 0 but has a different bit pattern, so a hash over the raw bytes would give equal
    // values different hashes.
    const DisplayInfo a{7, GlobalRect(-0.0, 0, 100, 50), 2, -0.0};
    const DisplayInfo b{7, GlobalRect(0, 0, 100, 50), 2, 0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (DisplayInfo{8, b.frame, 2, 0}));
    EXPECT_NE(a, (DisplayInfo{7, b.frame, 2, 1}));
    EXPECT_EQ(qHash(CoordinateSpace{-0.0}), qHash(CoordinateSpace{0}));
}
