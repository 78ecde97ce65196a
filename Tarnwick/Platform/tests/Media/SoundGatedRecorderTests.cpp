/*
 * Checks when the gate for the program's own sounds is closed and opened around a recording. Calls
 * go through the recorder under test to a fake that completes at once, and the fake's events come
 * back through it to a list in the test. The gate is read once after start and again after stop or
 * cancel, for each row of a table.
 */
#include "Tarnwick/Platform/Media/SoundGatedRecorder.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A recorder that starts, or fails to, at once.
class InstantRecorder final : public ScreenRecording {
public:
    bool isRecording() const override { return running; }
    void prepare(RecordingOptions) override { }
    QCoro::Task<std::optional<CaptureError>> start(RecordingOptions, Events events) override
    {
        // A failure set beforehand both keeps the recorder from running and is what start returns;
        // without one, the empty optional means success.
        running = !failure;
        // As the live recorder does, a sound source left out is told once capture runs.
        if (running) {
            // The events go out before start completes, so the gate already reflects them when the
            // test reads it.
            for (const auto source : missing)
                events(RecordingEvent{RecordingEvent::SoundUnavailable{source, QStringLiteral("No sound server")}});
        }
        co_return failure;
    }
    void pause() override { }
    void resume() override { }
    void restart() override { }
    QCoro::Task<Result<RecordedVideo, CaptureError>> stop() override
    {
        running = false;
        co_return RecordedVideo{QStringLiteral("/tmp/movie.mov"), 1.0, 400, 300, {}};
    }
    QCoro::Task<> cancel() override
    {
        running = false;
        co_return;
    }

    bool running = false;
    std::optional<CaptureError> failure;
    // Reported in this order, so a row can put the microphone before the system sound.
    std::vector<RecordingEvent::SoundUnavailable::Source> missing;
};

// The microphone is on in every case, so only the computer's sound makes the difference.
RecordingOptions options(bool computerSound)
{
    RecordingOptions result;
    result.settings.recordsSystemAudio = computerSound;
    result.settings.recordsMicrophone = true;
    return result;
}

} // namespace

TEST(SoundGatedRecorder, OnlyARunningRecordingOfTheComputersSoundKeepsOurSoundsQuiet)
{
    struct Case {
        const char* name;
        bool computerSound;
        bool startFails;
        bool cancelled;  // else stopped
        // Expected state right after start: true means the gate is closed.
        bool quietWhileRunning;
        std::vector<RecordingEvent::SoundUnavailable::Source> missing = {};
    };
    using Source = RecordingEvent::SoundUnavailable::Source;
    const Case cases[] = {
        {"computer sound, stopped", true, false, false, true},
        {"computer sound, cancelled", true, false, true, true},
        {"microphone only", false, false, false, false},
        {"a start that fails", true, true, false, false},
        // Nothing of the computer's sound is recorded: ours cannot get into the movie.
        {"computer sound not opened", true, false, false, false, {Source::system}},
        {"computer sound not opened, cancelled", true, false, true, false, {Source::microphone, Source::system}},
        {"microphone not opened", true, false, false, true, {Source::microphone}},
    };
    for (const Case& c : cases) {
        OwnSoundGate gate;
        // Declared before the recorder that is built on them, the gate and the fake outlive it.
        InstantRecorder live;
        if (c.startFails)
            live.failure = CaptureError::captureFailed(QStringLiteral("No screen"));
        live.missing = c.missing;
        SoundGatedRecorder recorder(live, gate);
        std::vector<RecordingEvent> told;
        // The awaited value is an error, so having one must match startFails.
        EXPECT_EQ(awaitTask(recorder.start(options(c.computerSound),
                                           [&told](const RecordingEvent& event) { told.push_back(event); }))
                      .has_value(),
                  c.startFails)
            << c.name;
        EXPECT_EQ(told.size(), c.missing.size()) << c.name << ": every event still reaches the owner";
        EXPECT_EQ(gate.isOpen(), !c.quietWhileRunning) << c.name;
        // The row whose start fails takes the stop branch too; the fake returns a movie whether or
        // not it ever ran.
        if (c.cancelled)
            awaitTask(recorder.cancel());
        else
            EXPECT_TRUE(awaitTask(recorder.stop())) << c.name;
        EXPECT_TRUE(gate.isOpen()) << c.name << ": still quiet after the recording";
    }
}
