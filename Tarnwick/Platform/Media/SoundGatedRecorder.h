#pragma once

#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"

#include <memory>
#include <mutex>
#include <optional>

namespace tarnwick {

// A recorder whose recordings of the computer's sound hold the application's sound gate from
// their start until they are stopped or cancelled: what the application would play meanwhile
// would be in the movie. A recording whose computer sound could not be opened has none to
// keep ours out of, and lets the gate go. Everything else is the wrapped recorder's.
class SoundGatedRecorder final : public ScreenRecording {
public:
    SoundGatedRecorder(ScreenRecording& recorder, OwnSoundGate& gate);

    bool isRecording() const override { return m_recorder.isRecording(); }
    void prepare(RecordingOptions options) override { m_recorder.prepare(std::move(options)); }
    QCoro::Task<std::optional<CaptureError>> start(RecordingOptions options, Events events) override;
    void pause() override { m_recorder.pause(); }
    void resume() override { m_recorder.resume(); }
    void restart() override { m_recorder.restart(); }
    QCoro::Task<Result<RecordedVideo, CaptureError>> stop() override;
    QCoro::Task<> cancel() override;

private:
    // One recording's hold; let go from the main thread or from the recording's own, once.
    class Quiet {
    public:
        explicit Quiet(std::optional<OwnSoundGate::Hold> hold) : m_hold(std::move(hold)) { }
        void release();

    private:
        std::mutex m_mutex;
        std::optional<OwnSoundGate::Hold> m_hold;
    };

    ScreenRecording& m_recorder;
    OwnSoundGate& m_gate;
    std::shared_ptr<Quiet> m_quiet;
};

} // namespace tarnwick
