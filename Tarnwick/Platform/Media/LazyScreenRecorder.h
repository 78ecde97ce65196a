#pragma once

#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <memory>

namespace tarnwick {

class XcbConnection;

// The screen recorder of the media plugin (a LiveScreenRecorder), made on the first prepare()
// or start(), so that FFmpeg is not loaded before anyone records. When the plugin cannot be
// had, prepare() does nothing and start() fails with its reason; both log it.
class LazyScreenRecorder final : public ScreenRecording {
public:
    explicit LazyScreenRecorder(XcbConnection& x);
    ~LazyScreenRecorder() override;

    bool isRecording() const override;
    void prepare(RecordingOptions options) override;
    QCoro::Task<std::optional<CaptureError>> start(RecordingOptions options, Events events) override;
    void pause() override;
    void resume() override;
    void restart() override;
    QCoro::Task<Result<RecordedVideo, CaptureError>> stop() override;
    QCoro::Task<> cancel() override;

private:
    // The plugin's recorder, made now if need be; or why there is none.
    Result<ScreenRecording*, CaptureError> recorder();

    XcbConnection& m_x;
    AppLog m_log{LogCategory::capture};
    std::unique_ptr<ScreenRecording> m_recorder;
};

} // namespace tarnwick
