#include "Tarnwick/Pin/tests/PinFixture.h"

#include "tests/support/OwnScreen.h"
#include "tests/support/X11Client.h"

#include <QProcess>
#include <QStandardPaths>

#include <xcb/shape.h>

BRACKWEN_MOVES_THE_POINTER("PinTest.ALockedPinLetsClicksThroughToTheWindowBelow");

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A real click through the X server (xdotool's XTest) at a root position.
bool clickAt(QPoint at)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

// A locked pin lets a real click through to the window below it; unlocked, it takes the click.
TEST_F(PinTest, ALockedPinLetsClicksThroughToTheWindowBelow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is not installed";
    brackwen::testing::X11Client outside;
    ASSERT_TRUE(outside.isValid());

    PinWindow* pin = pinned(storedAt(300, 200, 200, 150));
    ASSERT_TRUE(pin);
    const xcb_window_t below = outside.createWindow(QRect(150, 100, 400, 300), 0x3366aa);
    const auto pinWindow = xcb_window_t(pin->panel().winId());
    ASSERT_TRUE(runUntil([&] { return outside.isViewable(below) && outside.isViewable(pinWindow); }));
    // Until the window manager's answer to the first placement comes, Qt may still hold the
    // place inside the manager's frame (0, 0).
    ASSERT_TRUE(runUntil([&] { return pin->panel().geometry().topLeft() == QPoint(200, 150); }))
        << pin->panel().x() << "," << pin->panel().y();
    const QPoint centre = pin->panel().geometry().center();
    spin(200);

    outside.drainEvents();
    pin->setLocked(true);
    spin(100);
    EXPECT_TRUE(outside.shapeRegion(pinWindow, XCB_SHAPE_SK_INPUT).isEmpty());
    ASSERT_TRUE(clickAt(centre));
    EXPECT_TRUE(outside.waitForEvent(XCB_BUTTON_PRESS, below, 3000)) << "the click reached the window below";

    controller.perform(PinCommand::unlockAll());
    spin(100);
    outside.drainEvents();
    EXPECT_FALSE(outside.shapeRegion(pinWindow, XCB_SHAPE_SK_INPUT).isEmpty());
    ASSERT_TRUE(clickAt(centre));
    EXPECT_FALSE(outside.waitForEvent(XCB_BUTTON_PRESS, below, 1000)) << "the pin took the click";
    outside.destroyWindow(below);
}

} // namespace
