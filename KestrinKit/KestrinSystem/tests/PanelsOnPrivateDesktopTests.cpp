// Panels and toasts seen from outside, as another application and the user see them, on a
// desktop of the test's own: with and without a compositing manager.
#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <xcb/shape.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace brackwen::testing;

namespace {

// The helper program the tests start as a separate process, with its path set at build time. Its
// first argument picks what it does, and it reports by printing lines such as "window ", "press"
// or "gone", which the tests wait for.
const QString probe = QStringLiteral(KESTRIN_PANEL_PROBE_PATH);

// A red window of another application under where the panels appear.
struct Backdrop {
    // Covers x 0 to 1279 and y 300 to 799. Pure red makes it easy to tell from a single pixel
    // whether the backdrop shows through a panel.
    explicit Backdrop(const X11Client& x) : window(x.createWindow(QRect(0, 300, 1280, 500), 0xFF0000)) { }
    xcb_window_t window;
};

// A desktop of the test's own with the red window up.
struct DesktopWithBackdrop {
    explicit DesktopWithBackdrop(bool compositor)
        : desktop({.compositor = compositor}), x(desktop.name()), below(x)
    {
    }
    // Empty once everything is up; otherwise what is not.
    QString failure() const
    {
        // Asked first, so that a desktop that did not start is reported with its own message and
        // not as a missing backdrop.
        if (!desktop.failure().isEmpty())
            return desktop.failure();
        return waitUntil([&] { return x.isViewable(below.window); }) ? QString() : QStringLiteral("no backdrop");
    }

    // The order of these members matters: the client connects to the desktop's name and the
    // backdrop is created through the client. They are destroyed in reverse, so the connection
    // goes before the desktop does.
    PrivateDesktop desktop;
    X11Client x;
    Backdrop below;
};

QString number(int value)
{
    return QString::number(value);
}

// The probe's window once it is on screen; none when it did not come.
std::optional<xcb_window_t> shownWindow(ProbeProcess& process, const X11Client& x)
{
    // The printed id only says that the window exists. Whether it is on screen is asked of the X
    // server in a second wait, since mapping may come later.
    const auto id = process.waitFor("window ");
    if (!id)
        return std::nullopt;
    const xcb_window_t window = windowId(*id);
    if (!waitUntil([&] { return x.isViewable(window); }))
        return std::nullopt;
    return window;
}

} // namespace

// Clicks the middle of a panel and looks at both possible receivers: the backdrop, through this
// client's X events, and the probe, through its output. Exactly one of them must get the press.
TEST(PanelsOnAPrivateDesktop, ClicksFallThroughOnlyPanelsThatAreNotClickable)
{
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    const Backdrop below(x);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(below.window); }));

    for (const bool clickable : {false, true}) {
        // After the mode come x, y, width and height, then the clickable and focusable switches.
        // The panel thus covers x 400 to 699 and y 400 to 599, and the click at (550, 500) hits
        // its middle.
        ProbeProcess panel(desktop, probe,
                           {QStringLiteral("panel"), QStringLiteral("400"), QStringLiteral("400"), QStringLiteral("300"),
                            QStringLiteral("200"), clickable ? QStringLiteral("1") : QStringLiteral("0"),
                            QStringLiteral("0")});
        const auto id = panel.waitFor("window ");
        ASSERT_TRUE(id) << panel.errors().toStdString();
        ASSERT_TRUE(waitUntil([&] { return x.isViewable(windowId(*id)); }));
        // Throws away events from before the click, so that a press found below can only come from
        // this round.
        x.drainEvents();

        ASSERT_EQ(xdotool(desktop, {QStringLiteral("mousemove"), number(550), number(500), QStringLiteral("click"),
                                    QStringLiteral("1")}),
                  0);
        // The time limit follows the expected answer: 3000 ms for a press that should arrive, and
        // only 700 ms where the wait is expected to run out.
        const bool reachedBelow = x.waitForEvent(XCB_BUTTON_PRESS, below.window, clickable ? 700 : 3000);
        EXPECT_EQ(reachedBelow, !clickable) << (clickable ? "a clickable panel takes the click"
                                                          : "the click reaches the window below");
        // The counterpart on the probe's side, again with a short limit when no press is expected.
        EXPECT_EQ(panel.waitFor("press", clickable ? 3000 : 300).has_value(), clickable);
    }
}

TEST(PanelsOnAPrivateDesktop, OnlyAFocusablePanelTakesTheKeyboard)
{
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    const Backdrop below(x);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(below.window); }));

    for (const bool focusable : {false, true}) {
        // (100, 350) is on the backdrop and clear of the panel. Clicking there at the start of
        // each round gives the backdrop the keyboard, so that a later change of focus can be put
        // down to the panel.
        ASSERT_EQ(xdotool(desktop, {QStringLiteral("mousemove"), number(100), number(350), QStringLiteral("click"),
                                    QStringLiteral("1")}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return x.inputFocus() == below.window; })) << "the other application has the keys";

        ProbeProcess panel(desktop, probe,
                           {QStringLiteral("panel"), QStringLiteral("400"), QStringLiteral("400"), QStringLiteral("300"),
                            QStringLiteral("200"), QStringLiteral("1"), focusable ? QStringLiteral("1") : QStringLiteral("0")});
        const auto id = panel.waitFor("window ");
        ASSERT_TRUE(id) << panel.errors().toStdString();
        const xcb_window_t window = windowId(*id);
        ASSERT_TRUE(waitUntil([&] { return x.isViewable(window); }));
        // Read before the panel is clicked, so it tests the effect of appearing alone.
        EXPECT_EQ(x.inputFocus(), below.window) << "appearing takes nothing";

        ASSERT_EQ(xdotool(desktop, {QStringLiteral("mousemove"), number(550), number(500), QStringLiteral("click"),
                                    QStringLiteral("1")}),
                  0);
        ASSERT_TRUE(panel.waitFor("press")) << "the panel takes clicks";
        // The negative case watches for 700 ms and expects no change; a single look right after
        // the click could miss a focus change that comes late.
        if (focusable)
            EXPECT_TRUE(waitUntil([&] { return x.inputFocus() == window; })) << "a click gives it the keyboard";
        else
            EXPECT_FALSE(waitUntil([&] { return x.inputFocus() != below.window; }, 700)) << "the keys stay below";

        x.drainEvents();
        ASSERT_EQ(xdotool(desktop, {QStringLiteral("key"), QStringLiteral("a")}), 0);
        if (focusable) {
            EXPECT_TRUE(panel.waitFor("key", 3000));
        } else {
            EXPECT_TRUE(x.waitForEvent(XCB_KEY_PRESS, below.window, 3000)) << "keys go to the application underneath";
            // Looked up only after the key press has reached the backdrop, when it is known where
            // the key went.
            EXPECT_FALSE(panel.said("key"));
        }
    }
}

TEST(PanelsOnAPrivateDesktop, AToastWithoutACompositorIsShapedOpaqueAndAppearsAtOnce)
{
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    const Backdrop below(x);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(below.window); }));

    // The dbus-run-session command gives the probe a session bus of its own, separate from that of
    // the user running the tests. The longer limit on the wait below leaves time for that bus to
    // start as well.
    ProbeProcess toast(desktop, QStringLiteral("dbus-run-session"), {QStringLiteral("--"), probe, QStringLiteral("toast"), QStringLiteral("Copied"), QStringLiteral("to the clipboard")});
    const auto id = toast.waitFor("window ", 20000);
    ASSERT_TRUE(id) << toast.errors().toStdString();
    ASSERT_FALSE(toast.said("accessibility off")) << "the probe found no accessibility bus";
    const xcb_window_t window = windowId(*id);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(window); }));
    EXPECT_EQ(toast.waitFor("announce "), QByteArray("Copied. to the clipboard")) << "title and detail are read out";
    // A depth of 24 leaves no alpha channel, so the window cannot be translucent by its pixels.
    EXPECT_EQ(x.depth(window), 24);
    // An absent property means that no opacity was ever asked for, not that it has reached its
    // full value.
    EXPECT_EQ(x.cardinal(window, "_NET_WM_WINDOW_OPACITY"), std::nullopt) << "no fading";

    // Shape coordinates are relative to the window. The region is the part of the window that
    // exists on screen, so a missing (0, 0) with a present centre means cut corners.
    const QRegion shape = x.shapeRegion(window, XCB_SHAPE_SK_BOUNDING);
    const QRect bounds = shape.boundingRect();
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "rounded by its shape";
    EXPECT_TRUE(shape.contains(bounds.center()));
    // An empty input shape lets the pointer pass through the whole window while it stays visible.
    EXPECT_TRUE(x.shape(window, XCB_SHAPE_SK_INPUT).isEmpty()) << "clicks pass through";

    const QPoint origin = *x.rootPosition(window);
    EXPECT_EQ(origin.y() + bounds.height(), 800 - 60) << "60 above the bottom of the screen";
    // Halving drops a fraction: a width of 201 gives 100, so the computed middle may be off by one
    // pixel.
    EXPECT_NEAR(origin.x() + bounds.width() / 2, 640, 1) << "centred";
    // Half way along the top edge and 3 pixels down, away from the rounded corners.
    const QPoint inside = origin + QPoint(bounds.width() / 2, 3);
    // Red and green nearly equal means a neutral colour. The bare backdrop gives 255 - 0 = 255 and
    // so counts as not yet painted.
    const auto painted = [&] {
        const QRgb pixel = x.pixel(inside);
        return std::abs(qRed(pixel) - qGreen(pixel)) <= 3;
    };
    // The result is not checked here, because the same condition is tested below on one stored
    // pixel, where a failure prints the actual difference.
    waitUntil(painted);
    const QRgb glass = x.pixel(inside);
    EXPECT_LE(std::abs(qRed(glass) - qGreen(glass)), 3) << "opaque: nothing of the red window shows through";
    EXPECT_EQ(x.pixel(origin + QPoint(0, 0)), qRgb(255, 0, 0)) << "the corner is cut away";

    EXPECT_TRUE(toast.waitFor("gone", 6000)) << "a toast with a detail of 16 characters lives 2.76 s";
    // The server may still hold the probe's unmap unread when its "gone" arrives here.
    EXPECT_TRUE(waitUntil([&] { return !x.isViewable(window); }, 2000)) << "hidden once gone";
    // Counted after "gone", so that a repeat at any time in the toast's life is included; the
    // earlier wait was content with the first.
    EXPECT_EQ(toast.lines().count("announce Copied. to the clipboard"), 1) << "announced once";
}

TEST(PanelsOnAPrivateDesktop, AToastWithACompositorIsTranslucentAndFades)
{
    PrivateDesktop desktop({.compositor = true});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    const Backdrop below(x);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(below.window); }));

    ProbeProcess toast(desktop, QStringLiteral("dbus-run-session"), {QStringLiteral("--"), probe, QStringLiteral("toast"), QStringLiteral("Copied"), QString()});
    const auto id = toast.waitFor("window ", 20000);
    ASSERT_TRUE(id) << toast.errors().toStdString();
    ASSERT_FALSE(toast.said("accessibility off")) << "the probe found no accessibility bus";
    const xcb_window_t window = windowId(*id);
    // A missing property reads as 0xFFFFFFFF, the value for fully opaque, so the end of the fade
    // is recognised whether the property is set to full or removed.
    const auto opacity = [&] { return x.cardinal(window, "_NET_WM_WINDOW_OPACITY").value_or(0xFFFFFFFF); };
    // Read as soon as the id is reported, before waiting for the window to be on screen, as the
    // fade could be over by then.
    EXPECT_LT(opacity(), 0xFFFFFFFFu) << "it fades in";
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(window) && opacity() == 0xFFFFFFFFu; }, 3000));
    EXPECT_EQ(x.depth(window), 32) << "an ARGB window";
    const QList<QRect> shape = x.shape(window, XCB_SHAPE_SK_BOUNDING);
    // A single rectangle is the plain window outline; rounded corners cut by a shape would need
    // several.
    ASSERT_EQ(shape.size(), 1) << "no shape mask: the corners are transparent";

    const QPoint origin = *x.rootPosition(window);
    const QPoint inside = origin + QPoint(shape.first().width() / 2, 3);
    // The compositor blends the glass over the red window once it has painted it.
    waitUntil([&] {
        // Both conditions are needed: the untouched backdrop has a difference of 255 and would
        // pass the first, so pure red is ruled out as not yet painted.
        const QRgb pixel = x.pixel(inside);
        return qRed(pixel) - qGreen(pixel) > 10 && pixel != qRgb(255, 0, 0);
    });
    const QRgb glass = x.pixel(inside);
    EXPECT_GT(qRed(glass) - qGreen(glass), 10) << "the red window shows through the glass";
    // The shape is one rectangle, so this pixel belongs to the toast, and the red can only come
    // from blending.
    EXPECT_EQ(x.pixel(origin + QPoint(0, 0)), qRgb(255, 0, 0)) << "the corner is transparent";

    // The limit has to cover the toast's time at full opacity as well as the start of the fade.
    // Requiring the window to be viewable tells fading from plain hiding.
    EXPECT_TRUE(waitUntil([&] { return x.isViewable(window) && opacity() < 0xFFFFFFFFu; }, 4000)) << "it fades out";
    EXPECT_TRUE(toast.waitFor("gone", 3000));
    EXPECT_EQ(toast.lines().count("announce Copied"), 1) << "a toast without detail announces its title once";
}

// A panel made while a compositor ran has transparent corners, which show black once the
// compositor is gone; one made without has square opaque corners under a compositor unless
// it is shaped. Either way the desktop beneath must show there.
TEST(PanelsOnAPrivateDesktop, ARoundedPanelsCornersShowTheDesktopWhenTheCompositorComesOrGoes)
{
    for (const bool composedAtFirst : {true, false}) {
        SCOPED_TRACE(composedAtFirst ? "the compositor stops" : "a compositor starts");
        DesktopWithBackdrop up(composedAtFirst);
        ASSERT_TRUE(up.failure().isEmpty()) << up.failure().toStdString();
        PrivateDesktop& desktop = up.desktop;
        const X11Client& x = up.x;

        // The last argument, which the other panel tests leave out, asks for rounded corners.
        ProbeProcess panel(desktop, probe,
                           {QStringLiteral("panel"), QStringLiteral("400"), QStringLiteral("400"), QStringLiteral("300"),
                            QStringLiteral("200"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("24")});
        const auto shown = shownWindow(panel, x);
        ASSERT_TRUE(shown) << panel.errors().toStdString();
        const xcb_window_t window = *shown;
        const QPoint origin = *x.rootPosition(window);
        // Red is the backdrop, and blue is what the probe fills its panel with.
        const QRgb red = qRgb(255, 0, 0), blue = qRgb(0x33, 0x66, 0xcc);
        // One pixel in from the top left, where the rounding must leave the desktop visible; the
        // next lambda reads the middle of the 300 by 200 panel.
        const auto corner = [&] { return x.pixel(origin + QPoint(1, 1)); };
        const auto middle = [&] { return x.pixel(origin + QPoint(150, 100)); };
        // Waits for the panel to be painted first; until then a red corner would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return middle() == blue; }));
        EXPECT_EQ(corner(), red) << "before";

        ASSERT_TRUE(composedAtFirst ? desktop.stopCompositor() : desktop.startCompositor());
        // The screen may still show the last picture until the panel is drawn again: the
        // shape decides what is seen there for good.
        EXPECT_TRUE(waitUntil([&] { return !x.shapeRegion(window, XCB_SHAPE_SK_BOUNDING).contains(QPoint(1, 1)); }))
            << "shaped to its outline";
        // Both pixels must be right at the same moment: a red corner alone would also be seen if
        // the panel had vanished.
        EXPECT_TRUE(waitUntil([&] { return corner() == red && middle() == blue; }))
            << "the corner shows " << std::hex << corner() << ", the middle " << middle();
    }
}

// Drawn by a style that paints menus as faint glass over what lies beneath.
TEST(PanelsOnAPrivateDesktop, AMenuIsOpaqueWithoutACompositorAndKeepsItsGlassWithOne)
{
    for (const bool composed : {false, true}) {
        SCOPED_TRACE(composed ? "with a compositor" : "without a compositor");
        DesktopWithBackdrop up(composed);
        ASSERT_TRUE(up.failure().isEmpty()) << up.failure().toStdString();
        const PrivateDesktop& desktop = up.desktop;
        const X11Client& x = up.x;

        ProbeProcess menu(desktop, probe, {QStringLiteral("menu"), QStringLiteral("400"), QStringLiteral("400")});
        const auto shown = shownWindow(menu, x);
        ASSERT_TRUE(shown) << menu.errors().toStdString();
        const xcb_window_t window = *shown;
        const QRect shape = x.shapeRegion(window, XCB_SHAPE_SK_BOUNDING).boundingRect();
        // Makes sure that the sample point, 8 pixels in from the right edge, falls inside the
        // menu.
        ASSERT_GT(shape.width(), 20);
        // Right of the entries' words, where only the background is drawn.
        const QPoint inside = *x.rootPosition(window) + QPoint(shape.width() - 8, shape.height() - 4);
        const auto seen = [&] { return x.pixel(inside); };
        if (composed) {
            // Faint glass leaves most of the red: a pixel of (255, 100, 100) gives 155 and passes,
            // while a neutral grey gives 0.
            EXPECT_TRUE(waitUntil([&] { return qRed(seen()) - qGreen(seen()) > 100; }))
                << "the red window shows through the glass: " << std::hex << seen();
        } else {
            // The limit rules out both wrong pictures: black has a grey value of 0, and the red
            // backdrop has 255 * 11 / 32, about 87.
            EXPECT_TRUE(waitUntil([&] { return qGray(seen()) > 160; }))
                << "an opaque background, not black: " << std::hex << seen();
        }
    }
}

namespace {

// Writes a single 32-bit value in place of any earlier one. The flush matters because xcb only
// queues requests, and other processes could otherwise look before the change is sent.
void setCardinal(const X11Client& x, xcb_window_t window, const char* property, uint32_t value)
{
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom(property), XCB_ATOM_CARDINAL, 32, 1, &value);
    x.flush();
}

// The type is itself an atom, so the property holds one atom and not a number or text.
void setType(const X11Client& x, xcb_window_t window, const char* type)
{
    const xcb_atom_t atom = x.atom(type);
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &atom);
    x.flush();
}

// The index of the screen the probe finds for the front-most window; -1 for none.
std::optional<int> frontmostScreen(const PrivateDesktop& desktop)
{
    QByteArray output;
    // No value means that the probe failed or printed something else, which is kept apart from its
    // valid answer of -1.
    if (desktop.run(probe, {QStringLiteral("frontmost")}, &output) != 0 || !output.startsWith("screen "))
        return std::nullopt;
    // Skips the 7 characters of "screen " and the line end, so "screen 1" gives 1.
    return output.mid(7).trimmed().toInt();
}

} // namespace

// Two screens side by side; the pointer stays on the left one while the application the user
// works in shows its window on the right one.
TEST(PanelsOnAPrivateDesktop, TheFrontmostWindowsScreenIsTheOneItsCentreIsOn)
{
    PrivateDesktop desktop({.size = QSize(2560, 800)});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    // Splits the one 2560 by 800 screen into two monitors of 1280 by 800. Each entry is a name, a
    // geometry with sizes in pixels and millimetres, and an output; the star marks the primary
    // monitor, and "none" stands for no output.
    for (const QStringList& monitor : {QStringList{"*left", "1280/338x800/211+0+0", "screen"},
                                       QStringList{"right", "1280/338x800/211+1280+0", "none"}})
        ASSERT_EQ(desktop.run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor), 0);
    X11Client x(desktop.name());
    // The pointer rests on screen 0 and the user's window will be on screen 1, so the answer shows
    // which of the two was used.
    ASSERT_EQ(xdotool(desktop, {QStringLiteral("mousemove"), number(300), number(400)}), 0);
    // Made-up process ids; all that matters is that they differ.
    constexpr uint32_t app = 4242, other = 4343;

    // Another application's large window on the left, then the application's own on the right.
    const xcb_window_t elsewhere = x.createWindow(QRect(100, 100, 800, 500), 0x00FF00);
    setCardinal(x, elsewhere, "_NET_WM_PID", other);
    // Spans x 1500 to 2099, so its centre near 1800 is right of the border at 1280.
    const xcb_window_t window = x.createWindow(QRect(1500, 200, 600, 400), 0xFF0000);
    setCardinal(x, window, "_NET_WM_PID", app);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(elsewhere) && x.isViewable(window); }));
    const QString id = number(int(window));
    ASSERT_EQ(xdotool(desktop, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}), 0);
    EXPECT_EQ(frontmostScreen(desktop), 1) << "the active window's screen, not the pointer's";

    // In front, but of an application the user does not work in.
    ASSERT_EQ(xdotool(desktop, {QStringLiteral("windowraise"), number(int(elsewhere))}), 0);
    // The last entry is the top-most window; the wait ends once the raise has taken effect.
    ASSERT_TRUE(waitUntil([&] { return x.stacking().value(x.stacking().size() - 1) != window; }));
    QByteArray active;
    // Confirms that the raise did not move the activation, as the next expectation depends on it.
    ASSERT_EQ(xdotool(desktop, {QStringLiteral("getactivewindow")}, &active), 0);
    ASSERT_EQ(active.trimmed(), id.toLatin1());
    EXPECT_EQ(frontmostScreen(desktop), 1) << "another application's window in front counts for nothing";

    // Windows that are no ordinary, visible ones: the screen under the pointer.
    setType(x, window, "_NET_WM_WINDOW_TYPE_MENU");
    EXPECT_EQ(frontmostScreen(desktop), 0) << "a menu";
    setType(x, window, "_NET_WM_WINDOW_TYPE_NORMAL");
    // Being back at 1 shows that the type alone made the difference, and gives the opacity step a
    // window that counts.
    ASSERT_EQ(frontmostScreen(desktop), 1);
    setCardinal(x, window, "_NET_WM_WINDOW_OPACITY", 0);
    EXPECT_EQ(frontmostScreen(desktop), 0) << "a fully transparent window";
}
