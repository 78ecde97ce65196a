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
//
// X11 has no atomic frame: an application repaints in several requests, and a picture
// read between them is torn. So after a change the picture is read only once the area has
// been quiet for a moment, and read again when a change came in around the read.
class LiveAreaCapture final : public AreaCapturing {
public:
    // How long frame() waits for a change once a picture has been handed out.
    static constexpr std::chrono::milliseconds newerWait{50};
    // How long the area must stay unchanged before it is read.
    static constexpr std::chrono::milliseconds quietTime{8};
    // Changes waited out before one read: an area that never stops changing is read anyway.
    static constexpr int maxQuietWaits = 12;
    // Reads of one frame while changes keep coming in around them; the last one is handed out.
    static constexpr int maxReads = 3;

    explicit LiveAreaCapture(AreaSourceFactory open, kestrin::Sleeper& sleeper = kestrin::Sleeper::monotonic());
    ~LiveAreaCapture() override;

    QCoro::Task<CaptureResult<QImage>> frame() override;
    void stop() override;

    bool isRunning() const { return m_source != nullptr; }

private:
    std::optional<CaptureError> start();
    // Waits until no change came in for quietTime (bounded); false when the stream ended.
    QCoro::Task<bool> quiet(std::shared_ptr<AreaFrames> frames);
    // A picture read after the area went quiet, with no change around the read.
    QCoro::Task<CaptureResult<QImage>> settledGrab(std::shared_ptr<AreaFrames> frames);

    AreaSourceFactory m_open;
    kestrin::Sleeper& m_sleeper;
    // Shared with a frame() that waits on it while the stream is stopped.
    std::shared_ptr<AreaFrames> m_frames;
    std::unique_ptr<AreaSource> m_source;
    qint64 m_handedOut = 0;
    std::optional<QImage> m_last;
};

} // namespace tarnwick
