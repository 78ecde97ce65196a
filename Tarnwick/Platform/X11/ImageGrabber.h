#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"
#include "Tarnwick/Platform/Result.h"
#include "Tarnwick/Platform/X11/ShmImagePool.h"
#include "Tarnwick/Platform/X11/XcbPixels.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class ShmSegment;
class XcbConnection;

// Reads the pixels of a window or pixmap into a standard bitmap: through MIT-SHM segments
// kept from one read to the next (a fresh segment costs its first read dearly), or with a
// plain GetImage where the server cannot share memory with us.
class ImageGrabber {
public:
    explicit ImageGrabber(const XcbConnection& x);
    ~ImageGrabber();
    ImageGrabber(const ImageGrabber&) = delete;
    ImageGrabber& operator=(const ImageGrabber&) = delete;

    // The rectangle must lie inside the drawable (the server answers BadMatch otherwise).
    // X errors come as received; a pixel format we cannot read or a bitmap that cannot be
    // made as the generic "not supported" and "not enough memory". The bitmap lives in a
    // segment of the pool where it can, converted where the server wrote it: no copy.
    Result<QImage, kestrin::PlatformError> grab(xcb_drawable_t drawable, const QRect& rect, const PixelFormat& format);

    // The same into `image`, refilling its memory when it has the size and the format and
    // is not shared: grabs in a row (a recording) then make no new bitmap, which for a 4K
    // screen costs more in page faults than the grab itself.
    std::optional<kestrin::PlatformError> grabInto(xcb_drawable_t drawable, const QRect& rect,
                                                   const PixelFormat& format, QImage& image);

    // An idle segment in the pool for a grab of each rectangle: those missing are made and
    // given their memory by both sides, the server by a read into them whose answer is not
    // awaited, this side now or on a pool thread (taken in as idle once done). The grabs then
    // cost no page faults, which for a 4K screen cost more than the grab itself. The server
    // reads for a grab after this read, so the grab's picture is the screen as it is then.
    enum class Readying { now, inBackground };
    void readyAhead(xcb_drawable_t drawable, const QList<QRect>& rects, const PixelFormat& format,
                    Readying when = Readying::now);

    // Work done once by the next grab into the pool, right after its request goes out and
    // this side's memory for it is faulted in, while the server writes the picture; or by
    // runMeanwhile(), whichever comes first.
    void setMeanwhile(std::function<void()> work) { m_meanwhile = std::move(work); }
    void runMeanwhile();

    bool usesSharedMemory() const { return m_segment != nullptr || m_pool.madeCount() > 0; }
    // The segments that grab() leaves its bitmaps in.
    ShmImagePool& pool() { return m_pool; }
    const ShmImagePool& pool() const { return m_pool; }

private:
    std::optional<kestrin::PlatformError> grabShared(xcb_drawable_t drawable, const QRect& rect,
                                                     const PixelFormat& format, QImage& image);
    std::optional<kestrin::PlatformError> grabPlain(xcb_drawable_t drawable, const QRect& rect,
                                                    const PixelFormat& format, QImage& image);

    std::optional<QImage> grabIntoPool(xcb_drawable_t drawable, const QRect& rect, const PixelFormat& format,
                                       std::optional<kestrin::PlatformError>& error);
    std::optional<kestrin::PlatformError> checked(const QRect& rect) const;

    const XcbConnection& m_x;
    ShmImagePool m_pool;
    std::unique_ptr<ShmSegment> m_segment;
    bool m_sharingFailed = false;
    std::function<void()> m_meanwhile;
};

} // namespace tarnwick
