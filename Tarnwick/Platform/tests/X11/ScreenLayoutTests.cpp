/*
 * Checks the conversion between the X server's root window, in pixels across all monitors, and
 * global coordinates, whose origin is the primary monitor's top left corner. Most tests are tables
 * of input and expected output, run through one loop. A monitor's corner is moved by the origin
 * alone, while sizes and distances inside the monitor are divided by its scale. The last two tests
 * cover the static helpers for pixel range and resource text.
 */
#include "Tarnwick/Platform/X11/ScreenLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

// Only the rectangle, the primary flag and the scale matter to the cases; the name is made from
// the id, such as m7.
Monitor monitor(quint32 id, QRect rect, bool primary = false, double scale = 1)
{
    return Monitor{id, QStringLiteral("m%1").arg(id), rect, primary, scale};
}

} // namespace

TEST(ScreenLayoutTest, PrimaryComesFirstAndItsCornerIsTheGlobalOrigin)
{
    struct Case {
        const char* name;
        QList<Monitor> monitors;
        QList<DisplayInfo> displays;
        double primaryHeight;
    };
    // Without a primary the first monitor sets the origin: with corners at x 100 and 900, the
    // second display lands at 900 - 100 = 800. In the HiDPI case the second corner stays at 3840
    // although the first display is only 1920 points wide, so a gap remains between them in global
    // coordinates.
    const Case cases[] = {
        {"one screen", {monitor(7, {0, 0, 1920, 1080}, true)}, {{7, GlobalRect(0, 0, 1920, 1080), 1, 0}}, 1080},
        {"secondary to the right",
         {monitor(1, {0, 0, 1920, 1080}, true), monitor(2, {1920, 0, 1280, 1024})},
         {{1, GlobalRect(0, 0, 1920, 1080), 1, 0}, {2, GlobalRect(1920, 0, 1280, 1024), 1, 0}},
         1080},
        // A secondary left of a primary 900 high, their bottoms aligned: global (-1920, -180).
        {"secondary to the left, primary second in the server's order",
         {monitor(2, {0, 0, 1920, 1080}), monitor(1, {1920, 180, 1440, 900}, true)},
         {{1, GlobalRect(0, 0, 1440, 900), 1, 0}, {2, GlobalRect(-1920, -180, 1920, 1080), 1, 0}},
         900},
        {"no primary: the first one serves",
         {monitor(3, {100, 0, 800, 600}), monitor(4, {900, 0, 800, 600})},
         {{3, GlobalRect(0, 0, 800, 600), 1, 0}, {4, GlobalRect(800, 0, 800, 600), 1, 0}},
         600},
        {"HiDPI: sizes in points, corners kept",
         {monitor(1, {0, 0, 3840, 2160}, true, 2), monitor(2, {3840, 0, 1920, 1080})},
         {{1, GlobalRect(0, 0, 1920, 1080), 2, 0}, {2, GlobalRect(3840, 0, 1920, 1080), 1, 0}},
         1080},
        {"no monitors", {}, {}, 0},
    };
    for (const Case& c : cases) {
        const ScreenLayout layout(c.monitors);
        EXPECT_EQ(layout.displays(), c.displays) << c.name;
        EXPECT_EQ(layout.coordinateSpace().primaryDisplayHeight, c.primaryHeight) << c.name;
        for (const DisplayInfo& display : c.displays) {
            const auto found = layout.monitor(display.id);
            ASSERT_TRUE(found) << c.name;
            // Goes the other way: a display given in points must lead back to its monitor's
            // rectangle in pixels.
            EXPECT_EQ(layout.rootRect(display), found->rootRect) << c.name << ", display " << display.id;
        }
    }
}

TEST(ScreenLayoutTest, PointsMapThroughTheMonitorThatHoldsThem)
{
    const ScreenLayout layout({monitor(2, {0, 0, 1920, 1080}), monitor(1, {1920, 180, 2880, 1800}, true, 2)});
    struct Case {
        QPointF root;
        GlobalPoint global;
    };
    // Each pair is checked in both directions. On the scale 2 monitor, 200 and 100 pixels from the
    // corner become 100 and 50 points; on the other, 1919.5 - 1920 = -0.5 and 1079 - 180 = 899.
    const Case cases[] = {
        {{1920, 180}, {0, 0}},
        {{1920 + 200, 180 + 100}, {100, 50}},
        {{0, 0}, {-1920, -180}},
        {{1919.5, 1079}, {-0.5, 899}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.toGlobal(c.root), c.global) << c.root.x() << ", " << c.root.y();
        EXPECT_EQ(layout.toRoot(c.global), c.root) << c.global.x << ", " << c.global.y;
    }
    EXPECT_EQ(layout.scaleAt({2000, 200}), 2);
    EXPECT_EQ(layout.scaleAt({10, 10}), 1);
    // A window on the HiDPI monitor: its corner and size in points.
    EXPECT_EQ(layout.toGlobal(QRect(1920 + 100, 180 + 40, 800, 600)), GlobalRect(50, 20, 400, 300));
    // Centred on the other monitor, so taken at its scale.
    EXPECT_EQ(layout.toGlobal(QRect(1800, 100, 100, 100)), GlobalRect(-120, -80, 100, 100));
}

TEST(ScreenLayoutTest, RootPixelsStayInTheProtocolsRange)
{
    // Rounds down and not towards zero, so -3.2 becomes -4. X carries coordinates as signed 16-bit
    // numbers, so larger values stop at the ends of that range, and NaN becomes 0.
    EXPECT_EQ(ScreenLayout::rootPixel({10.7, -3.2}), QPoint(10, -4));
    EXPECT_EQ(ScreenLayout::rootPixel({1e12, -1e12}), QPoint(32767, -32768));
    EXPECT_EQ(ScreenLayout::rootPixel({std::nan(""), 5}), QPoint(0, 5));
}

TEST(ScreenLayoutTest, XftDpiGivesTheScale)
{
    // The scale is the dpi divided by 96, so 120 gives 1.25. Zero, a word or a longer key such as
    // Xft.dpix gives no scale at all.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"Xft.dpi:\t192\n", 2.0},
        {"Xcursor.size:\t24\nXft.dpi:\t120\nXft.antialias:\t1\n", 1.25},
        {"Xft.dpi: 96", 1.0},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpix:\t192\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [resources, scale] : cases)
        EXPECT_EQ(ScreenLayout::xftScale(resources), scale) << resources;
}
