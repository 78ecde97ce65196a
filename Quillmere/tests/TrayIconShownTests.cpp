// Run on the test desktop, whose tray (trayer) embeds the icons shown here.
#include "Quillmere/TrayIconShown.h"
#include "tests/support/RunUntil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace std::chrono_literals;
using brackwen::testing::runUntil;

namespace {

QIcon square()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// Whether Qt's window of a tray icon is on screen (embedded in the tray) now.
bool iconOnScreen()
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSysWindow") && window->isExposed())
            return true;
    }
    return false;
}

// A fixed number of event loop rounds, for checking that something does not happen again, which
// cannot be waited for.
void turns(int count)
{
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(TrayIconShown, AHiddenIconHoldsNothingBackButTheTurn)
{
    QSystemTrayIcon icon(square());
    QObject context;
    int runs = 0;
    // The limit of one hour cannot run out during the test, so a run here comes from the icon
    // being hidden.
    TrayIconShown::then(icon, 1h, &context, [&] { ++runs; });
    EXPECT_EQ(runs, 0) << "not inside the caller";
    ASSERT_TRUE(runUntil([&] { return runs == 1; }));
    turns(20);
    EXPECT_EQ(runs, 1);
}

TEST(TrayIconShown, RunsOnceTheTrayShowsTheIcon)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test desktop has a tray";
    QSystemTrayIcon icon(square());
    icon.show();
    QObject context;
    int runs = 0;
    bool shownFirst = false;
    TrayIconShown::then(icon, 1h, &context, [&] {
        ++runs;
        shownFirst = iconOnScreen();
    });
    ASSERT_TRUE(runUntil([&] { return runs == 1; }));
    EXPECT_TRUE(shownFirst);
    // A second showing must not run the callback again, so the count is read only once the icon is
    // back on screen.
    icon.hide();
    icon.show();
    ASSERT_TRUE(runUntil(iconOnScreen));
    turns(20);
    EXPECT_EQ(runs, 1);
}

TEST(TrayIconShown, GoneWithItsContext)
{
    QSystemTrayIcon icon(square());
    icon.show();
    int runs = 0;
    {
        // The context dies before the test has turned the event loop, so the callback is still
        // pending when it goes.
        QObject context;
        TrayIconShown::then(icon, 1h, &context, [&] { ++runs; });
    }
    // The icon has to appear first: before that, a count of zero would prove nothing.
    ASSERT_TRUE(runUntil(iconOnScreen));
    turns(20);
    EXPECT_EQ(runs, 0);
}
