#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Platform/Media/RecordedVideo.h"
#include "Tarnwick/Platform/Media/RecordingEvent.h"
#include "Tarnwick/Platform/Media/RecordingOptions.h"
#include "Tarnwick/Platform/Result.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tarnwick {

// Records the screen into a movie file. Main thread only.
class ScreenRecording {
public:
    // Called on the recording's own threads; the owner moves each event to its thread.
    using Events = std::function<void(const RecordingEvent&)>;

    virtual ~ScreenRecording() = default;

    virtual bool isRecording() const = 0;
    // Readies a recording ahead of start(), while the user still sets it up: sound opened,
    // encoders warmed, the screen's side made ready. start() with the same options (the file
    // may be another of the same kind) then only begins. A later prepare() replaces it;
    // cancel() ends it. Nothing happens while a recording runs.
    virtual void prepare(RecordingOptions options) = 0;
    // Returns once capture runs; nothing, or why it could not start. A sound source that
    // cannot be opened is left out and told as an event. A stop() or cancel() before it
    // returns ends it without a recording.
    virtual QCoro::Task<std::optional<CaptureError>> start(RecordingOptions options, Events events) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The movie so far is deleted; the next frame begins a new one in the same file.
    virtual void restart() = 0;
    virtual QCoro::Task<Result<RecordedVideo, CaptureError>> stop() = 0;
    // Deletes the movie file; nothing is returned.
    virtual QCoro::Task<> cancel() = 0;
};

} // namespace tarnwick
