#include "Tarnwick/CaptureUI/KeyboardGrab.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarnwick;

// On a busy machine the window may be mapped long after the grab was asked for; it is
// held all the same once the window is on screen.
TEST(KeyboardGrabTest, HoldsAWindowShownLaterThanTheRetryTime)
{
    QWidget widget;
    widget.resize(200, 100);
    KeyboardGrab grab(&widget);
    bool told = false;
    QObject::connect(&grab, &KeyboardGrab::held, [&told] { told = true; });
    QTest::qWait(int(KeyboardGrab::retryTime.count()) * 2);
    EXPECT_FALSE(grab.isHeld()) << "nothing to hold before the window is shown";

    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grab.isHeld(); }, 5000));
    EXPECT_TRUE(told);
}
