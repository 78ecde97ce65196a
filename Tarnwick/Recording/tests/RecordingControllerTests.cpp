// The controller's phases, commands, clock and the recorder's events.
#include "Tarnwick/Recording/tests/RecordingFakes.h"

#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;
using namespace std::chrono_literals;

namespace {

// Brings a fresh controller into the phase and forgets the calls that took it there.
void bringTo(RecordingFixture& f, RecordingPhase phase)
{
    // A failed ASSERT in here leaves only this function, not the test that called it, which then
    // goes on in whatever phase was reached.
    switch (phase) {
    case RecordingPhase::idle:
        break;
    case RecordingPhase::starting:
        f.controller.start(RecordingFixture::area());
        // start finishes its work in the event loop; the prepared recorder is the sign that it got
        // this far.
        ASSERT_TRUE(runUntil([&] { return f.recorder.prepared.has_value(); }));
        break;
    case RecordingPhase::recording:
        f.record(RecordingFixture::area());
        break;
    case RecordingPhase::paused:
        f.record(RecordingFixture::area());
        f.controller.perform(RecordingCommand::pauseOrResume);
        break;
    case RecordingPhase::finishing:
        // Set before the stop, so that the store holds the delivery back and the controller stays
        // in finishing. Once releaseDeliver is filled, the delivery has been reached.
        f.store.holdDeliver = true;
        f.record(RecordingFixture::area());
        f.controller.perform(RecordingCommand::stop);
        ASSERT_TRUE(runUntil([&] { return bool(f.store.releaseDeliver); }));
        break;
    }
    ASSERT_EQ(f.phase(), phase);
    f.recorder.calls.clear();
    f.screen.calls.clear();
}

} // namespace

TEST(RecordingControllerTest, EachCommandInEachPhase)
{
    using P = RecordingPhase;
    using C = RecordingCommand;
    // While starting, stop does the same as cancel: the recorder is cancelled and the setup ends
    // as cancelled. A restart from paused must also resume the recorder, in that order. While
    // finishing, all four commands are ignored.
    const struct {
        P from;
        C command;
        P after;  // once the event loop has settled
        QStringList recorder;
        QStringList screen;
    } cases[] = {
        {P::idle, C::stop, P::idle, {}, {}},
        {P::idle, C::pauseOrResume, P::idle, {}, {}},
        {P::idle, C::restart, P::idle, {}, {}},
        {P::idle, C::cancel, P::idle, {}, {}},
        {P::starting, C::stop, P::idle, {"cancel"}, {"setup.done cancelled", "frame.close"}},
        {P::starting, C::cancel, P::idle, {"cancel"}, {"setup.done cancelled", "frame.close"}},
        {P::starting, C::pauseOrResume, P::starting, {}, {}},
        {P::starting, C::restart, P::starting, {}, {}},
        {P::recording, C::pauseOrResume, P::paused, {"pause"}, {}},
        {P::recording, C::restart, P::recording, {"restart"}, {}},
        {P::recording, C::stop, P::idle, {"stop"}, {"bar.hide", "frame.close"}},
        {P::recording, C::cancel, P::idle, {"cancel"}, {"bar.hide", "frame.close"}},
        {P::paused, C::pauseOrResume, P::recording, {"resume"}, {}},
        {P::paused, C::restart, P::recording, {"restart", "resume"}, {}},
        {P::paused, C::stop, P::idle, {"stop"}, {"bar.hide", "frame.close"}},
        {P::paused, C::cancel, P::idle, {"cancel"}, {"bar.hide", "frame.close"}},
        {P::finishing, C::stop, P::finishing, {}, {}},
        {P::finishing, C::pauseOrResume, P::finishing, {}, {}},
        {P::finishing, C::restart, P::finishing, {}, {}},
        {P::finishing, C::cancel, P::finishing, {}, {}},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(rawText(c.from)) + " × " + std::string(rawText(c.command));
        RecordingFixture f;
        bringTo(f, c.from);
        f.controller.perform(c.command);
        // The result is not used, as the checks below report a timeout with more detail. Waiting
        // for the phase alone would not do: a restart while recording begins and ends in the same
        // phase, so the number of calls is awaited too. The >= lets a surplus call through to the
        // comparison, which then fails.
        runUntil([&] { return f.phase() == c.after && f.recorder.calls.size() >= c.recorder.size(); }, 2000);
        EXPECT_EQ(f.phase(), c.after) << name;
        EXPECT_EQ(f.recorder.calls, c.recorder) << name;
        // The clock's ticks leave no trace here; the windows' calls do.
        EXPECT_EQ(f.screen.calls, c.screen) << name;
    }
}

TEST(RecordingControllerTest, AStartIsIgnoredUnlessIdle)
{
    for (RecordingPhase phase : {RecordingPhase::starting, RecordingPhase::recording, RecordingPhase::paused,
                                 RecordingPhase::finishing}) {
        RecordingFixture f;
        bringTo(f, phase);
        // Kept only to compare addresses: a second start that got through would have put another
        // setup in its place.
        FakeSetup* setup = f.presenter.setup;
        // A different target from the one bringTo uses, so the target check below can tell which
        // start counted.
        f.controller.start(RecordingFixture::wholeDisplay());
        // Gives work that a wrongly accepted start might have queued a chance to run before the
        // checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.phase(), phase) << rawText(phase);
        EXPECT_EQ(f.presenter.setup, setup) << rawText(phase);
        EXPECT_EQ(f.controller.target(), RecordingFixture::area()) << rawText(phase);
        EXPECT_TRUE(f.recorder.calls.isEmpty()) << rawText(phase);
    }
}

TEST(RecordingControllerTest, PauseBanksTheTimeAndTheClockCountsOnlyRunningSegments)
{
    RecordingFixture f;
    f.record(RecordingFixture::area());
    ASSERT_EQ(f.phase(), RecordingPhase::recording);
    f.advance(10300ms);
    f.controller.perform(RecordingCommand::pauseOrResume);
    // No tick has been woken since the clock moved, so the pause itself must have read the clock
    // and added the 10.3 seconds.
    EXPECT_DOUBLE_EQ(f.controller.status().elapsed().count(), 10.3);

    // The clock goes on ticking through the pause; the time does not grow.
    f.advance(5000ms);
    f.sleeper.wake();
    // A tick ends by asking the sleeper for the next wait, so a further request shows that the
    // woken tick is done.
    ASSERT_TRUE(runUntil([&] { return f.sleeper.requested.size() >= 2; }));
    EXPECT_DOUBLE_EQ(f.controller.status().elapsed().count(), 10.3);
    EXPECT_EQ(f.controller.status().elapsedText(), QStringLiteral("0:10"));

    f.controller.perform(RecordingCommand::pauseOrResume);
    f.advance(2000ms);
    // Counted before the wake; counted after it, the new request might be included already and the
    // wait would never end.
    const std::size_t ticks = f.sleeper.requested.size();
    f.sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return f.sleeper.requested.size() > ticks; }));
    // 10.3 seconds banked plus 2 since resuming; the 5 seconds of the pause are left out.
    EXPECT_DOUBLE_EQ(f.controller.status().elapsed().count(), 12.3);
    EXPECT_EQ(f.sleeper.requested.back(), RecordingController::tickInterval);
}

TEST(RecordingControllerTest, RestartWhilePausedResumesAndCountsFromZero)
{
    RecordingFixture f;
    f.record(RecordingFixture::area());
    f.advance(4000ms);
    f.controller.perform(RecordingCommand::pauseOrResume);
    f.advance(1000ms);
    f.controller.perform(RecordingCommand::restart);
    EXPECT_EQ(f.phase(), RecordingPhase::recording);
    // Zero at once, before any tick. The 4 seconds recorded and the second spent paused are both
    // dropped, so the 1.5 seconds that follow are all that is counted.
    EXPECT_EQ(f.controller.status().elapsed().count(), 0);
    f.advance(1500ms);
    const std::size_t ticks = f.sleeper.requested.size();
    f.sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return f.sleeper.requested.size() > ticks; }));
    EXPECT_DOUBLE_EQ(f.controller.status().elapsed().count(), 1.5);
}

TEST(RecordingControllerTest, AMicrophoneQuietForMoreThanFiveSecondsIsFlagged)
{
    RecordingFixture f;
    f.record(RecordingFixture::area());
    // A level of 0 and not an empty one: this recording has a microphone that has not been heard
    // yet.
    ASSERT_EQ(f.controller.status().microphoneLevel(), std::optional<float>(0));
    // Moves the clock first and wakes the tick after, so the tick sees the new time; then waits
    // until that tick has asked for its next sleep.
    const auto tickAfter = [&](std::chrono::milliseconds wait) {
        f.advance(wait);
        const std::size_t ticks = f.sleeper.requested.size();
        f.sleeper.wake();
        EXPECT_TRUE(runUntil([&] { return f.sleeper.requested.size() > ticks; }));
    };
    // A level of exactly 0.001 still counts as quiet and does not start the five seconds again.
    // That is why the flag comes at 5001 ms, counted from the start.
    f.controller.handle({RecordingEvent::MicrophoneLevel{0.001f}});  // not above the limit
    tickAfter(5000ms);
    EXPECT_FALSE(f.controller.status().microphoneSilent()) << "exactly five seconds is not silent yet";
    tickAfter(1ms);
    EXPECT_TRUE(f.controller.status().microphoneSilent());

    // The level is taken over at once, while the flag is checked only after the next tick. 0.0011
    // is just above the limit and ends the silence.
    f.controller.handle({RecordingEvent::MicrophoneLevel{0.0011f}});
    EXPECT_EQ(f.controller.status().microphoneLevel(), std::optional<float>(0.0011f));
    tickAfter(1ms);
    EXPECT_FALSE(f.controller.status().microphoneSilent());

    // While paused the flag stays as it was.
    f.controller.perform(RecordingCommand::pauseOrResume);
    // Eight seconds would be enough to set the flag in a running recording.
    tickAfter(8000ms);
    EXPECT_FALSE(f.controller.status().microphoneSilent());
}

TEST(RecordingControllerTest, ARecordingWithoutTheMicrophoneIsNeverSilent)
{
    RecordingFixture f;
    RecordingSettings settings = f.settings.recording();
    settings.recordsMicrophone = false;
    // Stored before the recording starts, which is when the choice of microphone has to be in
    // place.
    f.settings.setRecording(settings);
    f.record(RecordingFixture::area());
    f.advance(20s);
    f.sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return f.sleeper.requested.size() >= 2; }));
    // Empty and not 0, so there is nothing to call silent even after 20 seconds.
    EXPECT_EQ(f.controller.status().microphoneLevel(), std::nullopt);
    EXPECT_FALSE(f.controller.status().microphoneSilent());
}

TEST(RecordingControllerTest, TheFrameFollowsTheRecordedWindowAtTheNextTick)
{
    RecordingFixture f;
    f.record(RecordingFixture::window());
    ASSERT_EQ(f.phase(), RecordingPhase::recording);
    FakeFrame* frame = f.presenter.frame;
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->adjustable);

    const GlobalRect moved(300, 200, 700, 500);
    // Changing the entry tells the controller nothing by itself; the frame moves when the woken
    // tick looks the window up.
    f.windowFrames[42] = moved;
    f.sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return frame->rect() == moved; }));
    EXPECT_EQ(f.sleeper.requested.back(), 250ms);

    // A window that has gone leaves the frame where it was.
    f.windowFrames.remove(42);
    const std::size_t ticks = f.sleeper.requested.size();
    f.sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return f.sleeper.requested.size() > ticks; }));
    EXPECT_EQ(frame->rect(), moved);
    // The one call is the move. The tick that found no window made none.
    EXPECT_EQ(f.screen.calls.count(QStringLiteral("frame.follow")), 1);
}

TEST(RecordingControllerTest, EventsFromTheRecordersThreadAreHandledOnTheMainThreadOneCallEach)
{
    RecordingFixture f;
    CapturedLog log;
    f.record(RecordingFixture::area());
    ASSERT_TRUE(f.recorder.events);
    // Calls the callback from a second thread, as a recorder would. The join comes before the main
    // thread's event loop runs, so a callback that waited for the main thread would hang here.
    std::thread recorderThread([&] {
        for (int i = 0; i < 3; ++i)
            f.recorder.events({RecordingEvent::Started{}});
        f.recorder.events({RecordingEvent::MicrophoneLevel{0.5f}});
    });
    recorderThread.join();
    // The level was sent last, so once it shows, the three events sent before it have been
    // handled. Three log lines then prove that equal events are not merged into one.
    ASSERT_TRUE(runUntil([&] { return f.controller.status().microphoneLevel() == std::optional<float>(0.5f); }));
    EXPECT_EQ(log.lines().filter(QStringLiteral("[capture] Recording's first frame written")).size(), 3);
}

TEST(RecordingControllerTest, AnInterruptedStreamKeepsWhatWasRecordedWithANotice)
{
    for (RecordingPhase phase : {RecordingPhase::recording, RecordingPhase::paused}) {
        RecordingFixture f;
        CapturedSinks sinks;
        bringTo(f, phase);
        // Ends the recording by way of the store, so what was recorded is delivered, from a pause
        // as well as from a running recording.
        f.controller.handle({RecordingEvent::Interrupted{QStringLiteral("The display went away")}});
        ASSERT_TRUE(f.waitFor(RecordingPhase::idle));
        // Stops the test if there is no toast, as the next check reads the first one.
        ASSERT_EQ(f.screen.toasts.size(), 1u);
        EXPECT_EQ(f.screen.toasts[0], (Screen::Toast{QStringLiteral("Recording stopped"),
                                                     QStringLiteral("The display went away"),
                                                     QStringLiteral("stop.circle.fill")}));
        EXPECT_EQ(f.store.calls, QStringList{"deliver"});
        EXPECT_EQ(f.finished.size(), 1u);
        ASSERT_FALSE(sinks.reports.empty());
        EXPECT_EQ(sinks.reports.back().policy, kestrin::ReportPolicy::always);
        EXPECT_TRUE(sinks.reports.back().message.contains(QStringLiteral("Recording interrupted: The display went away")));
    }
}

TEST(RecordingControllerTest, AnInterruptionOutsideARecordingIsOnlyLogged)
{
    for (RecordingPhase phase : {RecordingPhase::idle, RecordingPhase::starting, RecordingPhase::finishing}) {
        RecordingFixture f;
        CapturedLog log;
        // The log is captured from before this call, so the count below looks for the message and
        // not for the number of lines.
        bringTo(f, phase);
        f.controller.handle({RecordingEvent::Interrupted{QStringLiteral("gone")}});
        // A toast or a change of phase might be queued, so the event loop runs once before the
        // checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.phase(), phase) << rawText(phase);
        EXPECT_TRUE(f.screen.toasts.empty()) << rawText(phase);
        EXPECT_EQ(log.lines().filter(QStringLiteral("Recording interrupted: gone")).size(), 1) << rawText(phase);
    }
}

TEST(RecordingControllerTest, ALevelThatArrivesAfterTheResetDoesNotOutliveTheRecording)
{
    RecordingFixture f;
    f.record(RecordingFixture::area());
    f.controller.perform(RecordingCommand::stop);
    ASSERT_TRUE(f.waitFor(RecordingPhase::idle));
    // Stands for a level still on its way when the recording ended. Taken over now, it would leave
    // the idle status with a microphone level.
    f.controller.handle({RecordingEvent::MicrophoneLevel{0.4f}});
    EXPECT_EQ(f.controller.status().microphoneLevel(), std::nullopt);
}
