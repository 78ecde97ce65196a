#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"
#include "Tarnwick/Platform/Result.h"
#include "Tarnwick/Platform/X11/XcbPixels.h"

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <memory>

namespace tarnwick {

class ShmSegment;
class XcbConnection;

// The few MIT-SHM segments that the screen grabs of a recording land in. A grab comes back
// as a bitmap over the segment's own memory, with no copy made; the segment takes the next
// grab once every copy of that bitmap is gone, on whatever thread that happens. Grabs are
// made on the thread of the connection, which also ends the segments.
class SharedPictures {
public:
    static constexpr int count = 3;

    explicit SharedPictures(const XcbConnection& x);
    // Every bitmap handed out must be gone by now.
    ~SharedPictures();
    SharedPictures(const SharedPictures&) = delete;
    SharedPictures& operator=(const SharedPictures&) = delete;

    // Pixels the bitmaps can show as they are: 32 bits, blue in the lowest byte.
    static bool takes(const PixelFormat& format);

    // A bitmap in Format_RGB32 (ARGB32_Premultiplied at depth 32); a null one with `busy` set
    // when every segment is still held; or the server's error. Only for formats it takes.
    Result<QImage, kestrin::PlatformError> grab(xcb_drawable_t drawable, const QRect& rect, const PixelFormat& format,
                                                bool* busy);
    // False once the server refused a segment: it never shares memory with us then.
    bool isUsable() const { return !m_refused; }

private:
    struct Slot {
        std::unique_ptr<ShmSegment> segment;
        std::atomic<bool> held{false};
    };
    static void release(void* slot);

    const XcbConnection& m_x;
    std::array<Slot, count> m_slots;
    bool m_refused = false;
};

} // namespace tarnwick
