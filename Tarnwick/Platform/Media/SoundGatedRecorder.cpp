/*
 * Takes the sound gate's hold before the wrapped recorder starts, when system audio is recorded,
 * and gives it back at whichever end comes first: a failed start, the event that system sound is
 * unavailable, stop or cancel. The hold sits in a Quiet shared by the event callback and m_quiet,
 * so release() can come from either side.
 */
#include "Tarnwick/Platform/Media/SoundGatedRecorder.h"

#include <utility>

namespace tarnwick {

namespace {

bool withoutComputerSound(const RecordingEvent& event)
{
    const auto* missing = std::get_if<RecordingEvent::SoundUnavailable>(&event.value);
    return missing && missing->source == RecordingEvent::SoundUnavailable::Source::system;
}

} // namespace

void SoundGatedRecorder::Quiet::release()
{
    const std::lock_guard lock(m_mutex);
    // Resetting an empty optional does nothing, so a second release has no effect.
    m_hold.reset();
}

SoundGatedRecorder::SoundGatedRecorder(ScreenRecording& recorder, OwnSoundGate& gate)
    : m_recorder(recorder), m_gate(gate)
{ }

QCoro::Task<std::optional<CaptureError>> SoundGatedRecorder::start(RecordingOptions options, Events events)
{
    // Held before the sound is taken in, so that nothing of ours comes first.
    std::optional<OwnSoundGate::Hold> hold;
    if (options.settings.recordsSystemAudio)
        hold = m_gate.hold();
    auto quiet = std::make_shared<Quiet>(std::move(hold));
    Events told = [quiet, events = std::move(events)](const RecordingEvent& event) {
        if (withoutComputerSound(event))
            quiet->release();
        if (events)
            events(event);
    };
    auto starting = m_recorder.start(std::move(options), std::move(told));
    const std::optional<CaptureError> failed = co_await starting;
    if (failed)
        quiet->release();
    else
        m_quiet = std::move(quiet);
    co_return failed;
}

QCoro::Task<Result<RecordedVideo, CaptureError>> SoundGatedRecorder::stop()
{
    auto stopping = m_recorder.stop();
    Result<RecordedVideo, CaptureError> stopped = co_await stopping;
    // Let go after the wrapped recorder has finished, so nothing of ours plays into the end of the
    // recording. The exchange leaves m_quiet empty, and a later stop or cancel finds nothing to
    // release.
    if (const auto quiet = std::exchange(m_quiet, nullptr))
        quiet->release();
    co_return stopped;
}

QCoro::Task<> SoundGatedRecorder::cancel()
{
    auto cancelling = m_recorder.cancel();
    co_await cancelling;
    if (const auto quiet = std::exchange(m_quiet, nullptr))
        quiet->release();
}

} // namespace tarnwick
