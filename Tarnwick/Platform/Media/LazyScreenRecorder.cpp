/*
 * Forwards each recording call to a recorder that is created on demand. prepare(), start() and
 * stop() go through recorder(), which opens the plugin if need be, while the other calls act only
 * on a recorder that already exists. The X connection is held by reference and must outlive this
 * object.
 */
#include "Tarnwick/Platform/Media/LazyScreenRecorder.h"

#include "Tarnwick/Platform/Media/MediaPlugin.h"

namespace tarnwick {

LazyScreenRecorder::LazyScreenRecorder(XcbConnection& x) : m_x(x) { }

LazyScreenRecorder::~LazyScreenRecorder() = default;

Result<ScreenRecording*, CaptureError> LazyScreenRecorder::recorder()
{
    if (m_recorder)
        return m_recorder.get();
    // A failure is not stored in m_recorder, so the next call asks for the plugin again and logs
    // again.
    const auto& opened = kestrin::FeaturePlugin::shared<MediaPlugin>();
    if (const auto* error = std::get_if<kestrin::PluginError>(&opened)) {
        m_log.warn(QStringLiteral("Recording is unavailable: ") + error->description);
        return CaptureError::captureFailed(error->description);
    }
    m_recorder = std::get<const MediaPlugin*>(opened)->screenRecorder(m_x);
    return m_recorder.get();
}

bool LazyScreenRecorder::isRecording() const
{
    // Asking must not load the plugin; without a recorder nothing can be recording.
    return m_recorder && m_recorder->isRecording();
}

void LazyScreenRecorder::prepare(RecordingOptions options)
{
    if (auto live = recorder())
        live.value()->prepare(std::move(options));
}

QCoro::Task<std::optional<CaptureError>> LazyScreenRecorder::start(RecordingOptions options, Events events)
{
    auto live = recorder();
    if (!live)
        co_return live.error();
    // Made first and awaited afterwards: g++ 12 mishandles a temporary across the suspension.
    auto starting = live.value()->start(std::move(options), std::move(events));
    const std::optional<CaptureError> failed = co_await starting;
    co_return failed;
}

void LazyScreenRecorder::pause()
{
    if (m_recorder)
        m_recorder->pause();
}

void LazyScreenRecorder::resume()
{
    if (m_recorder)
        m_recorder->resume();
}

void LazyScreenRecorder::restart()
{
    if (m_recorder)
        m_recorder->restart();
}

QCoro::Task<Result<RecordedVideo, CaptureError>> LazyScreenRecorder::stop()
{
    // Without an earlier recorder this makes one, and its own stop() then decides the answer.
    auto live = recorder();
    if (!live)
        co_return live.error();
    auto stopping = live.value()->stop();
    Result<RecordedVideo, CaptureError> stopped = co_await stopping;
    co_return stopped;
}

QCoro::Task<> LazyScreenRecorder::cancel()
{
    // With no recorder there is nothing to cancel, so the task finishes at once.
    if (!m_recorder)
        co_return;
    auto cancelling = m_recorder->cancel();
    co_await cancelling;
}

} // namespace tarnwick
