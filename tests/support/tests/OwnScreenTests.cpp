#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"
#include "tests/support/X11Client.h"

#include <QGuiApplication>
#include <QRasterWindow>

#include <gtest/gtest.h>

using namespace brackwen::testing;

BRACKWEN_READS_THE_SCREEN("ScreenReaderTest.*");

namespace {

// The shared test desktop runs a tray, another program with a window on the screen.
bool aTrayRuns()
{
    const X11Client x;
    return x.isValid() && x.selectionOwner("_NET_SYSTEM_TRAY_S0") != XCB_WINDOW_NONE;
}

// The windows the window manager has taken, as another program sees them.
QList<xcb_window_t> managedWindows()
{
    const X11Client x;
    return x.isValid() ? x.clientList() : QList<xcb_window_t>{};
}

} // namespace

// A screen of the test's own shows nothing but the test's windows.
TEST(ScreenReaderTest, HasAScreenWhereNoOtherProgramShowsAWindow)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    EXPECT_FALSE(aTrayRuns());
    EXPECT_EQ(managedWindows(), QList<xcb_window_t>{});
    QRasterWindow window;
    window.setGeometry(100, 100, 200, 150);
    window.show();
    EXPECT_TRUE(runUntil([&] { return managedWindows() == QList<xcb_window_t>{xcb_window_t(window.winId())}; }))
        << "the test's own window is shown there";
}

// GoogleTest's filter: patterns separated by ':', those after a '-' left out.
TEST(SelectionTest, OnlyASelectionWithATestThatReadsTheScreenGetsAScreenOfItsOwn)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"ScreenReaderTest.HasAScreenWhereNoOtherProgramShowsAWindow", true},
        {"SelectionTest.OnlyASelectionWithATestThatReadsTheScreenGetsAScreenOfItsOwn", false},
        {"Screen?eader*", true},
        {"SelectionTest.*:ScreenReaderTest.*", true},
        {"*", true},
        {"", true},
        {"*-ScreenReaderTest.*", false},
        {"-Screen*", false},
        {"NoSuchTest.*", false},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(selectionReadsTheScreen(filter), expected) << '"' << filter.constData() << '"';
}
