/*
 * Runs the whole set-up panel, from keys, clicks and accessibility actions to the answer of
 * choose(). Chooser builds the panel on a fake monitor, starts the waiting coroutine and collects
 * the answer through the event loop. Many tests send their events inside the process with QTest.
 * Those named OnTheDesktop need a real X display, because there the window manager and the X
 * server decide which window has the focus and who gets a key. They type with xdotool or watch
 * through an X client of their own.
 */
#include "Tarnwick/Recording/Setup/RecordingSetupPanel.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Recording/CircleButton.h"
#include "Tarnwick/Recording/Setup/KindSwitch.h"
#include "Tarnwick/Recording/Setup/MicrophoneChip.h"
#include "Tarnwick/Recording/Setup/RecordButton.h"
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"
#include "Tarnwick/Recording/Setup/RecordingSetupView.h"
#include "Tarnwick/Recording/tests/Setup/FakeLevelMonitor.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"
#include "tests/support/X11Client.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

BRACKWEN_TAKES_THE_FOCUS("RecordingSetupPanelTest.*");

using namespace tarnwick;
using brackwen::testing::runUntil;
using tarnwick::testing::MonitorLog;

namespace {

// Fixed whatever display is asked for, so that the panel's place can be computed in the tests.
GlobalRect screen(std::optional<quint32>)
{
    return GlobalRect(0, 0, 1280, 800);
}

// One device beside the default gives the menu four entries: off, a divider, the default and this
// one.
const MicrophoneChoices devices{{{QStringLiteral("usb.mic"), QStringLiteral("USB Microphone")}},
                                QStringLiteral("Built-in Audio"), true};

// Holds a panel with everything around it that has to live as long. The size callback and the
// coroutine keep a pointer to this object, so it must stay where it was built.
struct Chooser {
    explicit Chooser(const RecordingSettings& settings = RecordingSettings(), bool editable = true)
        : panel(std::make_unique<RecordingSetupModel>(Size{400, 300}, editable, settings, devices, log.factory()),
                [this](int width, int height) { sizes.emplace_back(width, height); }, screen)
    {
    }

    // Starts choosing and waits until the panel holds the keys.
    void choose(GlobalRect near = GlobalRect(100, 100, 400, 300))
    {
        bool ready = false;
        panel.setOnReady([&] { ready = true; });
        // The task begins to run as it is created, so onReady has to be set before this.
        choosing.emplace(run(near));
        // A failed ASSERT leaves this function and not the test that called it; such a test goes
        // on and fails at its later checks.
        ASSERT_TRUE(runUntil([&] { return ready; }));
    }
    // False when the wait runs out. Once an answer is there it returns true again on later calls,
    // so a test and the destructor may both use it.
    bool answer() { return runUntil([&] { return answered.has_value(); }); }
    // A member, so that the coroutine keeps what it needs (a lambda's captures would go).
    QCoro::Task<> run(GlobalRect near) { answered = co_await panel.choose(near, std::nullopt, CoordinateSpace{800}); }

    // A done() resumes the waiting choose on the next turn of the loop: it must come before
    // the task (and its frame) go.
    ~Chooser()
    {
        // Waits just for a choice that was started and has ended. With one still open no answer is
        // on its way, and waiting would use up the whole limit.
        if (choosing && !panel.isChoosing())
            answer();
    }

    // The panel is built with the log's factory and a callback that fills sizes. Both are declared
    // before it, so they are built first and destroyed after it.
    MonitorLog log;
    std::vector<std::pair<int, int>> sizes;
    RecordingSetupPanel panel;
    std::optional<QCoro::Task<>> choosing;
    std::optional<RecordingChoice> answered;
};

// Drives the test display's pointer and keyboard; xdotool's exit code.
int setupPanelXdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// Clicks the middle of the widget until it has the keys, as a user would click again.
bool clickIntoForKeys(QWidget& widget)
{
    // A window that has not been placed yet can map its corner to (0, 0), and a click worked out
    // from that would miss. For the same reason a widget really standing at (0, 0) would not pass.
    if (!runUntil([&] { return widget.isVisible() && widget.mapToGlobal(QPoint()) != QPoint(); }))
        return false;
    // Worked out once, so the widget must not move between the clicks.
    const QPoint middle = widget.mapToGlobal(widget.rect().center());
    // One wait inside another: each round clicks and gives the focus a limit of 500 to arrive, and
    // the outer wait repeats the round until its own limit.
    return runUntil([&] {
        setupPanelXdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
        return runUntil([&] { return QApplication::focusWidget() == &widget; }, 500);
    });
}

// While it lives, the set-up panel's activation runs to its end at once: it cannot take the
// focus back from a window the test clicks into afterwards.
class ImmediateActivation {
public:
    // The clock is a static pointer to this object's member, so the destructor has to clear it
    // before the member goes. It is set to null and not to what stood there before, so two of
    // these must not overlap.
    ImmediateActivation() { kestrin::AppWindows::clock = &m_clock; }
    ~ImmediateActivation() { kestrin::AppWindows::clock = nullptr; }
    // A copy's destructor would clear the clock while the first object is still in use.
    ImmediateActivation(const ImmediateActivation&) = delete;
    ImmediateActivation& operator=(const ImmediateActivation&) = delete;

private:
    ManualSleeper m_clock{ManualSleeper::Mode::immediate};
};

// The keys pressed in a widget, in order, modifiers left out.
class KeysSeen : public QObject {
public:
    explicit KeysSeen(QWidget& widget) { widget.installEventFilter(this); }
    QList<int> keys;

protected:
    // A chord presses its modifier first: alt+Return comes as Alt and then Return, and just the
    // Return is kept.
    static inline const QList<int> modifiers{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta};

    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && !modifiers.contains(key->key()))
            keys.append(key->key());
        // The key goes on to the widget, so a test can check both the keys seen and the text they
        // produced.
        return false;
    }
};

} // namespace

TEST(RecordingSetupPanelTest, KeysAndTheRecordButtonAnswerAndDoneStopsTheLevel)
{
    // Return, Enter and the record button follow the GIF switch; Alt+Return gives a GIF although
    // the switch is on video; Escape cancels even with GIF chosen.
    const struct {
        const char* name;
        bool switchOnGIF;
        std::optional<Qt::Key> key;
        Qt::KeyboardModifiers modifiers;
        RecordingChoice choice;
    } cases[] = {
        {"Return", false, Qt::Key_Return, {}, RecordingChoice::video},
        {"Return with GIF chosen", true, Qt::Key_Return, {}, RecordingChoice::gif},
        {"keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, RecordingChoice::video},
        {"Alt+Return", false, Qt::Key_Return, Qt::AltModifier, RecordingChoice::gif},
        {"Escape", true, Qt::Key_Escape, {}, RecordingChoice::cancelled},
        {"record button", false, std::nullopt, {}, RecordingChoice::video},
        {"record button with GIF chosen", true, std::nullopt, {}, RecordingChoice::gif},
    };
    for (const auto& c : cases) {
        RecordingSettings settings;
        settings.recordsMicrophone = true;
        Chooser setup(settings);
        // Set before the panel comes up, as if the switch already stood there from the stored
        // settings.
        setup.panel.model().setMakesGIF(c.switchOnGIF);
        setup.choose();
        ASSERT_TRUE(setup.panel.panel().isVisible()) << c.name;
        // value(0) gives an empty string if nothing was logged, so a missing listen fails the
        // check instead of stopping the program.
        EXPECT_EQ(setup.log.calls.value(0), QStringLiteral("listen <default>")) << c.name;
        setup.log.send(0.3f);
        EXPECT_FLOAT_EQ(setup.panel.model().level(), 0.3f) << c.name;
        // The key goes to the widget that has the focus, as a real one would. The panel's content
        // takes it when nothing in the application has the focus.
        if (c.key)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : setup.panel.panel().content(),
                            *c.key, c.modifiers);
        else
            QTest::mouseClick(setup.panel.view().recordButton(), Qt::LeftButton);
        ASSERT_TRUE(setup.answer()) << c.name;
        EXPECT_EQ(*setup.answered, c.choice) << c.name;
        EXPECT_FALSE(setup.panel.panel().isVisible()) << c.name;
        EXPECT_FALSE(setup.panel.isChoosing()) << c.name;
        // The answer also ends the listening: the monitor is told to stop, and the level of 0.3
        // sent above falls back to 0.
        EXPECT_EQ(setup.log.calls.last(), QStringLiteral("stop")) << c.name;
        EXPECT_FLOAT_EQ(setup.panel.model().level(), 0) << c.name;
        // Alt+Return records a GIF without turning the switch.
        RecordingSettings after;
        setup.panel.apply(after);
        EXPECT_EQ(after.recordsGIF, c.switchOnGIF) << c.name;
    }
}

TEST(RecordingSetupPanelTest, TypedSizeCountsWhenReturnEndsTheTyping)
{
    Chooser setup;
    setup.choose();
    // Typed into the panel once the window manager has made it the active window.
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &setup.panel.panel(); }));
    QLineEdit* width = setup.panel.view().widthField();
    QLineEdit* height = setup.panel.view().heightField();
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(width->text(), QStringLiteral("400"));
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("640"));
    // Leaving the field ends the typing of the width, so the 640 is taken before the height is
    // touched.
    QTest::keyClick(width, Qt::Key_Tab);
    ASSERT_TRUE(height->hasFocus());
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("480.6"));
    // Pressed while the height is still being edited: its number has to be taken, with 480.6
    // rounded to 481, and the recording started by the same key.
    QTest::keyClick(height, Qt::Key_Return);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::video);
    ASSERT_FALSE(setup.sizes.empty());
    // The last report is the one that counts. An earlier one may still hold the old height, since
    // the two fields are taken one after the other.
    EXPECT_EQ(setup.sizes.back(), std::pair(640, 481));
    EXPECT_EQ(setup.panel.width(), 640);
    EXPECT_EQ(setup.panel.height(), 481);
}

TEST(RecordingSetupPanelTest, SizeFieldsShowTheSizeTakenAndRefuseWhatIsNoNumber)
{
    Chooser setup;
    setup.choose();
    QLineEdit* width = setup.panel.view().widthField();
    width->setText(QStringLiteral("wide"));
    // Sent by hand because Return would end the typing and answer the set-up as well, and the test
    // needs the panel to stay open.
    emit width->editingFinished();
    EXPECT_EQ(width->text(), QStringLiteral("400")) << "not a number: the size held comes back";
    EXPECT_TRUE(setup.sizes.empty());
    // The owner (the frame) settles on another size: the field shows it, and the owner hears it.
    setup.panel.setWidth(512);
    EXPECT_EQ(width->text(), QStringLiteral("512"));
    // The height was not touched and is reported along with the new width.
    EXPECT_EQ(setup.sizes.back(), std::pair(512, 300));
    setup.panel.done(RecordingChoice::cancelled);
    // done() was called, so the coroutine has to be let through before the test ends.
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, ReturnInAnotherWindowOfTheApplicationAlsoRecords)
{
    // Open before the set-up came up (one opened over it keeps its keys, below).
    QLineEdit other;
    other.show();
    Chooser setup;
    setup.choose();
    // Sent straight to the other window's field. The set-up has to pick it up although no widget
    // of its panel is addressed.
    QTest::keyClick(&other, Qt::Key_Return);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::video);
    // Escape would mean cancelled if the set-up were still taking keys, so the kept answer shows
    // that it no longer does.
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(*setup.answered, RecordingChoice::video) << "keys pass on once the set-up is done";
}

TEST(RecordingSetupPanelTest, TypingInAnotherWindowOfTheApplicationStaysThere)
{
    // The frame the area was drawn in, or any other window of ours open before the set-up,
    // may have the keys.
    QLineEdit other;
    other.show();
    Chooser setup;
    setup.choose();
    QLineEdit* width = setup.panel.view().widthField();
    QTest::keyClicks(&other, QStringLiteral("640"));
    // Tab moves between fields, so it could carry the focus into the set-up; neither field may
    // change because of it.
    QTest::keyClick(&other, Qt::Key_Tab);
    EXPECT_EQ(other.text(), QStringLiteral("640"));
    EXPECT_EQ(width->text(), QStringLiteral("400")) << "the set-up takes no typing meant elsewhere";
    // Return is one of the set-up's own keys and is taken from the other window, unlike the digits
    // and the Tab above.
    QTest::keyClick(&other, Qt::Key_Return);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::video);
    EXPECT_EQ(setup.panel.width(), 400);
}

TEST(RecordingSetupPanelTest, OnTheDesktopOnlyTheSetUpsKeysAreTakenFromOtherWindows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    // The names are the ones xdotool uses for keys, which is why they are strings here and not
    // Qt::Key values.
    const struct {
        const char* key;
        RecordingChoice choice;
    } cases[] = {
        {"Return", RecordingChoice::video},
        {"KP_Enter", RecordingChoice::video},
        {"alt+Return", RecordingChoice::gif},
        {"Escape", RecordingChoice::cancelled},
    };
    const ImmediateActivation activation;
    for (const auto& c : cases) {
        // A window of ours beside the area, open before the set-up, clicked into as a user would.
        QLineEdit other;
        // Clear of the set-up: the area ends at x = 500 and this window begins at 700, and the
        // panel belongs under the area's bottom edge at y = 300. Otherwise the click could land on
        // the panel.
        other.setGeometry(700, 120, 240, 40);
        other.show();
        Chooser setup;
        setup.choose(GlobalRect(100, 100, 400, 200));
        // The panel has to become active before the click. If its activation came later, it would
        // take the focus from the window just clicked into.
        ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &setup.panel.panel(); })) << c.key;
        // Counts the Returns that reach the other field, which its text would not show.
        int returns = 0;
        QObject::connect(&other, &QLineEdit::returnPressed, [&] { ++returns; });
        ASSERT_TRUE(clickIntoForKeys(other)) << c.key << ": the click did not give the window the keys";
        // Plain typing has to arrive in the clicked window and leave the set-up's width and its
        // open question alone.
        ASSERT_EQ(setupPanelXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                     QStringLiteral("12")}),
                  0);
        EXPECT_TRUE(runUntil([&] { return other.text() == QStringLiteral("12"); }))
            << c.key << ": typing reaches the window clicked into, it has " << other.text().toStdString();
        EXPECT_EQ(setup.panel.view().widthField()->text(), QStringLiteral("400")) << c.key;
        EXPECT_FALSE(setup.answered.has_value()) << c.key;

        ASSERT_EQ(setupPanelXdotool({QStringLiteral("key"), QString::fromLatin1(c.key)}), 0);
        ASSERT_TRUE(setup.answer()) << c.key << " did not reach the set-up";
        EXPECT_EQ(*setup.answered, c.choice) << c.key;
        EXPECT_EQ(returns, 0) << c.key << " went to the set-up alone";
        // Once the set-up is done, Return is the focused window's again.
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == &other; })) << c.key;
        // While the set-up was up, Return did not reach this field and the count stayed at 0. Now
        // the same key has to bring it to 1.
        ASSERT_EQ(setupPanelXdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
        EXPECT_TRUE(runUntil([&] { return returns == 1; })) << c.key;
    }
}

// A window of ours opened while the set-up is up (an alert, the settings) comes above it with
// the keys: Return, Enter and Escape typed into it stay there, from the desktop too; once it
// is gone they are the set-up's again.
TEST(RecordingSetupPanelTest, OnTheDesktopAWindowOpenedOverTheSetUpKeepsItsKeys)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    const ImmediateActivation activation;
    Chooser setup;
    setup.choose(GlobalRect(100, 100, 400, 200));
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &setup.panel.panel(); }));
    QLineEdit over;
    over.setGeometry(700, 120, 240, 40);
    // Escape and Return leave no trace in the field's text, so the key presses themselves are
    // recorded.
    KeysSeen seen(over);
    over.show();
    ASSERT_TRUE(clickIntoForKeys(over)) << "the click did not give the window the keys";
    // The x comes last as a marker: once it stands in the field, the keys before it have been
    // dealt with, and the set-up had its chance to take them.
    ASSERT_EQ(setupPanelXdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("Return"),
                                 QStringLiteral("KP_Enter"), QStringLiteral("alt+Return"), QStringLiteral("x")}),
              0);
    ASSERT_TRUE(runUntil([&] { return over.text() == QStringLiteral("x"); })) << over.text().toStdString();
    // KP_Enter arrives as Key_Enter, and alt+Return as the second Key_Return because Alt itself is
    // left out.
    EXPECT_EQ(seen.keys, (QList<int>{Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Return, Qt::Key_X}));
    EXPECT_FALSE(setup.answered.has_value()) << "the set-up took a key typed into the window over it";

    over.close();
    ASSERT_TRUE(runUntil([&] { return !over.isVisible(); }));
    // The same key the open window kept a moment ago must now cancel the set-up.
    ASSERT_EQ(setupPanelXdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(setup.answer()) << "Escape did not reach the set-up once the window closed";
    EXPECT_EQ(*setup.answered, RecordingChoice::cancelled);
}

TEST(RecordingSetupPanelTest, OnTheDesktopTheSetUpsKeysReachItFromAnotherProgramsWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
    brackwen::testing::X11Client x;
    ASSERT_TRUE(x.isValid());
    const ImmediateActivation activation;
    Chooser setup;
    setup.choose(GlobalRect(100, 100, 400, 200));
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &setup.panel.panel(); }));
    // Made over an X connection of its own, so to Qt and to the set-up it is a window of another
    // program.
    const xcb_window_t window = x.createWindow(QRect(700, 120, 240, 120), 0x3070a0);
    // Runs on each way out of the test, including a failed ASSERT, so the window does not stay on
    // the display for the next test.
    const auto destroy = qScopeGuard([&] { x.destroyWindow(window); });
    // X refuses the focus to a window that is not viewable yet, and the focus may be moved again
    // afterwards. So each round asks anew and then looks at where it is.
    ASSERT_TRUE(runUntil([&] {
        if (x.isViewable(window))
            x.focus(window);
        return x.inputFocus() == window;
    })) << "the other program's window did not get the focus";
    // Throws away what has gathered so far, so that a key press found at the end can only come
    // from the Escape sent below.
    x.drainEvents();
    ASSERT_EQ(x.inputFocus(), window);
    ASSERT_EQ(setupPanelXdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(setup.answer()) << "Escape did not reach the set-up";
    EXPECT_EQ(*setup.answered, RecordingChoice::cancelled);
    // Checks that something does not come, so it has to wait out its limit of 100 when all is
    // well.
    EXPECT_FALSE(x.waitForEvent(XCB_KEY_PRESS, window, 100)) << "the key went to the set-up alone";
}

// As the set-up comes up its owner readies the recorder, which holds the main thread for a
// while (longer on a busy machine): the set-up gets the keyboard meanwhile, so that what is
// typed at once waits for its fields instead of going to the window that had the focus.
TEST(RecordingSetupPanelTest, OnTheDesktopTheSetUpGetsTheKeyboardWhileItsOwnerIsBusy)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
    brackwen::testing::X11Client x;
    ASSERT_TRUE(x.isValid());
    const xcb_window_t other = x.createWindow(QRect(700, 120, 240, 120), 0x3070a0);
    const auto destroy = qScopeGuard([&] { x.destroyWindow(other); });
    // The other window must hold the focus before the set-up comes up, or there would be nothing
    // for the panel to take it from.
    ASSERT_TRUE(runUntil([&] {
        if (x.isViewable(other))
            x.focus(other);
        return x.inputFocus() == other;
    })) << "the other program's window did not get the focus";
    Chooser setup;
    bool ready = false;
    bool focusedWhileBusy = false;
    // Runs inside the panel's own call of onReady, so blocking here blocks the main thread at the
    // moment the owner would.
    setup.panel.setOnReady([&] {
        ready = true;
        // Busy as the readying recorder is: no event of the application is handled meanwhile.
        const auto panel = xcb_window_t(setup.panel.panel().internalWinId());
        // The X server is asked directly, because Qt learns of a new focus through events, and
        // those wait while this loop runs. The loop ends when the panel has the focus or after 5
        // seconds.
        QElapsedTimer busy;
        busy.start();
        while (!focusedWhileBusy && busy.elapsed() < 5000)
            focusedWhileBusy = x.inputFocus() == panel;
    });
    // Started by hand and not with setup.choose(), which would set an onReady of its own.
    setup.choosing.emplace(setup.run(GlobalRect(100, 100, 400, 200)));
    ASSERT_TRUE(runUntil([&] { return ready; }));
    EXPECT_TRUE(focusedWhileBusy) << "the keyboard stayed with the other window";
    QTest::keyClick(setup.panel.panel().content(), Qt::Key_Escape);
    ASSERT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, OnTheDesktopAClickedSizeFieldTakesTheTyping)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
    const ImmediateActivation activation;
    Chooser setup;
    setup.choose(GlobalRect(100, 100, 400, 200));
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &setup.panel.panel(); }));
    QLineEdit other;
    other.setGeometry(700, 120, 240, 40);
    other.show();
    // Gives the keys to another window first, so that the click into the width field has to win
    // them back.
    ASSERT_TRUE(clickIntoForKeys(other));
    QLineEdit* width = setup.panel.view().widthField();
    ASSERT_TRUE(clickIntoForKeys(*width)) << "the click did not give the field the keys";
    // Clears the 400 already there; without this the typed digits would be added to it.
    ASSERT_EQ(setupPanelXdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}), 0);
    ASSERT_EQ(setupPanelXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                 QStringLiteral("640")}),
              0);
    ASSERT_TRUE(runUntil([&] { return width->text() == QStringLiteral("640"); })) << width->text().toStdString();
    EXPECT_EQ(other.text(), QString());
    // The field is still being edited. The key has to take the 640 and answer the set-up in one
    // go.
    ASSERT_EQ(setupPanelXdotool({QStringLiteral("key"), QStringLiteral("KP_Enter")}), 0);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::video);
    EXPECT_EQ(setup.panel.width(), 640) << "the number being typed counts";
}

TEST(RecordingSetupPanelTest, ASecondDoneHidesAndStopsAgainButAnswersOnce)
{
    Chooser setup;
    setup.choose();
    // Placed centred 14 points under the area.
    EXPECT_EQ(setup.panel.panel().y(), 414);
    // The middle of the area is 100 + 400 / 2 = 300, and its bottom edge at 400 plus 14 gives the
    // 414 above. A panel of odd width is half a point off.
    EXPECT_NEAR(setup.panel.panel().x() + setup.panel.panel().width() / 2.0, 300, 1);
    setup.panel.done(RecordingChoice::cancelled);
    // No turn of the loop lies between the two calls. The later choice must not replace the first,
    // while hiding and stopping a second time does no harm.
    setup.panel.done(RecordingChoice::video);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::cancelled);
    EXPECT_EQ(setup.log.calls, QStringList({"listen <default>", "stop", "stop"})) << "stopped by each done";
    EXPECT_FALSE(setup.panel.panel().isVisible());
}

TEST(RecordingSetupPanelTest, TheViewShowsAndWritesTheModel)
{
    RecordingSettings settings;
    settings.recordsMicrophone = true;
    settings.recordsSystemAudio = true;
    Chooser setup(settings);
    setup.choose();
    RecordingSetupView& view = setup.panel.view();
    RecordingSetupModel& model = setup.panel.model();

    // The computer-sound toggle flips its field and its symbol.
    EXPECT_EQ(view.soundToggle()->shownSymbol(), QStringLiteral("speaker.wave.2"));
    QTest::mouseClick(view.soundToggle(), Qt::LeftButton);
    // The click reaches the model through the view, so the field and the symbol have both changed
    // by the time mouseClick returns.
    EXPECT_FALSE(model.systemAudio());
    EXPECT_EQ(view.soundToggle()->shownSymbol(), QStringLiteral("speaker.slash"));
    QTest::mouseClick(view.cursorToggle(), Qt::LeftButton);
    EXPECT_EQ(view.cursorToggle()->shownSymbol(), QStringLiteral("cursorarrow")) << "no off symbol: the same";
    EXPECT_FALSE(model.cursor());

    // The GIF side changes the record button's texts at once.
    QTest::mouseClick(view.kindSwitch(), Qt::LeftButton, {}, view.kindSwitch()->side(true).center());
    // The click is aimed at the middle of the GIF side, since the switch is a single widget and
    // the position decides which side is pressed.
    EXPECT_TRUE(model.makesGIF());
    EXPECT_EQ(view.recordButton()->accessibleName(), QStringLiteral("Record GIF"));

    // The microphone menu: off, a divider, the default, every device.
    EXPECT_EQ(view.microphoneChip()->name(), QStringLiteral("Built-in Audio"));
    // A value is there although no level was sent: a microphone is chosen, so the chip has bars to
    // show, if empty ones.
    EXPECT_TRUE(view.microphoneChip()->level().has_value());
    QTest::mouseClick(view.microphoneChip(), Qt::LeftButton);
    QMenu* menu = view.microphoneMenu();
    ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }));
    // The actions outlive the menu's closing, so the same list is used further down to trigger
    // entries without opening the menu again.
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Do Not Record Microphone"));
    EXPECT_TRUE(entries[1]->isSeparator());
    // The menu keeps this general wording for the default, while the chip names the actual device,
    // Built-in Audio, for the same choice.
    EXPECT_EQ(entries[2]->text(), QStringLiteral("System Default Microphone"));
    EXPECT_TRUE(entries[2]->isChecked());
    EXPECT_EQ(entries[3]->text(), QStringLiteral("USB Microphone"));
    // Return in the open menu belongs to the menu, not to the set-up.
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !menu->isVisible(); }));
    // The Escape closed the menu alone; had it reached the set-up as well, the choice would be
    // cancelled here.
    EXPECT_FALSE(setup.answered.has_value());
    entries[3]->trigger();
    EXPECT_EQ(model.microphone(), QStringLiteral("usb.mic"));
    // Choosing a device while the panel is up moves the monitor over to it at once.
    EXPECT_EQ(setup.log.calls.last(), QStringLiteral("listen usb.mic"));
    entries[0]->trigger();
    EXPECT_FALSE(view.microphoneChip()->isOn());
    EXPECT_EQ(view.microphoneChip()->name(), QStringLiteral("No microphone"));
    EXPECT_FALSE(view.microphoneChip()->level().has_value()) << "no bars without a microphone";
    setup.panel.done(RecordingChoice::cancelled);
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, AssistiveToolsReadTheTogglesOnOrOffAndPressThem)
{
    RecordingSettings settings;
    settings.recordsSystemAudio = true;
    // Off while the other two are on, so that the presses below go both ways: sound from on to off
    // and clicks from off to on.
    settings.showsClicks = false;
    settings.showsCursor = true;
    Chooser setup(settings);
    setup.choose();
    RecordingSetupView& view = setup.panel.view();
    RecordingSetupModel& model = setup.panel.model();
    struct Toggle {
        CircleButton* button;
        // A getter of the model, so that one loop can read the right field before and after each
        // press.
        bool (RecordingSetupModel::*field)() const;
        QString name;
    };
    const std::vector<Toggle> toggles{
        {view.soundToggle(), &RecordingSetupModel::systemAudio, QStringLiteral("Computer sound")},
        {view.clicksToggle(), &RecordingSetupModel::clicks, QStringLiteral("Highlight clicks")},
        {view.cursorToggle(), &RecordingSetupModel::cursor, QStringLiteral("Show cursor")},
    };
    const auto onOff = [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); };
    for (const Toggle& toggle : toggles) {
        SCOPED_TRACE(toggle.name.toStdString());
        // The interface belongs to Qt's cache, so the test does not delete it.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(toggle.button);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), toggle.name);
        const bool before = (model.*toggle.field)();
        EXPECT_EQ(access->text(QAccessible::Value), onOff(before));
        ASSERT_NE(access->actionInterface(), nullptr);
        // Calls the action the way a screen reader does, without a mouse event.
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ((model.*toggle.field)(), !before) << "the press flips the field as a click does";
        // The value is read again from the same interface, so it has to follow the model and not
        // be a text fixed when the interface was made.
        EXPECT_EQ(access->text(QAccessible::Value), onOff(!before));
    }
    setup.panel.done(RecordingChoice::cancelled);
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, TheSwitchSidesArePressableSelectableButtonsAndFollowTheKeyboard)
{
    Chooser setup;
    setup.choose();
    RecordingSetupView& view = setup.panel.view();
    RecordingSetupModel& model = setup.panel.model();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(view.kindSwitch());
    ASSERT_NE(access, nullptr);
    // The switch is one widget with two painted sides. Assistive tools see them as its children,
    // video first and GIF second.
    ASSERT_EQ(access->childCount(), 2);
    QAccessibleInterface* video = access->child(0);
    QAccessibleInterface* gif = access->child(1);
    ASSERT_TRUE(video && gif);
    EXPECT_EQ(video->text(QAccessible::Name), QStringLiteral("Video"));
    EXPECT_EQ(gif->text(QAccessible::Name), QStringLiteral("GIF"));
    EXPECT_EQ(gif->role(), QAccessible::Button);
    // Index, parent and position have to agree, since a tool may come to a side from the switch,
    // from the side itself or from a point on the screen.
    EXPECT_EQ(access->indexOfChild(gif), 1);
    EXPECT_EQ(gif->parent(), access);
    EXPECT_EQ(access->childAt(gif->rect().center().x(), gif->rect().center().y()), gif);
    EXPECT_TRUE(video->state().selected);
    EXPECT_FALSE(gif->state().selected);

    ASSERT_NE(gif->actionInterface(), nullptr);
    gif->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(model.makesGIF());
    EXPECT_EQ(view.recordButton()->accessibleName(), QStringLiteral("Record GIF")) << "as a click does";
    EXPECT_TRUE(gif->state().selected);
    EXPECT_FALSE(video->state().selected);

    // Reached with Shift+Tab from the width field; Left and Right press a side, Space the other one.
    ASSERT_NE(view.widthField(), nullptr);
    QTest::keyClick(view.widthField(), Qt::Key_Backtab, Qt::ShiftModifier);
    // focusWidget() of the view gives the focus within its window, so this does not depend on the
    // panel being the active window.
    ASSERT_EQ(view.focusWidget(), view.kindSwitch());
    // GIF is still chosen from the press above, so Left has something to change. Right then brings
    // GIF back and Space turns to video again.
    QTest::keyClick(view.kindSwitch(), Qt::Key_Left);
    EXPECT_FALSE(model.makesGIF());
    QTest::keyClick(view.kindSwitch(), Qt::Key_Right);
    EXPECT_TRUE(model.makesGIF());
    QTest::keyClick(view.kindSwitch(), Qt::Key_Space);
    EXPECT_FALSE(model.makesGIF());
    EXPECT_TRUE(video->state().selected);
    setup.panel.done(RecordingChoice::cancelled);
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, AWindowOrDisplayShowsItsSizeAsText)
{
    // Not editable, as for a window or a display. choose() is not called: the view exists from
    // construction on, and the destructor then has nothing to wait for.
    Chooser setup(RecordingSettings(), false);
    setup.panel.setWidth(1512);
    setup.panel.setHeight(1982);
    // There is no field at all in this case, so code that uses widthField() has to expect null.
    EXPECT_EQ(setup.panel.view().widthField(), nullptr);
    ASSERT_NE(setup.panel.view().sizeLabel(), nullptr);
    EXPECT_EQ(setup.panel.view().sizeLabel()->text(), QStringLiteral("1512 × 1982"));
}

TEST(RecordingSetupPanelTest, WithoutAccessTheChipShowsTheNameButNoBars)
{
    RecordingSettings settings;
    settings.recordsMicrophone = true;
    MonitorLog log;
    // A copy with the access taken away. Chooser builds its panel on the shared list, so this test
    // builds a panel of its own.
    MicrophoneChoices refused = devices;
    refused.allowed = false;
    RecordingSetupPanel panel(std::make_unique<RecordingSetupModel>(Size{10, 10}, true, settings, refused,
                                                                    log.factory()),
                              nullptr, screen);
    EXPECT_EQ(panel.view().microphoneChip()->name(), QStringLiteral("Built-in Audio"));
    // No value even though the settings have the microphone on: without access there is no level
    // to show, while the name above stays.
    EXPECT_FALSE(panel.view().microphoneChip()->level().has_value());
}
