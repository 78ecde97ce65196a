/*
 * Shows real panels on an X server and reads back, through X11Client, the properties, shapes and
 * stacking order that the server and window manager hold for them. Requests reach the server and
 * window manager asynchronously, so a panel is first waited for until it is managed, and states
 * that change later are polled with runUntil. The screen lookup tests mostly work on plain
 * rectangles and made-up client records, so they depend on no real layout. Only the last one asks
 * the live display where the pointer is.
 */
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/FrontmostWindows.h"
#include "KestrinKit/KestrinSystem/ScreenLookup.h"
#include "tests/support/X11Client.h"
#include "tests/support/RunUntil.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

#include <xcb/shape.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrin;
using brackwen::testing::X11Client;

namespace {

using brackwen::testing::runUntil;

xcb_window_t windowOf(const QWidget& widget)
{
    // winId() creates the native window if the widget has none yet, so the id can be asked for
    // before the widget is shown.
    return xcb_window_t(widget.winId());
}

// Mapped by the window manager (it rewrites the state once it manages a window).
bool waitUntilManaged(const X11Client& x, const QWidget& panel)
{
    // Both conditions are needed: a window can be viewable before the window manager lists it, and
    // hints read in between may still be rewritten. The id is fetched anew on each poll.
    return runUntil([&] { return x.isViewable(windowOf(panel)) && x.clientList().contains(windowOf(panel)); });
}

} // namespace

TEST(FloatingPanel, WindowManagerHintsFollowTheBehaviour)
{
    X11Client x;
    ASSERT_TRUE(x.isValid()) << "needs an X server: run under scripts/test-desktop";
    struct Case {
        const char* name;
        PanelBehaviour behaviour;
    };
    // Fields not named here keep the defaults of PanelBehaviour. The checks below derive what they
    // expect from the same value, so they follow those defaults.
    const Case cases[] = {
        {"click-through notice", {.focusable = false, .clickable = false, .shadow = true}},
        {"clickable countdown", {.focusable = false, .clickable = true}},
        {"focusable transient bar", {.focusable = true, .clickable = true, .transient = true, .movable = true}},
    };
    for (const Case& c : cases) {
        // Built anew in each pass, so no case inherits the properties of the window before it.
        FloatingPanel panel(QRect(200, 200, 240, 120), WindowLevel::floating, c.behaviour);
        panel.orderFront();
        ASSERT_TRUE(waitUntilManaged(x, panel)) << c.name;
        const xcb_window_t window = windowOf(panel);

        EXPECT_TRUE(x.atoms(window, "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_UTILITY")) << c.name;
        const QList<QByteArray> states = x.atoms(window, "_NET_WM_STATE");
        EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE")) << c.name;
        EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR")) << c.name;
        // Staying out of the pager goes with transient alone, whereas staying out of the taskbar
        // is expected in each case above.
        EXPECT_EQ(states.contains("_NET_WM_STATE_SKIP_PAGER"), c.behaviour.transient) << c.name;
        EXPECT_EQ(x.cardinal(window, "_NET_WM_DESKTOP"), 0xFFFFFFFFu) << c.name << ": on every desktop";
        EXPECT_EQ(x.acceptsInputHint(window), c.behaviour.focusable) << c.name;
        // A window that never had an input shape set reports its full rectangle, so a clickable
        // panel gives a list that is not empty. The click-through notice must give no rectangle at
        // all.
        const QList<QRect> input = x.shape(window, XCB_SHAPE_SK_INPUT);
        EXPECT_EQ(input.isEmpty(), !c.behaviour.clickable) << c.name << ": an empty input shape lets clicks through";
        // A wanted shadow means the property is absent, not set to 1. The notice has shadow = true
        // and must read nullopt; a panel without shadow must read an explicit 0.
        EXPECT_EQ(x.cardinal(window, "_COMPTON_SHADOW"), c.behaviour.shadow ? std::nullopt : std::optional(0u))
            << c.name;
        EXPECT_NE(QApplication::activeWindow(), &panel) << c.name << ": showing a panel activates nothing";
    }
}

TEST(FloatingPanel, SurvivesBeingClosedAndComesBackWithItsHints)
{
    X11Client x;
    ASSERT_TRUE(x.isValid()) << "needs an X server: run under scripts/test-desktop";
    auto owner = std::make_unique<FloatingPanel>(QRect(100, 100, 200, 100), WindowLevel::status, PanelBehaviour{});
    // Turns null if the panel is deleted, so the check after close() can tell a hidden panel from
    // a destroyed one.
    QPointer<FloatingPanel> panel = owner.get();
    panel->orderFront();
    ASSERT_TRUE(waitUntilManaged(x, *panel));
    panel->close();
    // Lets events posted by close() run before the panel is looked at.
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel) << "closing does not destroy the panel";
    EXPECT_FALSE(panel->isVisible());

    // Under EWMH the window manager removes the state and desktop properties when a window is
    // withdrawn, so a second showing has to set them again.
    panel->orderFront();
    ASSERT_TRUE(waitUntilManaged(x, *panel)) << "shown again by its owner";
    EXPECT_TRUE(x.atoms(windowOf(*panel), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"))
        << "the hints are given again each time the panel appears";
    EXPECT_EQ(x.cardinal(windowOf(*panel), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
}

TEST(FloatingPanel, HigherLevelsStayAboveLowerOnes)
{
    X11Client x;
    ASSERT_TRUE(x.isValid()) << "needs an X server: run under scripts/test-desktop";
    // The three overlap and are shown from highest level to lowest. If the latest window simply
    // went on top, the pin would cover the others, which is the reverse of what is expected.
    FloatingPanel countdown(QRect(300, 300, 168, 168), WindowLevel::screenSaver, PanelBehaviour{});
    FloatingPanel notice(QRect(320, 320, 200, 40), WindowLevel::status, PanelBehaviour{});
    FloatingPanel pin(QRect(340, 340, 200, 200), WindowLevel::floating, PanelBehaviour{});
    countdown.orderFront();
    ASSERT_TRUE(waitUntilManaged(x, countdown));
    notice.orderFront();
    ASSERT_TRUE(waitUntilManaged(x, notice));
    pin.orderFront();
    ASSERT_TRUE(waitUntilManaged(x, pin));

    // The list runs from bottom to top, and indexOf gives -1 for a window not in it. Checking the
    // pin against 0 is enough, since the other two must have greater indexes.
    const auto inOrder = [&] {
        const QList<xcb_window_t> stacking = x.stacking();
        const auto at = [&](const QWidget& w) { return stacking.indexOf(windowOf(w)); };
        return at(pin) >= 0 && at(pin) < at(notice) && at(notice) < at(countdown);
    };
    EXPECT_TRUE(runUntil(inOrder)) << "bottom to top: floating, status, screen saver";
}

// Our ordinary windows stack among other programs' windows, below the panels. One that comes
// up while a recording's frame or bar is on screen shows above it, and goes back among the
// other windows once that panel is gone; pins and notices stay above every window.
TEST(FloatingPanel, AWindowOpenedWhileARecordingsPanelIsUpComesAboveIt)
{
    X11Client x;
    ASSERT_TRUE(x.isValid()) << "needs an X server: run under scripts/test-desktop";
    // The notice and the bar share the status level yet expect opposite results, so
    // beneathNewWindows decides here and not the level.
    const struct {
        const char* name;
        WindowLevel level;
        PanelBehaviour behaviour;
        bool windowAbove;
    } cases[] = {
        {"pin", WindowLevel::floating, {.movable = true}, false},
        {"notice", WindowLevel::status, {.clickable = false}, false},
        {"recording frame", WindowLevel::mainMenu, {.transient = true, .beneathNewWindows = true}, true},
        {"bar", WindowLevel::status, {.shadow = true, .beneathNewWindows = true}, true},
    };
    for (const auto& c : cases) {
        FloatingPanel panel(QRect(300, 300, 400, 300), c.level, c.behaviour);
        panel.orderFront();
        ASSERT_TRUE(waitUntilManaged(x, panel)) << c.name;
        // Opened only after the panel is managed, which makes it the newer window, and placed
        // wholly inside the panel's rectangle so that the two compete for the same area.
        QWidget window;
        window.setGeometry(350, 350, 200, 150);
        window.show();
        ASSERT_TRUE(waitUntilManaged(x, window)) << c.name;
        const auto windowIsAbove = [&] {
            const QList<xcb_window_t> stacking = x.stacking();
            return stacking.indexOf(windowOf(window)) > stacking.indexOf(windowOf(panel));
        };
        // A plain QWidget does not ask for this state, so finding it here means the window was
        // lifted into the layer the panels are in.
        const auto inPanelsLayer = [&] {
            return x.atoms(windowOf(window), "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE");
        };
        // Compares with the expected outcome, so the same poll serves both directions: for the pin
        // it ends once the window is below, for the bar once it is above.
        EXPECT_TRUE(runUntil([&] { return windowIsAbove() == c.windowAbove; })) << c.name;
        EXPECT_EQ(inPanelsLayer(), c.windowAbove) << c.name;
        // Lifting lasts only as long as the panel. The pin and notice windows were never lifted,
        // so for them this holds at once.
        panel.orderOut();
        EXPECT_TRUE(runUntil([&] { return !inPanelsLayer(); })) << c.name << ": still above other programs' windows";
    }
}

TEST(FloatingPanel, WithoutACompositorTheOutlineBecomesTheWindowShape)
{
    X11Client x;
    ASSERT_TRUE(x.isValid()) << "needs an X server: run under scripts/test-desktop";
    FloatingPanel panel(QRect(150, 150, 168, 168), WindowLevel::floating, PanelBehaviour{});
    // Fatal, because the shape checks below hold only for a panel that is not translucent.
    ASSERT_FALSE(panel.isTranslucent()) << "the shared test display runs no compositor";
    EXPECT_FALSE(panel.testAttribute(Qt::WA_TranslucentBackground));
    panel.orderFront();
    ASSERT_TRUE(waitUntilManaged(x, panel));
    // A window without a bounding shape reports its whole rectangle, here 168 by 168.
    EXPECT_EQ(x.shape(windowOf(panel), XCB_SHAPE_SK_BOUNDING), QList<QRect>{QRect(0, 0, 168, 168)})
        << "no outline, no shape";

    // 84 is half of 168, so the outline becomes a circle around (84, 84). The corner point (2, 2)
    // lies about 116 from that centre, well outside the radius.
    panel.setCornerRadius(84);
    // Qt sends its requests when it gets round to it.
    ASSERT_TRUE(runUntil([&] { return !x.shapeRegion(windowOf(panel), XCB_SHAPE_SK_BOUNDING).contains(QPoint(2, 2)); }))
        << "a round countdown has no corners";
    const QRegion shape = x.shapeRegion(windowOf(panel), XCB_SHAPE_SK_BOUNDING);
    // The centre and a point 82 above it are inside the radius of 84; (165, 165) is about 115 away
    // and is cut off.
    EXPECT_TRUE(shape.contains(QPoint(84, 84)));
    EXPECT_TRUE(shape.contains(QPoint(84, 2)));
    EXPECT_FALSE(shape.contains(QPoint(165, 165)));

    // The next wait uses (296, 30), which lies beyond the old width of 168, so the old shape
    // cannot satisfy it.
    panel.resize(300, 60);
    panel.setCornerRadius(18);
    ASSERT_TRUE(runUntil([&] { return x.shapeRegion(windowOf(panel), XCB_SHAPE_SK_BOUNDING).contains(QPoint(296, 30)); }))
        << "the shape follows the new size";
    const QRegion resized = x.shapeRegion(windowOf(panel), XCB_SHAPE_SK_BOUNDING);
    EXPECT_TRUE(resized.contains(QPoint(150, 30)));
    // With radius 18 the corner's arc is centred on (18, 18); (1, 1) is about 24 from it and so
    // outside.
    EXPECT_FALSE(resized.contains(QPoint(1, 1)));
}

TEST(ScreenLookup, APointOnASeamBelongsToTheScreenOnItsRight)
{
    // Right and bottom edges are exclusive. x = 1920 already belongs to the second screen, x =
    // 3200 (1920 + 1280) to none, and (2000, 800) falls just below the shorter screen.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 800)};
    struct Case {
        QPoint point;
        std::optional<qsizetype> index;
    };
    const Case cases[] = {
        {{0, 0}, 0},          {{1919, 1079}, 0},    {{1920, 500}, 1},       {{1920, 0}, 1},
        {{3199, 799}, 1},     {{3200, 500}, {}},    {{2000, 800}, {}},      {{-1, 10}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenLookup::indexAt(c.point, screens), c.index) << c.point.x() << "," << c.point.y();
    // With no screens the answer is empty; there is no fallback to a first screen.
    EXPECT_EQ(ScreenLookup::indexAt({10, 10}, {}), std::nullopt);
}

TEST(ScreenLookup, TheFirstWindowLargerThan100DecidesByItsCentre)
{
    // Side by side, the second one lower and shorter.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 200, 1280, 800)};
    struct Case {
        const char* name;
        QList<QRect> windows;  // front to back
        QList<QRect> screens;
        std::optional<qsizetype> index;
    };
    // A window must exceed 100 in both directions: 100 by 900 is passed over. The centre is the
    // corner plus half the size, so x = 1820 with width 200 gives 1920, on the second screen,
    // where QRect::center() would give 1919. In the same way 3100 + 100 = 3200 is off the right
    // edge. Once a large enough window is found the search stops, even if its centre is on no
    // screen.
    const Case cases[] = {
        {"no screens", {QRect(10, 10, 500, 400)}, {}, {}},
        {"no windows", {}, screens, {}},
        {"only windows of 100 or less", {QRect(0, 0, 100, 900), QRect(0, 0, 900, 100), QRect(2000, 300, 50, 50)}, screens, {}},
        {"101 by 101 is large enough", {QRect(2000, 300, 101, 101)}, screens, 1},
        {"a small window in front is passed over", {QRect(10, 10, 90, 90), QRect(2000, 300, 400, 300)}, screens, 1},
        {"the front large window wins", {QRect(2000, 300, 400, 300), QRect(10, 10, 800, 600)}, screens, 1},
        {"the centre decides, not the larger part", {QRect(1000, 300, 1000, 200)}, screens, 0},
        {"a centre on the seam is on the right", {QRect(1820, 300, 200, 200)}, screens, 1},
        {"a centre beside the lower screen's top", {QRect(2000, 0, 200, 200)}, screens, {}},
        {"a centre on a screen's right edge is outside", {QRect(3100, 400, 200, 200)}, screens, {}},
        {"a first window on no screen ends the search", {QRect(2000, 0, 200, 200), QRect(10, 10, 800, 600)}, screens, {}},
        {"left of the primary", {QRect(-500, 10, 300, 300)}, screens, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenLookup::screenIndex(c.windows, c.screens), c.index) << c.name;
}

TEST(ScreenLookup, OnlyTheApplicationsOrdinaryVisibleWindowsCount)
{
    using Client = FrontmostWindows::Client;
    constexpr qint32 app = 4242;
    // Each client gets its own x, which is how the expected rectangles below tell the survivors
    // apart.
    const auto client = [](std::optional<qint32> pid, int x) {
        Client made;
        made.pid = pid;
        made.onScreen = true;
        made.frame = QRect(x, 0, 300, 300);
        return made;
    };
    Client menu = client(app, 100);
    menu.types = {"_NET_WM_WINDOW_TYPE_POPUP_MENU"};
    Client dock = client(app, 200);
    // Having the normal type listed as well does not rescue a dock.
    dock.types = {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL"};
    Client clear = client(app, 300);
    // Only a fully transparent window is dropped; the one at 0.2 further down still counts.
    clear.opacity = 0.0;
    Client hidden = client(app, 400);
    hidden.onScreen = false;
    // Marked as on screen but with no known frame, so there is no rectangle to return.
    Client gone = client(app, 500);
    gone.frame.reset();
    Client dialog = client(app, 600);
    dialog.types = {"_NET_WM_WINDOW_TYPE_DIALOG"};
    Client faint = client(app, 700);
    faint.opacity = 0.2;
    const QList<Client> frontToBack{client(7, 0),  client(std::nullopt, 50), menu, dock, clear, hidden, gone,
                                    dialog,        faint,                     client(app, 800)};
    // The dialog, the faint window and the one with no type at all remain, in their front-to-back
    // order, which the screen search relies on.
    EXPECT_EQ(FrontmostWindows::ofProcess(frontToBack, app),
              (QList<QRect>{QRect(600, 0, 300, 300), QRect(700, 0, 300, 300), QRect(800, 0, 300, 300)}));
    EXPECT_EQ(FrontmostWindows::ofProcess(frontToBack, 7), QList<QRect>{QRect(0, 0, 300, 300)});
}

TEST(ScreenLookup, UnderMouseIsTheScreenHoldingThePointer)
{
    ASSERT_FALSE(QGuiApplication::screens().isEmpty()) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = ScreenLookup::underMouse();
    ASSERT_NE(screen, nullptr);
    // The pointer is read again after the lookup, so this holds only while it stays still between
    // the two.
    EXPECT_TRUE(screen->geometry().contains(QCursor::pos()));
}
