/*
 * Reads screen pixels through MIT-SHM into a small pool of reusable segments and wraps them as
 * images without copying. Each slot's atomic flag tracks its use: grab() sets it when an image
 * goes out, and the image's cleanup clears it. Once a segment cannot be created, later grabs are
 * turned away at once.
 */
#include "Tarnwick/Platform/Media/SharedPictures.h"

#include "Tarnwick/Platform/X11/ShmSegment.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <xcb/shm.h>

#include <system_error>

namespace tarnwick {

namespace {

kestrin::PlatformError generic(std::errc condition)
{
    return kestrin::PlatformError::from(std::make_error_code(condition));
}

} // namespace

SharedPictures::SharedPictures(const XcbConnection& x)
    : m_x(x)
{
}

SharedPictures::~SharedPictures()
{
    for (const Slot& slot : m_slots)
        Q_ASSERT(!slot.held);
}

bool SharedPictures::takes(const PixelFormat& format)
{
    // The masks describe a pixel's value, so the byte order must also match the host's for the
    // image to read it in place.
    return format.bitsPerPixel == 32 && format.redMask == 0xff0000 && format.greenMask == 0x00ff00
        && format.blueMask == 0x0000ff && format.lsbFirst == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
}

void SharedPictures::release(void* slot)
{
    // Pairs with the acquire load in grab(), so the last reads of the pixels come before the
    // server overwrites them.
    static_cast<Slot*>(slot)->held.store(false, std::memory_order_release);
}

Result<QImage, kestrin::PlatformError> SharedPictures::grab(xcb_drawable_t drawable, const QRect& rect,
                                                            const PixelFormat& format, bool* busy)
{
    *busy = false;
    if (m_refused || !takes(format))
        return generic(std::errc::not_supported);
    // The request carries positions as signed and sizes as unsigned 16-bit numbers; anything wider
    // would wrap in the casts below.
    if (rect.isEmpty() || rect.x() < -32768 || rect.y() < -32768 || rect.x() > 32767 || rect.y() > 32767
        || rect.width() > 65535 || rect.height() > 65535)
        return generic(std::errc::invalid_argument);
    Slot* free = nullptr;
    for (Slot& slot : m_slots) {
        if (!slot.held.load(std::memory_order_acquire)) {
            free = &slot;
            break;
        }
    }
    if (!free) {
        *busy = true;
        return QImage();
    }
    const qsizetype stride = format.bytesPerLine(rect.width());
    const size_t needed = size_t(stride) * size_t(rect.height());
    // Segments only grow: after 1920 by 1080 (7680 * 1080 = 8294400 bytes), a smaller grab reuses
    // the memory.
    if (!free->segment || free->segment->size() < needed) {
        free->segment.reset();
        free->segment = ShmSegment::create(m_x, needed);
        if (!free->segment) {
            m_refused = true;
            return generic(std::errc::not_supported);
        }
    }
    std::optional<kestrin::PlatformError> error;
    const auto reply = m_x.reply(xcb_shm_get_image_reply,
                                 xcb_shm_get_image(m_x.get(), drawable, int16_t(rect.x()), int16_t(rect.y()),
                                                   uint16_t(rect.width()), uint16_t(rect.height()), ~0u,
                                                   XCB_IMAGE_FORMAT_Z_PIXMAP, free->segment->id(), 0),
                                 &error);
    if (!reply)
        return error.value_or(m_x.connectionError().value_or(generic(std::errc::io_error)));
    if (reply->depth != format.depth || reply->size < needed)
        return generic(std::errc::not_supported);
    // Set only once the reply has passed its checks, so a failed grab leaves the slot free.
    free->held.store(true, std::memory_order_relaxed);
    return QImage(free->segment->data(), rect.width(), rect.height(), stride,
                  format.hasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32, &SharedPictures::release,
                  free);
}

} // namespace tarnwick
