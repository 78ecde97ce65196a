/*
 * Reads a rectangle of a drawable into a bitmap in one of three ways: into a pooled shared segment
 * that becomes the bitmap's own memory, into one kept segment whose pixels are then converted into
 * the caller's image, or through a plain GetImage. grab() tries the first and falls back to
 * grabInto(), which picks between the other two. They share m_sharingFailed: once a segment cannot
 * be had, no new one is asked for. Each way checks the reply's depth and size before it touches
 * the pixels.
 */
#include "Tarnwick/Platform/X11/ImageGrabber.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Platform/X11/ShmSegment.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QColorSpace>

#include <xcb/shm.h>

#include <system_error>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

kestrin::PlatformError generic(std::errc condition)
{
    return kestrin::PlatformError::from(std::make_error_code(condition));
}

std::optional<kestrin::PlatformError> converted(const uchar* data, const QRect& rect, const PixelFormat& format,
                                                QImage& image)
{
    // An image still shared with another holder is replaced, not refilled, so that holder keeps
    // its picture. A null image fails the size test and is replaced as well.
    if (image.size() == rect.size() && image.format() == Bitmap::standardFormat && image.isDetached()) {
        XcbPixels::convert(data, format, image);
        return std::nullopt;
    }
    image = XcbPixels::toImage(data, rect.width(), rect.height(), format);
    if (image.isNull())
        return generic(std::errc::not_enough_memory);
    return std::nullopt;
}

} // namespace

ImageGrabber::ImageGrabber(const XcbConnection& x)
    : m_x(x), m_pool(x)
{
}

ImageGrabber::~ImageGrabber() = default;

// Must pass before a request is built, because the casts to 16 bits there would silently change a
// larger value: an x of 40000 would become -25536.
std::optional<kestrin::PlatformError> ImageGrabber::checked(const QRect& rect) const
{
    if (const auto broken = m_x.connectionError())
        return *broken;
    // The protocol's coordinates are 16-bit: anything wider would wrap to another place.
    if (rect.isEmpty() || rect.x() < -32768 || rect.y() < -32768 || rect.x() > 32767 || rect.y() > 32767
        || rect.width() > 65535 || rect.height() > 65535)
        return generic(std::errc::invalid_argument);
    return std::nullopt;
}

Result<QImage, kestrin::PlatformError> ImageGrabber::grab(xcb_drawable_t drawable, const QRect& rect,
                                                         const PixelFormat& format)
{
    if (auto refused = checked(rect))
        return *refused;
    std::optional<kestrin::PlatformError> error;
    // This has three outcomes: a picture, an error that ends the grab, or neither. Neither means
    // that the pool cannot serve this grab, and the read goes on through grabInto().
    if (std::optional<QImage> image = grabIntoPool(drawable, rect, format, error))
        return std::move(*image);
    if (error)
        return *error;
    QImage image;
    if (auto failed = grabInto(drawable, rect, format, image))
        return *failed;
    return image;
}

std::optional<QImage> ImageGrabber::grabIntoPool(xcb_drawable_t drawable, const QRect& rect,
                                                 const PixelFormat& format,
                                                 std::optional<kestrin::PlatformError>& error)
{
    if (m_sharingFailed || !XcbPixels::convertsInPlace(format))
        return std::nullopt;
    const int bytesPerLine = format.bytesPerLine(rect.width());
    // Multiplied as size_t because the largest rectangle that checked() lets through takes about
    // 17 GB at four bytes a pixel, far beyond an int.
    const size_t needed = size_t(bytesPerLine) * size_t(rect.height());
    std::unique_ptr<ShmSegment> segment = m_pool.take(needed);
    if (!segment) {
        // A server that cannot attach one segment (a remote display) cannot attach any.
        m_sharingFailed = true;
        return std::nullopt;
    }
    const xcb_shm_get_image_cookie_t reading
        = xcb_shm_get_image(m_x.get(), drawable, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                            uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id(), 0);
    // The reply is not awaited yet. The flush sends the request first, so that the server works
    // while this side faults in its pages and runs the waiting work. With neither to do, fetching
    // the reply sends it.
    if (segment->isReleased() || m_meanwhile) {
        m_x.flush();
        // Memory given back at rest: this side's pages come at once, while the server faults
        // in its own, rather than one fault at a time as the pixels are converted.
        if (segment->isReleased())
            segment->populate();
        runMeanwhile();
    }
    const auto reply = m_x.reply(xcb_shm_get_image_reply, reading, &error);
    // Another depth means that the pixels are not laid out as `format` says, and a short reply
    // would leave old bytes at the end of the segment.
    if (!reply || reply->depth != format.depth || reply->size < needed) {
        m_pool.giveBack(std::move(segment));
        // An X error stays as received. Otherwise a reply that does not fit becomes "not
        // supported", and a missing one becomes the connection's error or, without one, a plain
        // I/O error.
        if (!error)
            error = reply ? generic(std::errc::not_supported)
                          : m_x.connectionError().value_or(generic(std::errc::io_error));
        return std::nullopt;
    }
    // The conversion has to come before wrap(), which takes the segment over.
    XcbPixels::convertInPlace(segment->data(), rect.width(), rect.height(), format);
    QImage image = m_pool.wrap(std::move(segment), rect.width(), rect.height(), bytesPerLine, Bitmap::standardFormat);
    if (image.isNull()) {
        error = generic(std::errc::not_enough_memory);
        return std::nullopt;
    }
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

void ImageGrabber::runMeanwhile()
{
    // The work is taken out before it runs, so it runs once even if it comes back here, and any
    // work it sets stays for a later call.
    if (auto work = std::exchange(m_meanwhile, {}))
        work();
}

void ImageGrabber::readyAhead(xcb_drawable_t drawable, const QList<QRect>& rects, const PixelFormat& format,
                              Readying when)
{
    if (m_sharingFailed || !XcbPixels::convertsInPlace(format))
        return;
    // Taken out while the others are looked for, so that each rectangle has one of its own.
    std::vector<std::unique_ptr<ShmSegment>> ready;
    std::vector<std::unique_ptr<ShmSegment>> made;
    for (const QRect& rect : rects) {
        if (checked(rect))
            continue;
        const qsizetype count = m_pool.madeCount();
        std::unique_ptr<ShmSegment> segment
            = m_pool.take(size_t(format.bytesPerLine(rect.width())) * size_t(rect.height()));
        if (!segment) {
            // A server that cannot attach one segment (a remote display) cannot attach any.
            m_sharingFailed = true;
            // Only the loop ends here: the segments already taken still have to go back to the
            // pool below.
            break;
        }
        // An unchanged count tells that take() reused an idle segment. If that one also still has
        // its memory, it needs no priming read.
        if (m_pool.madeCount() == count && !segment->isReleased()) {
            ready.push_back(std::move(segment));
            continue;
        }
        if (when == Readying::now)
            segment->populate();
        // Only primes the server's side: its pixels are never used, so a populate on a pool
        // thread that writes a byte back meanwhile spoils nothing.
        const xcb_shm_get_image_cookie_t reading = xcb_shm_get_image(
            m_x.get(), drawable, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
            uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id(), 0);
        // The reply is dropped when it arrives, and an error with it, so nothing here waits for
        // the server.
        xcb_discard_reply(m_x.get(), reading.sequence);
        (when == Readying::now ? ready : made).push_back(std::move(segment));
    }
    // Without the flush the reads could sit in the output buffer until the next request, and the
    // server would only then fault in its pages.
    m_x.flush();
    for (std::unique_ptr<ShmSegment>& segment : ready)
        m_pool.giveBack(std::move(segment));
    for (std::unique_ptr<ShmSegment>& segment : made)
        m_pool.populateInBackground(std::move(segment));
}

std::optional<kestrin::PlatformError> ImageGrabber::grabInto(xcb_drawable_t drawable, const QRect& rect,
                                                             const PixelFormat& format, QImage& image)
{
    if (auto refused = checked(rect))
        return *refused;
    const size_t needed = size_t(format.bytesPerLine(rect.width())) * size_t(rect.height());
    if (!m_sharingFailed && (!m_segment || m_segment->size() < needed)) {
        // A segment that is too small is dropped before the larger one is made, so the two are not
        // held at once. Smaller rectangles reuse the larger segment.
        m_segment.reset();
        m_segment = ShmSegment::create(m_x, needed);
        // A server that cannot attach one segment (a remote display) cannot attach any.
        m_sharingFailed = !m_segment;
    }
    return m_segment ? grabShared(drawable, rect, format, image) : grabPlain(drawable, rect, format, image);
}

std::optional<kestrin::PlatformError> ImageGrabber::grabShared(xcb_drawable_t drawable, const QRect& rect,
                                                               const PixelFormat& format, QImage& image)
{
    std::optional<kestrin::PlatformError> error;
    // The reply tells that the server has finished writing, so it must be in hand before the
    // segment's pixels are read.
    const auto reply = m_x.reply(xcb_shm_get_image_reply,
                                 xcb_shm_get_image(m_x.get(), drawable, int16_t(rect.x()), int16_t(rect.y()),
                                                   uint16_t(rect.width()), uint16_t(rect.height()), ~0u,
                                                   XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment->id(), 0),
                                 &error);
    if (!reply)
        return error.value_or(m_x.connectionError().value_or(generic(std::errc::io_error)));
    const size_t needed = size_t(format.bytesPerLine(rect.width())) * size_t(rect.height());
    if (reply->depth != format.depth || reply->size < needed)
        return generic(std::errc::not_supported);
    // The pixels are converted out of the segment because the next grab writes over it.
    return converted(m_segment->data(), rect, format, image);
}

std::optional<kestrin::PlatformError> ImageGrabber::grabPlain(xcb_drawable_t drawable, const QRect& rect,
                                                              const PixelFormat& format, QImage& image)
{
    std::optional<kestrin::PlatformError> error;
    const auto reply = m_x.reply(xcb_get_image_reply,
                                 xcb_get_image(m_x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()),
                                               int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
                                 &error);
    if (!reply)
        return error.value_or(m_x.connectionError().value_or(generic(std::errc::io_error)));
    const size_t needed = size_t(format.bytesPerLine(rect.width())) * size_t(rect.height());
    // Here the pixels travel inside the reply, so its own data length is what counts. That length
    // is in whole four-byte units and may exceed `needed`; only a shorter one is refused.
    if (reply->depth != format.depth || size_t(xcb_get_image_data_length(reply.get())) < needed)
        return generic(std::errc::not_supported);
    return converted(xcb_get_image_data(reply.get()), rect, format, image);
}

} // namespace tarnwick
