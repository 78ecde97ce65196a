#include "KestrinKit/KestrinSystem/AppWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrin;

namespace {

void runUntil(const std::function<bool()>& done, int limitMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The process-wide state is shared by every test: each one starts and ends idle.
class AppWindowsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        while (AppWindows::holdCount() > 0)
            AppWindows::release();
        for (const auto& window : m_windows)
            AppWindows::untrack(window.get());
    }

    QWidget* window()
    {
        auto* made = new QWidget;
        made->resize(200, 150);
        m_windows.emplace_back(made);
        return made;
    }

    void makeRegular() { QCoro::waitFor(AppWindows::activate()); }

    std::vector<std::unique_ptr<QWidget>> m_windows;
};

// A window of another X client, which takes the focus from the application when mapped.
class ForeignWindow {
public:
    ForeignWindow() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 50, 50, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~ForeignWindow() { xcb_disconnect(m_connection); }

    bool isValid() const { return m_window != 0; }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

} // namespace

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
        TearDown();
    }
}

TEST_F(AppWindowsTest, DestroyedWindowsNoLongerCountAsOpen)
{
    QWidget* tracked = window();
    AppWindows::track(tracked);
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

TEST_F(AppWindowsTest, WindowDestroyedDuringTheWaitsIsLeftAlone)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QWidget* shown = window();
    shown->show();
    QTimer::singleShot(50, [this] { m_windows.clear(); });
    QCoro::waitFor(AppWindows::activate(shown));
    EXPECT_TRUE(m_windows.empty());
}
