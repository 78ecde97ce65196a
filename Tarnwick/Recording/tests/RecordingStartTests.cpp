// From start(_:) to the first frames: set-up, microphone, countdown, desktop cover and the
// recorder's start.
#include "Tarnwick/Recording/tests/RecordingFakes.h"

#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;
using namespace std::chrono_literals;

// Goes through one start by hand instead of with f.record(), so that the state between the steps
// can be checked.
TEST(RecordingStartTest, AnAreaIsFramedSetUpAndRecordedWithTheFramesRectangle)
{
    RecordingFixture f;
    f.controller.start(RecordingFixture::area());
    EXPECT_EQ(f.phase(), RecordingPhase::starting);
    // start() returns with the phase already at starting, but the frame and the set-up appear on a
    // later turn of the loop.
    ASSERT_TRUE(runUntil([&] { return f.presenter.setup != nullptr; }));
    FakeFrame* frame = f.presenter.frame;
    FakeSetup* setup = f.presenter.setup;
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->adjustable);
    EXPECT_EQ(frame->bounds, RecordingFixture::display().frame);
    EXPECT_TRUE(setup->editable);
    EXPECT_EQ(setup->width(), 400);
    EXPECT_EQ(setup->chosenNear, std::optional(GlobalRect(100, 100, 400, 300)));
    // The recorder readies itself meanwhile, once the set-up is up.
    EXPECT_TRUE(f.recorder.calls.isEmpty());
    // Needs no further input: prepare follows by itself while the set-up is still waiting for its
    // answer.
    ASSERT_TRUE(runUntil([&] { return f.recorder.calls == QStringList{"prepare"}; }));
    EXPECT_EQ(f.recorder.prepared->target, RecordingFixture::area());

    // Dragging the frame shows its size in the set-up, rounded, and the set-up follows it.
    frame->drag(GlobalRect(120, 110, 420.6, 250.4));
    // 420.6 becomes 421 and 250.4 becomes 250 in the fields, while the rectangle the set-up is
    // placed by keeps its fractions.
    EXPECT_EQ(setup->width(), 421);
    EXPECT_EQ(setup->height(), 250);
    EXPECT_EQ(setup->placedNear, std::optional(GlobalRect(120, 110, 420.6, 250.4)));
    // A typed size resizes the frame from its top-left corner.
    setup->type(400, 300);
    // The origin stays at (120, 110), where the drag left it; the typed 400 by 300 replaces only
    // the size.
    EXPECT_EQ(frame->rect(), GlobalRect(120, 110, 400, 300));

    setup->done(RecordingChoice::video);
    ASSERT_TRUE(f.waitFor(RecordingPhase::recording));
    // The frame of the set-up stays for the recording as the same object and just stops being
    // adjustable.
    ASSERT_EQ(f.presenter.frame, frame);
    EXPECT_FALSE(frame->adjustable);
    ASSERT_TRUE(f.recorder.started);
    // The recorder gets the rectangle the frame ended with, origin (120, 110), and not the area
    // given to start(), which was at (100, 100).
    EXPECT_EQ(f.recorder.started->target, (RecordingTarget{RecordingTarget::Area{GlobalRect(120, 110, 400, 300),
                                                                                 RecordingFixture::display()}}));
    EXPECT_EQ(f.recorder.started->fileURL, QStringLiteral("/tmp/in-progress/new.mov"));
    // The whole order counts. The drag and the typed size together leave a single frame.propose,
    // the countdown is asked for even with 0 seconds, and the bar shows last.
    EXPECT_EQ(f.screen.calls,
              (QStringList{"frame.show", "setup.choose", "frame.propose", "setup.done video", "countdown 0", "bar.show"}));
    EXPECT_EQ(f.recorder.calls, (QStringList{"prepare", "start"}));
}

TEST(RecordingStartTest, WhatEachTargetIsFramedAndSetUpWith)
{
    // A whole display needs no frame, while a window gets one with or without a display. None of
    // the three lets the size be typed. A window without a display has no countdown.
    const struct {
        const char* name;
        RecordingTarget target;
        bool framed;
        bool editable;
        bool countdown;
    } cases[] = {
        {"display", RecordingFixture::wholeDisplay(), false, false, true},
        {"window on a display", RecordingFixture::window(true), true, false, true},
        {"window without a display", RecordingFixture::window(false), true, false, false},
    };
    for (const auto& c : cases) {
        RecordingFixture f;
        RecordingSettings settings = f.settings.recording();
        // Differs from the 0 the first test sees in its call list, so the entry looked for below
        // can only come from this setting.
        settings.countdownSeconds = 3;
        f.settings.setRecording(settings);
        f.record(c.target);
        EXPECT_EQ(f.phase(), RecordingPhase::recording) << c.name;
        EXPECT_EQ(f.presenter.frame != nullptr, c.framed) << c.name;
        EXPECT_EQ(f.presenter.setupEditable, c.editable) << c.name;
        EXPECT_EQ(f.screen.calls.contains(QStringLiteral("countdown 3")), c.countdown) << c.name;
        EXPECT_EQ(f.recorder.started->target, c.target) << c.name;
        // With no display to bound it, the frame is bounded by the window's own rectangle.
        if (c.framed && !c.target.display()) {
            EXPECT_EQ(f.presenter.frame->bounds, c.target.frame()) << c.name;
        }
    }
}

TEST(RecordingStartTest, ACancelledSetUpStillStoresItsChoicesAndLeavesNothingOnScreen)
{
    RecordingFixture f;
    // The set-up ends with GIF chosen and is then cancelled. The stored settings take that choice
    // over, while makesGIF(), which speaks for a recording, does not.
    f.presenter.nextGIF = true;
    f.record(RecordingFixture::area(), RecordingChoice::cancelled);
    EXPECT_EQ(f.phase(), RecordingPhase::idle);
    EXPECT_TRUE(f.settings.recording().recordsGIF);
    EXPECT_FALSE(f.controller.makesGIF()) << "a cancelled set-up leaves it as it was";
    EXPECT_EQ(f.screen.calls, (QStringList{"frame.show", "setup.choose", "setup.done cancelled", "frame.close"}));
    // What prepare() readied is given up; nothing started.
    EXPECT_EQ(f.recorder.calls, (QStringList{"prepare", "cancel"}));
}

TEST(RecordingStartTest, GIFOrVideoIsRememberedForTheStoring)
{
    RecordingFixture f;
    f.record(RecordingFixture::area(), RecordingChoice::gif);
    EXPECT_TRUE(f.controller.makesGIF());
    // The same controller is used twice, so it has to be back at idle first. The second answer
    // must then replace the GIF remembered from the first.
    f.controller.perform(RecordingCommand::cancel);
    ASSERT_TRUE(f.waitFor(RecordingPhase::idle));
    f.record(RecordingFixture::area(), RecordingChoice::video);
    EXPECT_FALSE(f.controller.makesGIF());
}

TEST(RecordingStartTest, ARefusedMicrophoneRecordsWithoutItAndKeepsTheSetting)
{
    RecordingFixture f;
    f.microphoneGranted = false;
    f.record(RecordingFixture::area());
    ASSERT_EQ(f.phase(), RecordingPhase::recording);
    EXPECT_EQ(f.microphoneAsked, 1);
    // The refusal changes just the settings handed to the recorder. The stored ones keep the
    // microphone on, so one refusal does not undo the user's choice.
    EXPECT_FALSE(f.recorder.started->settings.recordsMicrophone);
    EXPECT_TRUE(f.settings.recording().recordsMicrophone);
    // No value, which is different from a level of 0: there is no microphone to show a level for.
    EXPECT_EQ(f.controller.status().microphoneLevel(), std::nullopt);
    ASSERT_EQ(f.screen.toasts.size(), 1u);
    EXPECT_EQ(f.screen.toasts[0].title, QStringLiteral("Recording without the microphone"));
    EXPECT_EQ(f.screen.toasts[0].symbol, QStringLiteral("mic.slash.fill"));
}

TEST(RecordingStartTest, ACancelledCountdownEndsTheStartWithoutARecording)
{
    RecordingFixture f;
    // Makes the fake countdown end as cancelled after the set-up was answered with video. The
    // frame must go and the recorder must not start. The user did this, so no toast reports it.
    f.presenter.countdownRuns = false;
    f.record(RecordingFixture::area());
    EXPECT_EQ(f.phase(), RecordingPhase::idle);
    EXPECT_FALSE(f.recorder.calls.contains(QStringLiteral("start")));
    EXPECT_TRUE(f.screen.calls.contains(QStringLiteral("frame.close")));
    EXPECT_TRUE(f.screen.toasts.empty());
}

TEST(RecordingStartTest, TheDesktopIsCoveredOnlyWhenItsIconsShow)
{
    // atStart and atEnd are the desktop's complete call lists while recording and after the stop.
    // waited tells whether the start paused between covering the desktop and starting the
    // recorder.
    const struct {
        bool hideIcons;
        bool alreadyHidden;
        QStringList atStart;
        bool waited;
        QStringList atEnd;
    } cases[] = {
        {false, false, {}, false, {}},
        {true, false, {"hide"}, true, {"hide", "show"}},
        // Icons the user hid are neither covered nor uncovered.
        {true, true, {}, false, {}},
    };
    for (const auto& c : cases) {
        RecordingFixture f;
        RecordingSettings settings = f.settings.recording();
        settings.hideDesktopIcons = c.hideIcons;
        f.settings.setRecording(settings);
        f.desktop.hidden = c.alreadyHidden;
        // Ends the cover's pause as soon as it is asked for. Sleeps of another length stay
        // pending, so nothing else moves on by itself.
        f.sleeper.onSleep = [&](std::chrono::milliseconds length) {
            if (length == RecordingController::coverDelay)
                f.sleeper.wake();
        };
        f.record(RecordingFixture::area());
        ASSERT_EQ(f.phase(), RecordingPhase::recording);
        EXPECT_EQ(f.desktop.calls, c.atStart);
        // The length is written out here, while the callback above uses coverDelay: a changed
        // constant makes the covering row fail until this number follows.
        const bool waited = std::find(f.sleeper.requested.begin(), f.sleeper.requested.end(), 80ms)
            != f.sleeper.requested.end();
        EXPECT_EQ(waited, c.waited);
        // The list of windows follows whether the icons are hidden and not who hid them. In the
        // last row nothing is covered, yet the list is filled.
        EXPECT_EQ(f.recorder.started->includingWindows.isEmpty(), !f.desktop.hidden);
        f.controller.perform(RecordingCommand::stop);
        ASSERT_TRUE(f.waitFor(RecordingPhase::idle));
        EXPECT_EQ(f.desktop.calls, c.atEnd);
        // The desktop ends as it was found, including the row where the icons were hidden from the
        // start.
        EXPECT_EQ(f.desktop.hidden, c.alreadyHidden);
    }
}

TEST(RecordingStartTest, AFailedStartUndoesCoverAndFrameAndSaysSo)
{
    RecordingFixture f;
    CapturedLog log;
    RecordingSettings settings = f.settings.recording();
    settings.hideDesktopIcons = true;
    f.settings.setRecording(settings);
    // Wakes each sleep as it is requested, so that the cover's pause does not hold the start back
    // from its failure.
    f.sleeper.onSleep = [&](std::chrono::milliseconds) { f.sleeper.wake(); };
    f.recorder.startFailure = CaptureError::captureFailed(QStringLiteral("no screen"));
    f.record(RecordingFixture::area());
    EXPECT_EQ(f.phase(), RecordingPhase::idle);
    // The cover goes up before the recorder is asked to start, so the failure has to take it down
    // again. The bar belongs to a recording that runs and must not have shown.
    EXPECT_EQ(f.desktop.calls, (QStringList{"hide", "show"}));
    EXPECT_TRUE(f.screen.calls.contains(QStringLiteral("frame.close")));
    EXPECT_FALSE(f.screen.calls.contains(QStringLiteral("bar.show")));
    ASSERT_EQ(f.screen.toasts.size(), 1u);
    EXPECT_EQ(f.screen.toasts[0].title, QStringLiteral("Could not start recording"));
    EXPECT_EQ(f.screen.toasts[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
    // One failure leaves two differently worded lines, and neither of them twice.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[capture] Recording failed to start: ")).size(), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("[capture] Record failed: ")).size(), 1);
}

// A stop during the recorder's start once let the recording run on with no frame and no way
// to see it.
TEST(RecordingStartTest, AStopWhileTheRecorderStartsCancelsTheStartedStream)
{
    RecordingFixture f;
    // Keeps the recorder's start unfinished until the test calls releaseStart, which opens a gap
    // to act in.
    f.recorder.holdStart = true;
    f.chooseVideoUntilTheRecorderStarts(RecordingFixture::area());

    f.controller.perform(RecordingCommand::stop);
    // The phase is idle at once, without waiting for the recorder to come back from its start.
    EXPECT_EQ(f.phase(), RecordingPhase::idle);
    // No error is passed, so the start succeeds after the recording was given up. A further cancel
    // has to end that stream.
    f.recorder.releaseStart(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.recorder.calls.count(QStringLiteral("cancel")) == 2; }));
    // One more turn of the loop gives a late third cancel, a bar or a toast the chance to appear
    // before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.phase(), RecordingPhase::idle);
    EXPECT_EQ(f.recorder.calls.count(QStringLiteral("cancel")), 2) << f.recorder.calls.join(' ').toStdString();
    EXPECT_FALSE(f.screen.calls.contains(QStringLiteral("bar.show")));
    EXPECT_TRUE(f.screen.toasts.empty());
}

TEST(RecordingStartTest, ACancelDuringTheCoverWaitUncoversAndStartsNothing)
{
    RecordingFixture f;
    RecordingSettings settings = f.settings.recording();
    settings.hideDesktopIcons = true;
    f.settings.setRecording(settings);
    f.controller.start(RecordingFixture::area());
    ASSERT_TRUE(runUntil([&] { return f.presenter.setup != nullptr; }));
    f.presenter.setup->done(RecordingChoice::video);
    // No onSleep is set here, so the start stays in the cover's pause, with the desktop already
    // covered, until the test wakes it.
    ASSERT_TRUE(runUntil([&] { return f.sleeper.waiting() == 1; }));
    EXPECT_TRUE(f.desktop.hidden);

    f.controller.perform(RecordingCommand::cancel);
    // Woken after the cancel, the start resumes into a recording that is already given up. It has
    // to uncover the desktop and must not go on to the recorder.
    f.sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return !f.desktop.hidden; }));
    EXPECT_EQ(f.phase(), RecordingPhase::idle);
    EXPECT_FALSE(f.recorder.calls.contains(QStringLiteral("start")));
}

TEST(RecordingStartTest, AStaleStartLeavesTheNewerSetUpAlone)
{
    RecordingFixture f;
    f.recorder.holdStart = true;
    f.chooseVideoUntilTheRecorderStarts(RecordingFixture::area());
    // A copy, so that the first start can still be ended once a second recording is being set up.
    auto releaseOld = f.recorder.releaseStart;
    f.controller.perform(RecordingCommand::cancel);

    // A new recording is being set up when the old start comes back.
    f.presenter.setup = nullptr;
    // The pointer was cleared just before, so the wait below sees the second set-up and not what
    // the first one left behind.
    f.controller.start(RecordingFixture::wholeDisplay());
    ASSERT_TRUE(runUntil([&] { return f.presenter.setup != nullptr; }));
    // Emptied here so that whatever the old start still does to the screen stands out: the list
    // has to stay empty.
    f.screen.calls.clear();
    releaseOld(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return f.recorder.calls.count(QStringLiteral("cancel")) == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.phase(), RecordingPhase::starting);
    EXPECT_EQ(f.controller.target(), RecordingFixture::wholeDisplay());
    EXPECT_TRUE(f.screen.calls.isEmpty()) << f.screen.calls.join(' ').toStdString();

    // The newer recording must still be able to start after the old one's cancel, so it is taken
    // through to a running recorder.
    f.recorder.holdStart = false;
    f.presenter.setup->done(RecordingChoice::video);
    ASSERT_TRUE(f.waitFor(RecordingPhase::recording));
    EXPECT_TRUE(f.recorder.running);
}
