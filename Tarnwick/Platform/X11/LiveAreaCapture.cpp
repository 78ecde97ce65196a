/*
 * Gives a picture of a screen area for each call of frame(), starting the watch when none runs.
 * AreaFrames counts the reported changes, and m_handedOut holds the count that the last picture
 * covers. While the two are equal, frame() waits a limited time and then gives the last picture
 * again; otherwise the area is left to go quiet and is read. The coroutines hold their own pointer
 * to the frames and compare it with m_frames after a wait to notice a stop.
 */
#include "Tarnwick/Platform/X11/LiveAreaCapture.h"

#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"

#include <algorithm>

namespace tarnwick {

LiveAreaCapture::LiveAreaCapture(AreaSourceFactory open, kestrin::Sleeper& sleeper)
    : m_open(std::move(open)), m_sleeper(sleeper)
{
}

LiveAreaCapture::~LiveAreaCapture()
{
    stop();
}

std::optional<CaptureError> LiveAreaCapture::start()
{
    // Kept in locals until the source has opened, so a failed start leaves the members as they
    // were.
    auto frames = std::make_shared<AreaFrames>(m_sleeper);
    auto source = m_open(*frames);
    if (!source)
        return LiveScreenCapturer::mapped(source.error());
    m_frames = std::move(frames);
    m_source = std::move(source).value();
    m_handedOut = 0;
    m_last.reset();
    // Puts the number above the 0 handed out, so the first frame() reads without waiting for a
    // change.
    m_frames->changed();
    return std::nullopt;
}

void LiveAreaCapture::stop()
{
    // The source goes first: it reports to the frames.
    m_source.reset();
    if (m_frames)
        m_frames->stopped();
    m_frames.reset();
}

QCoro::Task<CaptureResult<QImage>> LiveAreaCapture::frame()
{
    if (!m_source) {
        if (auto failed = start())
            co_return *failed;
    }
    // Held by the coroutine itself, so the frames outlive a stop() that comes during the wait.
    const std::shared_ptr<AreaFrames> frames = m_frames;
    m_source->poll();
    if (frames->failure())
        co_return LiveScreenCapturer::mapped(*frames->failure());
    if (frames->number() == m_handedOut) {
        auto waiting = frames->next(m_handedOut, newerWait);
        co_await waiting;
        if (frames->failure())
            co_return LiveScreenCapturer::mapped(*frames->failure());
        // Stopped while waiting: this stream has nothing more to give.
        if (frames != m_frames)
            co_return CaptureError::captureFailed(QStringLiteral("The area stream was stopped"));
    }
    // A copy: QCoro's co_return of an lvalue of another type moves from it.
    if (frames->number() == m_handedOut && m_last)
        co_return CaptureResult<QImage>(*m_last);
    auto grabbing = settledGrab(frames);
    co_return co_await grabbing;
}

// Each round waits for a change or for quietTime, and a round that leaves the number as it was
// ends the wait. An area that never rests, such as a video, still gives true after maxQuietWaits
// rounds. False means that the stream failed or was stopped.
QCoro::Task<bool> LiveAreaCapture::quiet(std::shared_ptr<AreaFrames> frames)
{
    for (int wait = 0; wait < maxQuietWaits; ++wait) {
        const qint64 seen = frames->number();
        auto waiting = frames->next(seen, quietTime);
        co_await waiting;
        // Tested before m_source is used, because stop() resets it.
        if (frames != m_frames)
            co_return false;
        m_source->poll();
        if (frames->failure())
            co_return false;
        if (frames->number() == seen)
            co_return true;
    }
    co_return true;
}

QCoro::Task<CaptureResult<QImage>> LiveAreaCapture::settledGrab(std::shared_ptr<AreaFrames> frames)
{
    // The start is no drawing: a still area is read at once.
    bool changing = frames->number() > std::max<qint64>(m_handedOut, 1);
    for (int read = 1;; ++read) {
        if (changing) {
            auto waiting = quiet(frames);
            if (!co_await waiting) {
                if (frames->failure())
                    co_return LiveScreenCapturer::mapped(*frames->failure());
                co_return CaptureError::captureFailed(QStringLiteral("The area stream was stopped"));
            }
        }
        // Taken before the read, so that a change during it leaves the number ahead of m_handedOut
        // and is not lost.
        const qint64 number = frames->number();
        auto grabbed = m_source->grab();
        if (!grabbed) {
            // Recorded in the frames too, so later calls of frame() fail until the stream is
            // started anew.
            frames->failed(grabbed.error());
            co_return LiveScreenCapturer::mapped(grabbed.error());
        }
        // Changes the server made before the read come in ahead of its reply.
        m_source->poll();
        if (frames->failure())
            co_return LiveScreenCapturer::mapped(*frames->failure());
        m_handedOut = number;
        m_last = std::move(grabbed).value();
        changing = frames->number() != number;
        // If the number was 5 before the read and is 6 now, the picture may be half old, so it is
        // read again after a quiet time. The last read allowed is given as it is; with 5 handed
        // out, the next frame() reads again.
        if (!changing || read == maxReads)
            co_return CaptureResult<QImage>(*m_last);
    }
}

} // namespace tarnwick
