#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Platform/X11/AreaCapturing.h"
#include "Tarnwick/Platform/X11/AreaFrames.h"
#include "Tarnwick/Platform/X11/AreaSource.h"

#include <chrono>
#include <memory>
#include <optional>

namespace tarnwick {

// The live stream of an area: a watch (AreaSource) reports changes, and a picture is read
// only when one is handed out and the area changed since the last. Each stream starts
// with one change, so a page that never moves still gives its first frame. A failure ends
// that stream only: after stop() the next frame() starts a clean one.
class LiveAreaCapture final : public AreaCapturing {
public:
    // How long frame() waits for a change once a picture has been handed out.
    static constexpr std::chrono::milliseconds newerWait{50};

    explicit LiveAreaCapture(AreaSourceFactory open, kestrin::Sleeper& sleeper = kestrin::Sleeper::monotonic());
    ~LiveAreaCapture() override;

    QCoro::Task<CaptureResult<QImage>> frame() override;
    void stop() override;

    bool isRunning() const { return m_source != nullptr; }

private:
    std::optional<CaptureError> start();

    AreaSourceFactory m_open;
    kestrin::Sleeper& m_sleeper;
    // Shared with a frame() that waits on it while the stream is stopped.
    std::shared_ptr<AreaFrames> m_frames;
    std::unique_ptr<AreaSource> m_source;
    qint64 m_handedOut = 0;
    std::optional<QImage> m_last;
};

} // namespace tarnwick
