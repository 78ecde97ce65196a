#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Platform/Media/ScreenCaptureLoop.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace tarnwick {

class XcbConnection;

// Screen recording on X11: a display, an area or a window, grabbed on a thread of its own
// (ScreenCaptureLoop), with the default speakers' sound (the monitor of the default sink)
// and a microphone from the sound server, all written by a RecordingWriter. A sound source
// that cannot be had (no server, no microphone) leaves its track out and is told as an event;
// the recording goes on.
class LiveScreenRecorder : public ScreenRecording {
public:
    explicit LiveScreenRecorder(XcbConnection& x);
    // A recording still running is ended: what its fragments hold stays playable.
    ~LiveScreenRecorder() override;

    bool isRecording() const override { return m_session != nullptr; }
    QCoro::Task<std::optional<CaptureError>> start(RecordingOptions options, Events events) override;
    void pause() override;
    void resume() override;
    void restart() override;
    QCoro::Task<Result<RecordedVideo, CaptureError>> stop() override;
    QCoro::Task<> cancel() override;

    // What the options film and at which pixel size.
    CaptureResult<CaptureRegion> region(const RecordingOptions& options) const;

private:
    struct Session;
    // A start that waits for its encoders' warm-up.
    struct Starting {
        CancellationToken stop;
        QFuture<void> over;  // once the start has returned
    };

    QCoro::Task<> abandonStart();

    XcbConnection& m_x;
    AppLog m_log{LogCategory::capture};
    std::unique_ptr<Session> m_session;
    std::optional<Starting> m_starting;
};

} // namespace tarnwick
