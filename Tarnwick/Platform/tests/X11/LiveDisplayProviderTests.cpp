/*
 * Checks how LiveDisplayProvider turns the monitors, the Xft.dpi resource and the pointer of an X
 * screen into displays in global coordinates, whose origin is the primary monitor's top-left
 * corner. The fixture runs a private 3840 by 1080 server; setMonitors cuts it with xrandr and
 * remembers the names, and TearDown deletes those monitors again. The tests then compare the
 * provider's answers with values worked out from the root coordinates, and also move the pointer
 * through CursorPosition to check the way back.
 */
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"

#include "PrivateDisplay.h"
#include "ScreenPattern.h"
#include "Tarnwick/Platform/X11/CursorPosition.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <xcb/randr.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

QList<GlobalRect> frames(const QList<DisplayInfo>& displays)
{
    QList<GlobalRect> result;
    for (const DisplayInfo& display : displays)
        result.append(display.frame);
    return result;
}

std::string describe(const QList<GlobalRect>& rects)
{
    QStringList parts;
    for (const GlobalRect& r : rects)
        parts.append(QStringLiteral("(%1, %2, %3, %4)").arg(r.minX()).arg(r.minY()).arg(r.width()).arg(r.height()));
    return parts.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// One wide X screen of our own, cut into monitors with xrandr.
class LiveDisplayProviderDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_display.failure().isEmpty()) << m_display.failure().toStdString(); }

    void setMonitors(const QList<QStringList>& monitors)
    {
        for (const QStringList& monitor : monitors) {
            // A failed assertion leaves only this helper, not the test that called it; monitors
            // made before it are already in m_made and still get deleted.
            ASSERT_EQ(m_display.run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor), 0)
                << monitor.join(' ').toStdString();
            // The star marks the primary monitor for --setmonitor and is not part of the name, so
            // --delmonitor needs the name without it.
            m_made.append(QString(monitor.first()).remove(QLatin1Char('*')));
        }
    }
    void TearDown() override
    {
        // The list is not emptied here, so a test that calls TearDown between its cases has to
        // clear m_made itself, or the same names would be deleted twice.
        for (const QString& name : m_made)
            m_display.run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), name});
    }

    // Looks the output up by asking the server about each one in turn. Returns 0, the X value for
    // none, when no output has that name.
    quint32 outputNamed(const XcbConnection& x, const QByteArray& name)
    {
        const auto resources = x.reply(xcb_randr_get_screen_resources_current_reply,
                                       xcb_randr_get_screen_resources_current(x.get(), x.root()));
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
            const auto info = x.reply(xcb_randr_get_output_info_reply,
                                      xcb_randr_get_output_info(x.get(), outputs[i], resources->config_timestamp));
            // XCB hands out the name without a terminating zero, so its length has to be passed
            // along.
            const QByteArray outputName(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                        xcb_randr_get_output_info_name_length(info.get()));
            if (outputName == name)
                return outputs[i];
        }
        return 0;
    }

    PrivateDisplay m_display{{QSize(3840, 1080), false, {}}};
    QStringList m_made;
};

TEST_F(LiveDisplayProviderDesktop, MonitorsBecomeDisplaysWithThePrimaryAtTheOrigin)
{
    struct Case {
        const char* name;
        QList<QStringList> monitors;
        QList<GlobalRect> frames;
        // A monitor showing the output "screen" is known by that output, one without outputs
        // by its name.
        QList<QByteArray> ids;
        double primaryHeight;
    };
    // Primary first, then the others relative to it. In the last case the primary sits at root
    // (1920, 200), so the left monitor at root (0, 0) becomes (-1920, -200), and the primary's
    // height of 880 is the one the coordinate space uses.
    const Case cases[] = {
        {"the whole screen", {}, {GlobalRect(0, 0, 3840, 1080)}, {"screen"}, 1080},
        {"left primary",
         {{"*left", "1920/508x1080/286+0+0", "screen"}, {"right", "1920/508x1080/286+1920+0", "none"}},
         {GlobalRect(0, 0, 1920, 1080), GlobalRect(1920, 0, 1920, 1080)},
         {"screen", "right"},
         1080},
        {"right primary and lower",
         {{"left", "1920/508x1080/286+0+0", "screen"}, {"*right", "1920/508x880/232+1920+200", "none"}},
         {GlobalRect(0, 0, 1920, 880), GlobalRect(-1920, -200, 1920, 1080)},
         {"right", "screen"},
         880},
    };
    XcbConnection x(m_display.name());
    // One provider serves all cases, so it has to notice that the monitors changed between them.
    const LiveDisplayProvider provider(x);
    const quint32 screenOutput = outputNamed(x, "screen");
    ASSERT_NE(screenOutput, 0u);
    for (const Case& c : cases) {
        setMonitors(c.monitors);
        const QList<DisplayInfo> displays = provider.displays();
        EXPECT_EQ(frames(displays), c.frames) << c.name << ": " << describe(frames(displays));
        EXPECT_EQ(provider.coordinateSpace().primaryDisplayHeight, c.primaryHeight) << c.name;
        EXPECT_EQ(currentCoordinateSpace(x), provider.coordinateSpace()) << c.name;
        QList<quint32> ids;
        for (const DisplayInfo& display : displays) {
            ids.append(display.id);
            EXPECT_EQ(display.scale, 1) << c.name;
            EXPECT_EQ(display.notchHeight, 0) << c.name;
        }
        QList<quint32> expectedIds;
        // A monitor without outputs has no output id to use; its id is the atom of its name
        // instead.
        for (const QByteArray& id : c.ids)
            expectedIds.append(id == "screen" ? screenOutput : x.atom(id.constData()));
        EXPECT_EQ(ids, expectedIds) << c.name;
        EXPECT_EQ(provider.displays(), displays) << c.name << ": ids and frames stay while nothing changes";
        // The next case has to start from the uncut screen, since monitors left over would show up
        // among its displays.
        TearDown();
        m_made.clear();
    }
}

TEST_F(LiveDisplayProviderDesktop, ScaleComesFromXftDpiOutsideQtsDisplay)
{
    XcbConnection x(m_display.name());
    // 192 dpi is twice the usual 96, so the scale is 2 and the 3840 by 1080 pixels become a frame
    // of 1920 by 540 points.
    const QByteArray resources = "Xft.dpi:\t192\n";
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        uint32_t(resources.size()), resources.constData());
    sync(x);
    const QList<DisplayInfo> displays = LiveDisplayProvider(x).displays();
    xcb_delete_property(x.get(), x.root(), XCB_ATOM_RESOURCE_MANAGER);
    sync(x);
    ASSERT_EQ(displays.size(), 1);
    EXPECT_EQ(displays[0].scale, 2);
    EXPECT_EQ(displays[0].frame, GlobalRect(0, 0, 1920, 540));
    EXPECT_EQ(displays[0].pixelWidth(), 3840);
}

TEST_F(LiveDisplayProviderDesktop, PointerInGlobalCoordinatesAndTheDisplayUnderItFirst)
{
    // The right monitor is primary, so it comes first: displays[0] is the right one and
    // displays[1] the left.
    setMonitors({{"left", "1920/508x1080/286+0+0", "screen"}, {"*right", "1920/508x880/232+1920+200", "none"}});
    XcbConnection x(m_display.name());
    const LiveDisplayProvider provider(x);
    const QList<DisplayInfo> displays = provider.displays();
    ASSERT_EQ(displays.size(), 2);

    struct Case {
        QPoint root;
        GlobalPoint global;
        QList<DisplayInfo> cursorFirst;
    };
    // Global is root less the primary's corner (1920, 200): (100, 300) gives (-1820, 100), on the
    // left display, which then moves to the front. (2500, 50) gives (580, -150), above the right
    // monitor, whose top is at root y 200.
    const Case cases[] = {
        {{100, 300}, {-1820, 100}, {displays[1], displays[0]}},
        {{1930, 210}, {10, 10}, {displays[0], displays[1]}},
        // Above the lower monitor: on no display, so the order stays.
        {{2500, 50}, {580, -150}, {displays[0], displays[1]}},
    };
    for (const Case& c : cases) {
        xcb_warp_pointer(x.get(), XCB_WINDOW_NONE, x.root(), 0, 0, 0, 0, int16_t(c.root.x()), int16_t(c.root.y()));
        sync(x);
        EXPECT_EQ(provider.cursorLocation(), c.global) << c.root.x() << ", " << c.root.y();
        EXPECT_EQ(provider.displaysCursorFirst(), c.cursorFirst) << c.root.x() << ", " << c.root.y();

        // Sends the pointer to the primary's corner first, so the next move has to bring it back;
        // otherwise a move that did nothing would pass.
        CursorPosition::move(x, GlobalPoint{0, 0});
        CursorPosition::move(x, c.global);
        EXPECT_EQ(pointerRootPosition(x), c.root) << "moved back to " << c.global.x << ", " << c.global.y;
    }
}
