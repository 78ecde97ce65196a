#pragma once

#include <xcb/shm.h>

#include <cstddef>
#include <memory>

namespace tarnwick {

class XcbConnection;

// One System V shared-memory segment attached to this process and to the X server, for
// MIT-SHM image transfers. The segment is marked for removal as soon as both sides hold it,
// so it disappears with the last detach even if the process dies.
class ShmSegment {
public:
    // Nothing when the segment cannot be made or the server cannot attach it (a remote
    // display, no MIT-SHM).
    static std::unique_ptr<ShmSegment> create(const XcbConnection& x, size_t size);
    ~ShmSegment();
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    xcb_shm_seg_t id() const { return m_id; }
    const unsigned char* data() const { return m_data; }
    unsigned char* data() { return m_data; }
    size_t size() const { return m_size; }

    // Gives every page of this side its memory now, and tells the hypervisor of each
    // (pages::populate): a page first met by a read or a write costs a fault of its own, some
    // 15 µs on a virtual machine, 8,100 of them for a 4K screen. Any thread, while nothing
    // else in this process writes it; the server may fill it meanwhile.
    void populate();
    // Gives the memory of both sides back to the system; the segment stays attached, and its
    // pages come back zeroed. False where the kernel refused: the memory stays.
    bool release();
    // Whether the memory went with release() and no populate() has given it back since.
    bool isReleased() const { return m_released; }

    // The connection is gone (or going): only this side lets go; the server's side went
    // with the connection.
    void forgetServer() { m_attachedToServer = false; }

private:
    ShmSegment(const XcbConnection& x, xcb_shm_seg_t id, unsigned char* data, size_t size);

    const XcbConnection& m_x;
    xcb_shm_seg_t m_id;
    unsigned char* m_data;
    size_t m_size;
    bool m_attachedToServer = true;
    bool m_released = false;
};

} // namespace tarnwick
