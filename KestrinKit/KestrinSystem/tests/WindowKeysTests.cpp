/*
 * Checks the keyboard shortcuts added to windows: Ctrl+W closes, Escape closes only where asked
 * for, and the application's own keys run a callback. Key events are sent straight to a child
 * widget and climb to the window if the child leaves them, which is how the tests tell a control's
 * own use of a key from the window's. The last test instead lets windows be picked up as they
 * become active, so it needs real focus.
 */
#include "KestrinKit/KestrinSystem/WindowKeys.h"

#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

BRACKWEN_TAKES_THE_FOCUS("WindowKeys.FollowsEachOrdinaryWindowAsItBecomesActive");

namespace kestrin {
namespace {

using brackwen::testing::runUntil;

// A control that uses Escape itself, as a field that cancels its own editing does.
class EscapeTakingControl : public QWidget {
public:
    using QWidget::QWidget;
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            ++escapes;
            // Returning without ignore() leaves the event accepted, so it does not travel on to
            // the window.
            return;
        }
        // The base class ignores the key, which lets Qt offer it to the parent.
        QWidget::keyPressEvent(event);
    }
};

// The members depend on their order: both controls are children of window and are deleted by it,
// and keys is declared last so that it goes before the window it was installed on.
struct KeyedWindow {
    QWidget window;
    EscapeTakingControl* taker = new EscapeTakingControl(&window);
    QWidget* plain = new QWidget(&window);
    int settingsAsked = 0;
    // Only Ctrl+comma is handed in; Ctrl+W in the tests comes from WindowKeys itself.
    WindowKeys keys{{{QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { ++settingsAsked; }}}};

    KeyedWindow()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(taker);
        column->addWidget(plain);
        keys.install(window);
    }

    static void send(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        // sendEvent() delivers before it returns, so a test can check the result on the next line.
        QApplication::sendEvent(to, &press);
    }
};

} // namespace

TEST(WindowKeys, AWindowsOwnUseOfAKeyComesFirst)
{
    KeyedWindow f;
    WindowKeys::closeOnEscape(f.window);
    f.window.show();
    KeyedWindow::send(f.taker, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(f.taker->escapes, 1);
    EXPECT_TRUE(f.window.isVisible()) << "the control's Escape is not the window's";
    KeyedWindow::send(f.plain, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(f.window.isVisible()) << "what no control takes closes the window";
}

TEST(WindowKeys, EscapeClosesOnlyAWindowThatAsksForIt)
{
    KeyedWindow f;
    f.window.show();
    KeyedWindow::send(f.plain, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(f.window.isVisible());
    // Shows that the shortcuts were installed, so the ignored Escape above was no accident.
    KeyedWindow::send(f.plain, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(f.window.isVisible());
}

TEST(WindowKeys, AHeldKeyActsOnce)
{
    KeyedWindow f;
    f.window.show();
    KeyedWindow::send(f.plain, Qt::Key_Comma, Qt::ControlModifier);
    // A repeat of the held key; the count must stay at 1.
    KeyedWindow::send(f.plain, Qt::Key_Comma, Qt::ControlModifier, true);
    EXPECT_EQ(f.settingsAsked, 1);
    KeyedWindow::send(f.plain, Qt::Key_W, Qt::ControlModifier, true);
    EXPECT_TRUE(f.window.isVisible()) << "a held Ctrl+W that closed a window leaves the next one";
}

TEST(WindowKeys, FollowsEachOrdinaryWindowAsItBecomesActive)
{
    WindowKeys keys{QList<WindowKeys::AppKey>{}};
    // Called before either window is shown, so that their activation is noticed.
    keys.followActiveWindows();
    QWidget window;
    window.show();
    window.activateWindow();
    // The keys arrive with activation, so the test must not go on before it has happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    // This window is no longer the active one but must have kept its keys.
    KeyedWindow::send(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(runUntil([&] { return !window.isVisible(); }));
    KeyedWindow::send(&panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(panel.isVisible()) << "a frameless overlay keeps its own keys";
}

} // namespace kestrin
