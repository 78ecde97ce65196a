#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace tarnwick {

class RecordingWriter;

// What the recording films, in the X server's terms.
struct CaptureRegion {
    xcb_window_t window = XCB_WINDOW_NONE;  // a top-level window; none: `rootRect` of the root
    QRect rootRect;
    QSize output;  // the movie's pixel size; pictures are scaled to it
    int framesPerSecond = 30;
    bool showsCursor = true;
    bool showsClicks = true;
};

// Grabs the screen on a thread of its own, paced by the host clock at the frame rate:
// MIT-SHM reads of the root (or of a window's own picture through XComposite, following
// its size), the cursor from XFixes drawn in, rings around clicks seen as XInput2 raw
// button presses, each picture converted for the encoder and offered to the writer. A
// frame that cannot be taken in time is dropped and counted, never made up for later.
class ScreenCaptureLoop {
public:
    // Returns once the thread has its own connection to the display and grabbing works;
    // null and the reason otherwise. Frames are taken from begin() on.
    static std::unique_ptr<ScreenCaptureLoop> start(const QByteArray& displayName, const CaptureRegion& region,
                                                    std::shared_ptr<RecordingWriter> writer, QString* error);
    // The first frame is taken now, the next ones at the frame rate from here.
    void begin();
    // Stops and waits for the thread.
    ~ScreenCaptureLoop();
    ScreenCaptureLoop(const ScreenCaptureLoop&) = delete;
    ScreenCaptureLoop& operator=(const ScreenCaptureLoop&) = delete;

private:
    class Grabbing;
    ScreenCaptureLoop() = default;
    // False when the loop ended before it was begun; `meanwhile` runs over and over while
    // waiting, and waits a little itself.
    bool awaitBegin(const std::function<void()>& meanwhile);

    std::atomic<bool> m_running{true};
    std::mutex m_mutex;
    bool m_begun = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace tarnwick
