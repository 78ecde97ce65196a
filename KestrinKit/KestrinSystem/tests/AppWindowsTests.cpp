/*
 * Tests how AppWindows moves the application between its regular and accessory policies as tracked
 * windows open and close and holds come and go. The state lives in static members, so the fixture
 * puts it back after each test and owns the windows it hands out. Focus and stacking tests need a
 * running X server with a window manager, and set a window from a second X connection against the
 * application's own. Where a result comes later, runUntil waits for it.
 */
#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"
#include "tests/support/X11Client.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

BRACKWEN_TAKES_THE_FOCUS("AppWindowsTest.*");

using namespace kestrin;

namespace {

using brackwen::testing::runUntil;

// The process-wide state is shared by every test: each one starts and ends idle.
class AppWindowsTest : public ::testing::Test {
protected:
    // Also called by a test between its cases. The holds are released first, then the windows
    // untracked, while m_windows still keeps them alive: the fixture destroys them later.
    void TearDown() override
    {
        while (AppWindows::holdCount() > 0)
            AppWindows::release();
        for (const auto& window : m_windows)
            AppWindows::untrack(window.get());
        AppWindows::hidesAppWhenLastCloses = true;
        AppWindows::clock = nullptr;
    }

    // Makes a window that is neither shown nor tracked. The fixture owns it, so clearing m_windows
    // destroys it and leaves the returned pointer dangling.
    QWidget* window()
    {
        auto* made = new QWidget;
        made->resize(200, 150);
        m_windows.emplace_back(made);
        return made;
    }

    // Runs the event loop until the activation has ended, so the policy can be checked right
    // after.
    void makeRegular() { QCoro::waitFor(AppWindows::activate()); }

    // A window that turns its close down while `refuse` is set.
    class StubbornWindow : public QWidget {
    public:
        bool refuse = true;

    protected:
        void closeEvent(QCloseEvent* event) override
        {
            if (refuse)
                event->ignore();
            else
                QWidget::closeEvent(event);
        }
    };

    std::vector<std::unique_ptr<QWidget>> m_windows;
};

// A window of another X client, which takes the focus from the application when mapped.
class ForeignWindow {
public:
    // Uses a connection of its own, so the server and the window manager take the window for
    // another program's. On a failed connection the id stays 0, which isValid() reports.
    ForeignWindow() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 50, 50, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        // Sends the buffered requests; without it the window might not appear, as no later call
        // here waits for a reply.
        xcb_flush(m_connection);
    }
    // Closing the connection also makes the server destroy the window. xcb wants the call for a
    // failed connection too.
    ~ForeignWindow() { xcb_disconnect(m_connection); }

    bool isValid() const { return m_window != 0; }
    xcb_window_t id() const { return m_window; }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

} // namespace

// Runs the four cases of window and hold: the idle one drops to accessory, and one window or one
// hold is enough to stay regular.
TEST_F(AppWindowsTest, ReturnToMenuBarOnlyWhenNothingIsOpenOrHeld)
{
    struct Case {
        const char* name;
        bool trackWindow;
        int holds;
        ActivationPolicy expected;
    };
    const Case cases[] = {
        {"idle", false, 0, ActivationPolicy::accessory},
        {"a tracked window", true, 0, ActivationPolicy::regular},
        {"a hold", false, 1, ActivationPolicy::regular},
        {"both", true, 2, ActivationPolicy::regular},
    };
    for (const Case& c : cases) {
        QWidget* tracked = c.trackWindow ? window() : nullptr;
        if (tracked)
            AppWindows::track(tracked);
        for (int i = 0; i < c.holds; ++i)
            AppWindows::hold();
        makeRegular();
        ASSERT_EQ(AppWindows::activationPolicy(), ActivationPolicy::regular) << c.name;
        AppWindows::returnToMenuBarIfIdle();
        EXPECT_EQ(AppWindows::activationPolicy(), c.expected) << c.name;
        EXPECT_EQ(AppWindows::holdCount(), c.holds) << c.name << ": the hold count is left alone";
        // Clears the holds and the tracking so that the next case starts idle.
        TearDown();
    }
}

TEST_F(AppWindowsTest, DestroyedWindowsNoLongerCountAsOpen)
{
    QWidget* tracked = window();
    AppWindows::track(tracked);
    // Tracked twice, to show that one destruction ends the tracking however often it was asked
    // for.
    AppWindows::track(tracked);
    EXPECT_TRUE(AppWindows::hasOpenWindows());
    m_windows.clear();
    EXPECT_FALSE(AppWindows::hasOpenWindows());
    EXPECT_TRUE(AppWindows::isIdle());
}

TEST_F(AppWindowsTest, ReleaseWithoutHoldChangesNothing)
{
    AppWindows::release();
    EXPECT_EQ(AppWindows::holdCount(), 0);
    AppWindows::hold();
    AppWindows::release();
    // One release too many: a count that fell to -1 here would let the next hold end at 0 and keep
    // nothing.
    AppWindows::release();
    EXPECT_EQ(AppWindows::holdCount(), 0);
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(AppWindowsTest, ActivateBringsTheWindowBackFromAnotherClient)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QWidget* shown = window();
    shown->show();
    shown->activateWindow();
    runUntil([&] { return QApplication::activeWindow() == shown; });
    ASSERT_EQ(QApplication::activeWindow(), shown) << "the window manager did not focus the window";

    ForeignWindow other;
    ASSERT_TRUE(other.isValid());
    runUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; });
    ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive) << "the other client did not take the focus";

    // The window is shown but not tracked, so the application counts as idle and goes to
    // accessory; activate() then has a policy change to make and wait for.
    AppWindows::returnToMenuBarIfIdle();
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(AppWindows::activate(shown));
    EXPECT_GE(timer.elapsed(), 250) << "from the tray: 0.1 s after the policy change, 0.15 s after the request";
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::regular);
    runUntil([&] { return QApplication::activeWindow() == shown; });
    EXPECT_EQ(QApplication::activeWindow(), shown);
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
}

TEST_F(AppWindowsTest, OpenWindowsAreTheTrackedOnesOnScreenInOpeningOrder)
{
    AppWindows::hidesAppWhenLastCloses = false;
    QWidget* first = window();
    QWidget* second = window();
    QWidget* untracked = window();
    QWidget* hidden = window();
    // Tracked in the other order than their addresses might suggest.
    AppWindows::track(second);
    AppWindows::track(hidden);
    AppWindows::track(first);
    for (QWidget* shown : {first, second, untracked})
        shown->show();
    // Tracked as second, hidden, first: the hidden one drops out for not being on screen, the
    // untracked one was shown but does not count.
    EXPECT_EQ(AppWindows::openWindows(), (QList<QWidget*>{second, first}));
    second->close();
    EXPECT_EQ(AppWindows::openWindows(), QList<QWidget*>{first});
}

TEST_F(AppWindowsTest, BringAllToFrontRaisesOurWindowsOverAnotherClients)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    AppWindows::hidesAppWhenLastCloses = false;
    brackwen::testing::X11Client x;
    ASSERT_TRUE(x.isValid());
    QWidget* back = window();
    QWidget* front = window();
    for (QWidget* shown : {back, front}) {
        AppWindows::track(shown);
        shown->show();
    }
    // A window's place from the bottom, or -1 until the window manager lists it.
    const auto level = [&](xcb_window_t id) { return x.stacking().indexOf(id); };
    const xcb_window_t backId = xcb_window_t(back->winId());
    const xcb_window_t frontId = xcb_window_t(front->winId());
    ASSERT_TRUE(runUntil([&] { return level(backId) >= 0 && level(frontId) >= 0; }));

    ForeignWindow other;
    ASSERT_TRUE(other.isValid());
    // The other window must first lie over both of ours, or the order checked at the end could be
    // there without any raising.
    ASSERT_TRUE(runUntil([&] { return level(other.id()) > std::max(level(backId), level(frontId)); }))
        << "the other client's window did not come over ours";

    // The active one of ours comes last, so that it keeps the keyboard: on a shared display
    // that may be either.
    const xcb_window_t topId = QApplication::activeWindow() == back ? backId : frontId;
    const xcb_window_t belowId = topId == backId ? frontId : backId;
    AppWindows::bringAllToFront();
    EXPECT_TRUE(runUntil([&] { return level(belowId) > level(other.id()) && level(topId) > level(belowId); }))
        << "bottom to top, ours at " << level(belowId) << " and " << level(topId) << " (the active one), the other at "
        << level(other.id());
}

TEST_F(AppWindowsTest, WindowDestroyedDuringTheWaitsIsLeftAlone)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QWidget* shown = window();
    shown->show();
    AppWindows::returnToMenuBarIfIdle();
    bool finished = false;
    // The coroutine runs up to its first pause and returns; the continuation then sets the flag
    // once the rest has run.
    auto activation = AppWindows::activate(shown);
    auto waiting = activation.then([&] { finished = true; });
    ASSERT_FALSE(finished) << "the activation waits for the policy change to settle";
    // Destroys the window while the activation that was given its pointer is still suspended.
    m_windows.clear();

    ASSERT_TRUE(runUntil([&] { return finished; })) << "the waits did not end without the window";
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::regular) << "the application still came forward";
}

TEST_F(AppWindowsTest, ShowTracksTheWindowAndItsCloseReturnsToTheTray)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    ManualSleeper clock;
    // With this clock the pauses last until the test wakes them, so the close below falls while
    // they are pending.
    AppWindows::clock = &clock;
    QWidget* shown = window();
    AppWindows::show(shown);
    // The second show must not count the window twice, or the one close below would leave it
    // counted as open.
    AppWindows::show(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(AppWindows::hasOpenWindows());
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::regular);

    shown->close();
    EXPECT_FALSE(AppWindows::hasOpenWindows()) << "one close forgets the window, however often it was shown";
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory);
    // The activations that show() started run to their end without bringing the window back:
    // each pause ends when the clock is woken, and none is left once they have ended.
    ASSERT_TRUE(runUntil([&] {
        // Ending one pause may start the next, so each round wakes what waits and counts again.
        // The clock is local to this test, so no pause may be left when it goes.
        if (clock.waiting() > 0)
            clock.wake();
        return clock.waiting() == 0;
    }));
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(AppWindowsTest, TheLastCloseHidesTheApplicationButNotItsPanels)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QWidget* first = window();
    QWidget* second = window();
    QWidget* untracked = window();
    FloatingPanel panel(QRect(40, 40, 120, 60), WindowLevel::floating, PanelBehaviour{});
    for (QWidget* each : {first, second, untracked})
        each->show();
    panel.orderFront();
    // Two windows are tracked and one is not: the untracked one shows what hiding the application
    // does, the panel what it spares.
    AppWindows::track(first);
    AppWindows::track(second);
    makeRegular();

    first->close();
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::regular) << "one window is still open";
    EXPECT_FALSE(untracked->isMinimized());

    second->close();
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(untracked->isMinimized()) << "the application's other windows are hidden";
    EXPECT_TRUE(panel.isVisible()) << "panels stay on screen";
    EXPECT_FALSE(panel.isMinimized());
}

TEST_F(AppWindowsTest, NothingIsHiddenWhenTheApplicationIsToldNotTo)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    AppWindows::hidesAppWhenLastCloses = false;
    QWidget* tracked = window();
    QWidget* untracked = window();
    tracked->show();
    untracked->show();
    AppWindows::track(tracked);
    // The policy still falls back to accessory; the flag holds back the minimising alone.
    tracked->close();
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(untracked->isMinimized());
}

TEST_F(AppWindowsTest, AHoldOutlastsTheLastWindowAndItsReleaseHides)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QWidget* tracked = window();
    QWidget* untracked = window();
    tracked->show();
    untracked->show();
    AppWindows::track(tracked);
    AppWindows::hold();
    tracked->close();
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::regular) << "the hold keeps the application regular";
    EXPECT_FALSE(untracked->isMinimized());

    // The release brings the count to 0 with no window left, and does what the last close would
    // have done, hiding included.
    AppWindows::release();
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(untracked->isMinimized());
}

TEST_F(AppWindowsTest, OnlyAnAcceptedCloseEndsTracking)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QWidget* hidden = window();
    hidden->show();
    AppWindows::track(hidden);
    hidden->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppWindows::hasOpenWindows()) << "a window put out of sight without closing keeps counting";
    // Leaves the stubborn window as the one thing that counts from here on.
    AppWindows::untrack(hidden);

    auto* stubborn = new StubbornWindow;
    m_windows.emplace_back(stubborn);
    stubborn->show();
    AppWindows::track(stubborn);
    stubborn->close();
    // The close is settled by a queued call.
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppWindows::hasOpenWindows()) << "a refused close leaves the window open";

    stubborn->refuse = false;
    stubborn->close();
    // Checked with no events processed in between: an accepted close of a shown window ends its
    // tracking at once.
    EXPECT_FALSE(AppWindows::hasOpenWindows());

    QWidget* neverShown = window();
    AppWindows::track(neverShown);
    neverShown->close();
    // Without a window on screen the close may be settled later, so this waits for it.
    runUntil([] { return !AppWindows::hasOpenWindows(); }, 1000);
    EXPECT_FALSE(AppWindows::hasOpenWindows()) << "closing a window that was not on screen closes it too";
}

TEST_F(AppWindowsTest, AWindowMadeWhereAClosedOneLayKeepsCounting)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    // The allocator often gives a new window the place of one just gone; here it always does.
    union Place {
        // A union with a QWidget member has no usable constructor or destructor of its own. These
        // empty ones leave the widget's life to construct_at and destroy_at.
        Place() { }
        ~Place() { }
        QWidget window;
    } place;
    QWidget* first = std::construct_at(&place.window);
    first->show();
    AppWindows::track(first);
    first->close();
    // The close may have left a queued call behind, which must not be taken for one about the
    // second window at the same address.
    std::destroy_at(first);

    QWidget* second = std::construct_at(&place.window);
    AppWindows::track(second);
    // Posted after whatever the first window's close left queued.
    bool queuePassed = false;
    QTimer::singleShot(0, [&] { queuePassed = true; });
    ASSERT_TRUE(runUntil([&] { return queuePassed; }));
    EXPECT_TRUE(AppWindows::hasOpenWindows()) << "the first window's close was taken for the second's";
    std::destroy_at(second);
    EXPECT_FALSE(AppWindows::hasOpenWindows());
}

TEST_F(AppWindowsTest, ReturningToTheTrayNeverHides)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QWidget* untracked = window();
    untracked->show();
    makeRegular();
    AppWindows::returnToMenuBarIfIdle();
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory);
    // Unlike a last close, the return leaves the untracked window as it is, though TearDown()
    // leaves hidesAppWhenLastCloses true.
    EXPECT_FALSE(untracked->isMinimized());
}
