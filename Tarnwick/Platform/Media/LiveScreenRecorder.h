#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Platform/Media/ScreenCaptureLoop.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QFuture>

#include <memory>
#include <optional>
#include <vector>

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
    void prepare(RecordingOptions options) override;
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
    class EventRelay;
    // A session opened and warming up (or warm), not yet begun.
    struct Opened {
        RecordingOptions options;
        std::unique_ptr<Session> session;
        std::vector<RecordingEvent> missingSound;
        QFuture<void> warm;  // finished once the encoders' warm-up is over
        CancellationToken stop;  // ends the warm-up early
        Opened();
        Opened(Opened&&) noexcept;
        Opened& operator=(Opened&&) noexcept;
        ~Opened();
    };
    // A start that waits for its encoders' warm-up.
    struct Starting {
        CancellationToken stop;
        QFuture<void> over;  // once the start has returned
    };

    CaptureResult<Opened> open(const RecordingOptions& options);
    // Same target, settings and kind of file: a prepared session serves.
    static bool serves(const RecordingOptions& prepared, const RecordingOptions& asked);
    QCoro::Task<> abandonStart();
    static QCoro::Task<> soundDelivered(const Session& session, qint64 at);
    // Beyond how late a source has delivered so far, how long a stop waits for its sound.
    static constexpr qint64 soundWaitSlack = 250'000;
    static constexpr qint64 soundWaitLimit = 3'000'000;

    XcbConnection& m_x;
    AppLog m_log{LogCategory::capture};
    std::unique_ptr<Session> m_session;
    std::optional<Starting> m_starting;
    std::unique_ptr<Opened> m_prepared;
};

} // namespace tarnwick
