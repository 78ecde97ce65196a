#include "Tarnwick/Platform/Media/SoundGatedRecorder.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A recorder that starts, or fails to, at once.
class InstantRecorder final : public ScreenRecording {
public:
    bool isRecording() const override { return running; }
    void prepare(RecordingOptions) override { }
    QCoro::Task<std::optional<CaptureError>> start(RecordingOptions, Events) override
    {
        running = !failure;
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
};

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
        bool quietWhileRunning;
    };
    const Case cases[] = {
        {"computer sound, stopped", true, false, false, true},
        {"computer sound, cancelled", true, false, true, true},
        {"microphone only", false, false, false, false},
        {"a start that fails", true, true, false, false},
    };
    for (const Case& c : cases) {
        OwnSoundGate gate;
        InstantRecorder live;
        if (c.startFails)
            live.failure = CaptureError::captureFailed(QStringLiteral("No screen"));
        SoundGatedRecorder recorder(live, gate);
        EXPECT_EQ(awaitTask(recorder.start(options(c.computerSound), {})).has_value(), c.startFails) << c.name;
        EXPECT_EQ(gate.isOpen(), !c.quietWhileRunning) << c.name;
        if (c.cancelled)
            awaitTask(recorder.cancel());
        else
            EXPECT_TRUE(awaitTask(recorder.stop())) << c.name;
        EXPECT_TRUE(gate.isOpen()) << c.name << ": still quiet after the recording";
    }
}
