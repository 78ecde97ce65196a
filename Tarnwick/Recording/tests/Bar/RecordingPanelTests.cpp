/*
 * Drives a recording panel from both ends: a test changes the RecordingStatus and reads the bar's
 * widgets, or clicks the buttons and reads the commands that reach the callback. The status is
 * declared before the panel in each test, so it outlives the panel that refers to it. Showing the
 * window and deleting it take the event loop, which runUntil turns until its condition holds.
 * Positions are worked out on a made-up display of 1280 × 800, not on the machine's own.
 */
#include "Tarnwick/Recording/Bar/RecordingPanel.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Recording/Bar/MicrophoneMeter.h"
#include "Tarnwick/Recording/Bar/PulsingDot.h"
#include "Tarnwick/Recording/Bar/RecordingBar.h"
#include "Tarnwick/Recording/Bar/StopButton.h"
#include "Tarnwick/Recording/LevelBars.h"
#include "Tarnwick/Recording/RecordingStatus.h"
#include "tests/support/RunUntil.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tarnwick;
using brackwen::testing::runUntil;

namespace {

// Ignores which display is asked for, so the panel is placed against the same rectangle on any
// machine.
GlobalRect screen(std::optional<quint32>)
{
    return GlobalRect(0, 0, 1280, 800);
}

RecordingTarget area(const GlobalRect& rect)
{
    // The display given here has the same rectangle as the one screen() returns; change the two
    // together.
    return RecordingTarget{RecordingTarget::Area{rect, DisplayInfo{1, GlobalRect(0, 0, 1280, 800), 1, 0}}};
}

} // namespace

TEST(RecordingPanelTest, ButtonsSendTheirCommands)
{
    RecordingStatus status;
    status.setPhase(RecordingPhase::recording);
    std::vector<RecordingCommand> sent;
    RecordingPanel panel(status, [&](RecordingCommand command) { sent.push_back(command); }, screen);
    RecordingBar& bar = panel.bar();
    const std::pair<QAbstractButton*, RecordingCommand> cases[] = {
        {bar.pauseButton(), RecordingCommand::pauseOrResume},
        {bar.restartButton(), RecordingCommand::restart},
        {bar.discardButton(), RecordingCommand::cancel},
        {bar.stopButton(), RecordingCommand::stop},
    };
    panel.show(area(GlobalRect(100, 100, 400, 300)), CoordinateSpace{800});
    ASSERT_TRUE(runUntil([&] { return panel.panel().isVisible(); }));
    // The callback only notes the command and leaves the status alone, so all four buttons are
    // clicked in the recording phase. Clearing first and comparing the whole vector also catches a
    // click that sends two commands.
    for (const auto& [button, command] : cases) {
        sent.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(sent, std::vector{command}) << button->accessibleName().toStdString();
    }
    EXPECT_EQ(bar.stopButton()->accessibleName(), QStringLiteral("Stop and save"));
}

// The recording's owner lets the panel go when Stop or Discard ends the recording, which
// happens inside the button's own click: the window must outlive that click.
TEST(RecordingPanelTest, StopAndDiscardLetTheWindowGoOnlyAfterTheirClick)
{
    using Pick = QAbstractButton* (*)(const RecordingBar&);
    const Pick cases[] = {
        [](const RecordingBar& bar) -> QAbstractButton* { return bar.stopButton(); },
        [](const RecordingBar& bar) -> QAbstractButton* { return bar.discardButton(); },
    };
    for (const Pick pick : cases) {
        RecordingStatus status;
        status.setPhase(RecordingPhase::recording);
        std::unique_ptr<RecordingPanel> panel;
        // The callback destroys the panel while the button's click is still on the stack. The
        // pointer is declared first so that the lambda can capture it.
        panel = std::make_unique<RecordingPanel>(status, [&](RecordingCommand) { panel.reset(); }, screen);
        panel->show(area(GlobalRect(100, 100, 400, 300)), CoordinateSpace{800});
        ASSERT_TRUE(runUntil([&] { return panel->panel().isVisible(); }));
        // A QPointer turns null when its object is destroyed, so it shows how long the window and
        // the button live without keeping them alive.
        const QPointer<kestrin::FloatingPanel> window(&panel->panel());
        const QPointer<QAbstractButton> button(pick(panel->bar()));

        QTest::mouseClick(button, Qt::LeftButton);
        // A null panel proves that the callback ran. Only then do the next checks say something:
        // the window is still there but hidden, and it goes once runUntil turns the event loop.
        ASSERT_EQ(panel, nullptr);
        ASSERT_FALSE(window.isNull()) << "destroyed inside its own button's click";
        EXPECT_FALSE(button.isNull());
        EXPECT_FALSE(window->isVisible()) << "hidden at once";
        EXPECT_TRUE(runUntil([&] { return window.isNull(); })) << "gone once back in the event loop";
    }
}

TEST(RecordingPanelTest, FollowsThePhaseTheTimeAndTheMicrophone)
{
    RecordingStatus status;
    status.setPhase(RecordingPhase::recording);
    // No button is clicked in this test, so it passes no callback.
    RecordingPanel panel(status, nullptr, screen);
    RecordingBar& bar = panel.bar();
    // The panel is not shown here, so isVisible would be false for everything in it. isHidden
    // tells whether the meter itself was hidden.
    EXPECT_TRUE(bar.meter()->isHidden()) << "no microphone: no meter";
    EXPECT_FALSE(bar.dot()->isPaused());
    EXPECT_EQ(bar.time()->text(), QStringLiteral("0:00"));

    status.setElapsed(RecordingStatus::Seconds(75.9));
    // The seconds are cut, not rounded: 75.9 becomes 75, which is 1:15, where rounding would give
    // 1:16.
    EXPECT_EQ(bar.time()->text(), QStringLiteral("1:15"));
    status.setPhase(RecordingPhase::paused);
    EXPECT_EQ(bar.pauseButton()->accessibleName(), QStringLiteral("Resume"));
    EXPECT_EQ(bar.pauseButton()->shownSymbol(), QStringLiteral("play.fill"));
    // The dot must stop at full opacity, not at whatever point of its breathing the pause caught
    // it.
    EXPECT_TRUE(bar.dot()->isPaused());
    EXPECT_FALSE(bar.dot()->isBreathing());
    EXPECT_DOUBLE_EQ(bar.dot()->opacity(), 1.0);
    status.setPhase(RecordingPhase::recording);
    EXPECT_EQ(bar.pauseButton()->accessibleName(), QStringLiteral("Pause"));

    const int narrow = panel.panel().width();
    status.setMicrophoneLevel(0.25f);
    EXPECT_FALSE(bar.meter()->isHidden());
    // Three lit bars fit a row of five on the square root scale: the root of 0.25 is 0.5, and 0.5
    // × 5 = 2.5 goes up to 3.
    EXPECT_EQ(bar.meter()->bars()->litCount(), 3);
    EXPECT_GT(panel.panel().width(), narrow) << "the panel grows with the meter";
    status.setMicrophoneSilent(true);
    EXPECT_TRUE(bar.meter()->isSilent());
    EXPECT_EQ(bar.meter()->toolTip(), QStringLiteral("The microphone sends silence — muted?"));
    // No level means no microphone, unlike a level of 0. The meter goes even though the silent
    // flag is still set.
    status.setMicrophoneLevel(std::nullopt);
    EXPECT_TRUE(bar.meter()->isHidden());
}

TEST(RecordingPanelTest, GrowsPastAnHourAndStaysCentredUnderTheArea)
{
    RecordingStatus status;
    status.setPhase(RecordingPhase::recording);
    RecordingPanel panel(status, nullptr, screen);
    panel.show(area(GlobalRect(100, 100, 400, 300)), CoordinateSpace{800});
    const QRect before = panel.panel().geometry();
    // The area ends at 100 + 300 = 400, so the panel starts 12 below it. Its centre is 100 + 400 /
    // 2 = 300, give or take 1 because QRect works in whole pixels.
    EXPECT_EQ(before.top(), 412);
    EXPECT_NEAR(before.center().x(), 300, 1);
    // The hour's digits widen the text from 0:00 to 1:00:00. The centre has to hold, so the panel
    // must grow to both sides.
    status.setElapsed(RecordingStatus::Seconds(3600));
    EXPECT_EQ(panel.bar().time()->text(), QStringLiteral("1:00:00"));
    const QRect after = panel.panel().geometry();
    EXPECT_GT(after.width(), before.width());
    EXPECT_GE(panel.panel().width(), panel.bar().sizeHint().width()) << "nothing cut off";
    EXPECT_NEAR(after.center().x(), 300, 1);
}

TEST(RecordingPanelTest, NeverTakesTheKeysAndStaysOffTheArea)
{
    RecordingStatus status;
    status.setPhase(RecordingPhase::recording);
    std::vector<RecordingCommand> sent;
    RecordingPanel panel(status, [&](RecordingCommand command) { sent.push_back(command); }, screen);
    EXPECT_FALSE(panel.panel().behaviour().focusable);
    EXPECT_EQ(panel.panel().level(), kestrin::WindowLevel::status);
    // The second area ends at 790 and leaves 10 of the screen's 800, too little for the usual gap
    // of 12. The third leaves nothing above or below. The check asks only that panel and area do
    // not overlap, not which side was taken.
    const GlobalRect cases[] = {
        GlobalRect(100, 100, 400, 300),
        GlobalRect(100, 500, 400, 290),   // no room below
        GlobalRect(100, 0, 400, 800),     // the screen's height
    };
    for (const GlobalRect& rect : cases) {
        panel.show(area(rect), CoordinateSpace{800});
        const QRect shown = panel.panel().geometry();
        EXPECT_FALSE(shown.intersects(QRect(int(rect.minX()), int(rect.minY()), int(rect.width()), int(rect.height()))))
            << shown.x() << "," << shown.y();
    }
    // Clicked with the mouse, no button keeps the focus, so no key can press one.
    ASSERT_TRUE(runUntil([&] { return panel.panel().isVisible(); }));
    for (QAbstractButton* button : panel.bar().findChildren<QAbstractButton*>())
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(panel.panel().focusWidget(), nullptr);
    EXPECT_FALSE(panel.panel().isActiveWindow());
    ASSERT_TRUE(panel.panel().windowHandle());
    EXPECT_TRUE(panel.panel().windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The clicks above have sent commands, so the list is emptied to leave only what the keys
    // might send.
    sent.clear();
    // The expectation above does not end the test when it fails. If a button did keep the focus,
    // the keys go to it, as a user's would; otherwise they go to the window.
    QWidget* keys = panel.panel().focusWidget() ? panel.panel().focusWidget() : &panel.panel();
    QTest::keyClick(keys, Qt::Key_Space);
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_TRUE(sent.empty());
    panel.hide();
    EXPECT_FALSE(panel.panel().isVisible());
}
