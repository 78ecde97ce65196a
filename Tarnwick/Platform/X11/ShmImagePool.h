#pragma once

#include <QImage>
#include <QtGlobal>

#include <cstddef>
#include <memory>

namespace tarnwick {

class ShmSegment;
class XcbConnection;

// Shared-memory segments that still pictures are read into and then live in, without a
// copy. A picture holds its segment until its last copy goes (on any thread); the segment
// then waits for the next grab. Memory the process has touched before costs no page faults
// when it is filled again, and fresh memory costs more than the grab itself (about 40 ms
// for a 1080p screen on a loaded machine). Idle segments stay mapped: keep() bounds them,
// and rest() gives their memory back while they stay attached: the taker of a released one
// (ShmSegment::isReleased) populates it.
// Main thread, except that pictures may be let go anywhere.
class ShmImagePool {
public:
    explicit ShmImagePool(const XcbConnection& x);
    // Idle segments are detached now; those still in pictures are freed when the pictures go.
    ~ShmImagePool();
    ShmImagePool(const ShmImagePool&) = delete;
    ShmImagePool& operator=(const ShmImagePool&) = delete;

    // The smallest idle segment of `size` bytes up to twice that, else a new one; nothing
    // when the server cannot share memory with us.
    std::unique_ptr<ShmSegment> take(size_t size);
    // A picture over the segment's first bytes; the segment comes back when it goes.
    QImage wrap(std::unique_ptr<ShmSegment> segment, int width, int height, int bytesPerLine, QImage::Format format);
    // Gives a segment back unused.
    void giveBack(std::unique_ptr<ShmSegment> segment);
    // Gives the segment its memory (ShmSegment::populate) on a pool thread, then takes it in
    // as idle; a grab meanwhile makes one of its own. Let go of there if the pool is gone.
    void populateInBackground(std::unique_ptr<ShmSegment> segment);

    // Gives the memory of the idle segments back to the system, and of those that come back
    // before the next take(); the segments stay, their pages to be populated again.
    void rest();
    // At most this many idle segments are kept (one a display); the others are dropped.
    void keep(qsizetype count);
    qsizetype idleCount() const;
    // Segments made so far: a warm pool makes none.
    qsizetype madeCount() const { return m_made; }
    // Bytes of the idle segments: what the pool holds at rest.
    size_t idleBytes() const;
    // Bytes of the idle segments whose memory went (ShmSegment::isReleased).
    size_t releasedBytes() const;

private:
    struct Shelf;
    struct Lent;

    const XcbConnection& m_x;
    std::shared_ptr<Shelf> m_shelf;
    qsizetype m_made = 0;
};

} // namespace tarnwick
