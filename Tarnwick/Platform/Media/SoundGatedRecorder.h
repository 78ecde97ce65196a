#pragma once

#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"

#include <optional>

namespace tarnwick {

// A recorder whose recordings of the computer's sound hold the application's sound gate from
// their start until they are stopped or cancelled: what the application would play meanwhile
// would be in the movie. Everything else is the wrapped recorder's.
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
    ScreenRecording& m_recorder;
    OwnSoundGate& m_gate;
    std::optional<OwnSoundGate::Hold> m_hold;
};

} // namespace tarnwick
