#include "Tarnwick/Platform/Media/SoundGatedRecorder.h"

namespace tarnwick {

SoundGatedRecorder::SoundGatedRecorder(ScreenRecording& recorder, OwnSoundGate& gate)
    : m_recorder(recorder), m_gate(gate)
{ }

QCoro::Task<std::optional<CaptureError>> SoundGatedRecorder::start(RecordingOptions options, Events events)
{
    // Held before the sound is taken in, so that nothing of ours comes first.
    std::optional<OwnSoundGate::Hold> hold;
    if (options.settings.recordsSystemAudio)
        hold = m_gate.hold();
    auto starting = m_recorder.start(std::move(options), std::move(events));
    const std::optional<CaptureError> failed = co_await starting;
    if (!failed)
        m_hold = std::move(hold);
    co_return failed;
}

QCoro::Task<Result<RecordedVideo, CaptureError>> SoundGatedRecorder::stop()
{
    auto stopping = m_recorder.stop();
    Result<RecordedVideo, CaptureError> stopped = co_await stopping;
    m_hold.reset();
    co_return stopped;
}

QCoro::Task<> SoundGatedRecorder::cancel()
{
    auto cancelling = m_recorder.cancel();
    co_await cancelling;
    m_hold.reset();
}

} // namespace tarnwick
