/*
 * Exercises the on-screen countdown from its model up to its window. The tests of a whole run go
 * through runCountdown(), which starts CountdownWindow::run() with a ManualSleeper as its clock
 * and pumps events until the result arrives; the clock's onSleep hook looks at the panel, clicks
 * it or cancels the token in the middle of the count. The last two tests build a CountdownWindow
 * directly and let real time pass, because they check the panel's shape on the X server and the
 * ring's animation.
 */
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/SharedUI/CountdownModel.h"
#include "Tarnwick/SharedUI/CountdownView.h"
#include "Tarnwick/SharedUI/CountdownWindow.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/X11Client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <xcb/shape.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

DisplayInfo display(double x, double y, double width, double height)
{
    DisplayInfo info;
    info.id = 1;
    info.frame = GlobalRect(x, y, width, height);
    return info;
}

// Finds the panel by its content, a visible FloatingPanel with a CountdownView inside. A non-null
// result therefore means the view can be found, and recordTicks() and the click test rely on that
// when they use it without a check.
kestrin::FloatingPanel* shownCountdown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* panel = qobject_cast<kestrin::FloatingPanel*>(widget);
        if (panel && panel->isVisible() && panel->findChild<CountdownView*>())
            return panel;
    }
    return nullptr;
}

// What the countdown showed at each tick of the clock: the number, or nothing when no
// countdown was on screen.
struct Observed {
    std::vector<std::optional<int>> shown;
};

// Returns true when the countdown ran out and false when it was cancelled. The five-second limit
// keeps a stuck countdown from hanging the test; it then records a failure and also returns false.
bool runCountdown(int seconds, ManualSleeper& clock, CancellationToken token = {})
{
    std::optional<bool> result;
    auto counting = CountdownWindow::run(seconds, display(0, 0, 1280, 800), token, clock);
    counting.then([&](bool finished) { result = finished; });
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(result) << "the countdown did not end";
    return result.value_or(false);
}

// The hook keeps a reference to observed, which must therefore stay alive for as long as the clock
// is asked to sleep.
void recordTicks(ManualSleeper& clock, Observed& observed)
{
    clock.onSleep = [&observed](std::chrono::milliseconds) {
        const kestrin::FloatingPanel* panel = shownCountdown();
        observed.shown.push_back(panel ? std::optional(panel->findChild<CountdownView*>()->model().seconds())
                                       : std::nullopt);
    };
}

} // namespace

TEST(CountdownModel, SignalsOnlyRealChanges)
{
    CountdownModel model;
    QSignalSpy seconds(&model, &CountdownModel::secondsChanged);
    QSignalSpy cancelled(&model, &CountdownModel::cancelledChanged);
    model.setSeconds(3);
    model.setSeconds(3);
    model.setCancelled(false);
    model.setCancelled(true);
    model.setCancelled(true);
    EXPECT_EQ(seconds.count(), 1);
    EXPECT_EQ(cancelled.count(), 1);
}

TEST(CountdownWindow, NoSecondsGoOnAtOnceWithoutAPanel)
{
    // Zero and negative lengths count as finished, not as cancelled, and ask the clock for no
    // sleep at all.
    for (const int seconds : {0, -2}) {
        ManualSleeper clock(ManualSleeper::Mode::immediate);
        Observed observed;
        recordTicks(clock, observed);
        EXPECT_TRUE(runCountdown(seconds, clock)) << seconds;
        EXPECT_TRUE(clock.requested.empty()) << seconds;
        EXPECT_EQ(shownCountdown(), nullptr);
    }
}

TEST(CountdownWindow, ThreeSecondsShowThreeTwoOneTenTicksEach)
{
    ManualSleeper clock(ManualSleeper::Mode::immediate);
    Observed observed;
    recordTicks(clock, observed);
    EXPECT_TRUE(runCountdown(3, clock));

    // Ten ticks of 100 ms for each of the three numbers make 30 sleeps, and a last one of 80 ms
    // comes after the panel has gone: 3.08 s in all.
    std::vector<std::chrono::milliseconds> expectedSleeps(30, 100ms);
    expectedSleeps.push_back(80ms);
    EXPECT_EQ(clock.requested, expectedSleeps);
    std::vector<std::optional<int>> expectedShown;
    for (const int number : {3, 2, 1})
        expectedShown.insert(expectedShown.end(), 10, number);
    expectedShown.push_back(std::nullopt);  // the panel is gone for the last 0.08 s
    EXPECT_EQ(observed.shown, expectedShown);
    EXPECT_EQ(shownCountdown(), nullptr);
}

TEST(CountdownWindow, AClickOnTheDiscCancelsWithinOneTick)
{
    // The panel is 168 pixels wide and its centre is (84, 84). (84, 3) lies 81 from the centre,
    // inside the radius of 84; (3, 3) lies about 115 away, in the corner outside the disc.
    struct Case {
        const char* name;
        QPoint at;
        bool cancels;
    };
    const Case cases[] = {
        {"the middle", {84, 84}, true},
        {"the ring's edge", {84, 3}, true},
        {"outside the disc", {3, 3}, false},
    };
    for (const Case& c : cases) {
        ManualSleeper clock(ManualSleeper::Mode::immediate);
        int ticks = 0;
        clock.onSleep = [&](std::chrono::milliseconds) {
            if (++ticks != 15)
                return;
            kestrin::FloatingPanel* panel = shownCountdown();
            ASSERT_NE(panel, nullptr);
            QTest::mouseClick(panel->findChild<CountdownView*>(), Qt::LeftButton, {}, c.at);
        };
        const bool finished = runCountdown(3, clock);
        EXPECT_EQ(finished, !c.cancels) << c.name;
        if (c.cancels) {
            EXPECT_EQ(clock.requested.size(), 15u) << c.name << ": no tick after the click";
        }
        EXPECT_EQ(shownCountdown(), nullptr) << c.name;
    }
}

TEST(CountdownWindow, CancellingTheTaskEndsItAtTheNextTick)
{
    ManualSleeper clock(ManualSleeper::Mode::immediate);
    CancellationToken token;
    clock.onSleep = [&](std::chrono::milliseconds) {
        // The request is already in the list when the hook runs, so this cancels at the fifth tick
        // and the size stays at 5. The token handed to the countdown is a copy, and cancelling
        // this one has to reach it.
        if (clock.requested.size() == 5)
            token.cancel();
    };
    EXPECT_FALSE(runCountdown(2, clock, token));
    EXPECT_EQ(clock.requested.size(), 5u);
    EXPECT_EQ(shownCountdown(), nullptr);
}

TEST(CountdownWindow, ARoundPanelInTheMiddleOfTheDisplayThatNeverTakesTheKeyboard)
{
    brackwen::testing::X11Client x;
    ASSERT_TRUE(x.isValid()) << "needs an X server: run under scripts/test-desktop";
    CountdownWindow window(display(0, 0, 1000, 700));
    window.start(3);
    kestrin::FloatingPanel& panel = window.panel();
    EXPECT_EQ(panel.geometry(), QRect(500 - 84, 350 - 84, 168, 168));
    EXPECT_EQ(panel.level(), kestrin::WindowLevel::screenSaver);
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowTransparentForInput)) << "it takes the cancelling click";
    ASSERT_FALSE(panel.isTranslucent()) << "the shared test display runs no compositor";

    // The server maps the window in its own time, so the shape is read only once the window is
    // viewable or five seconds have passed.
    QElapsedTimer timer;
    timer.start();
    while (!x.isViewable(xcb_window_t(panel.winId())) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QRegion shape = x.shapeRegion(xcb_window_t(panel.winId()), XCB_SHAPE_SK_BOUNDING);
    EXPECT_TRUE(shape.contains(QPoint(84, 84)));
    EXPECT_FALSE(shape.contains(QPoint(4, 4))) << "round: shaped to its disc";
    EXPECT_FALSE(shape.contains(QPoint(163, 163)));
    window.close();
}

TEST(CountdownWindow, TheRingIsFullWhenShownAndDrainsOverTheCountdown)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    CountdownWindow window(display(0, 0, 800, 600));
    const auto* view = window.panel().findChild<CountdownView*>();
    ASSERT_NE(view, nullptr);
    window.start(1);
    EXPECT_DOUBLE_EQ(view->progress(), 1.0);
    QElapsedTimer timer;
    timer.start();
    // Holds the last progress read within the first 600 ms of a one-second count. It starts at 1,
    // so a ring that does not move fails the check below.
    qreal halfway = 1;
    while (view->progress() > 0 && timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (timer.elapsed() < 600)
            halfway = view->progress();
    }
    EXPECT_LT(halfway, 1.0) << "it drains while the second runs";
    EXPECT_DOUBLE_EQ(view->progress(), 0.0) << "empty when the countdown is over";

    window.start(1);
    EXPECT_DOUBLE_EQ(view->progress(), 1.0) << "a new start fills it again";
    window.close();
}
