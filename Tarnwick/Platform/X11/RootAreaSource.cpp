/*
 * Turns XDamage reports on the root window into change notices for one rectangle and reads its
 * pixels on request. open() checks what the server offers and makes the damage object, which the
 * constructor takes over as it registers take(). From then on poll() dispatches events, through
 * which take() tells AreaFrames of changes, and grab() fetches the image. The connection and the
 * AreaFrames must outlive the source.
 */
#include "Tarnwick/Platform/X11/RootAreaSource.h"

#include "Tarnwick/Platform/X11/AreaFrames.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <system_error>

namespace tarnwick {

namespace {

kestrin::PlatformError unsupported()
{
    return kestrin::PlatformError::from(std::make_error_code(std::errc::not_supported));
}

} // namespace

Result<std::unique_ptr<AreaSource>, kestrin::PlatformError> RootAreaSource::open(XcbConnection& x, QRect rootRect,
                                                                                AreaFrames& frames)
{
    if (const auto broken = x.connectionError())
        return *broken;
    const xcb_screen_t* screen = x.screen();
    const auto format = screen ? XcbPixels::format(x, screen->root_visual, screen->root_depth) : std::nullopt;
    if (!format || !x.has(XcbExtension::damage))
        return unsupported();
    const xcb_damage_damage_t damage = xcb_generate_id(x.get());
    // Raw rectangles: each report says where, so changes elsewhere on the screen are ignored.
    if (auto failed = x.check(xcb_damage_create_checked(x.get(), damage, x.root(),
                                                        XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES)))
        return *failed;
    // The source owns the damage object from here on and destroys it; a failed create above leaves
    // none to destroy.
    return std::unique_ptr<AreaSource>(new RootAreaSource(x, rootRect, frames, damage, *format));
}

RootAreaSource::RootAreaSource(XcbConnection& x, QRect rootRect, AreaFrames& frames, xcb_damage_damage_t damage,
                               PixelFormat format)
    : m_x(x), m_rootRect(rootRect), m_frames(frames), m_damage(damage), m_format(format), m_grabber(x)
{
    m_handler = m_x.addEventHandler([this](const xcb_generic_event_t& event) { take(event); });
}

RootAreaSource::~RootAreaSource()
{
    m_x.removeEventHandler(m_handler);
    xcb_damage_destroy(m_x.get(), m_damage);
    // Sends the destroy request now; xcb would otherwise keep it in its output buffer.
    m_x.flush();
}

void RootAreaSource::take(const xcb_generic_event_t& event)
{
    // The server assigns an extension's event numbers at run time, hence the base added here.
    const uint8_t notify = m_x.firstEvent(XcbExtension::damage) + XCB_DAMAGE_NOTIFY;
    if ((event.response_type & 0x7f) != notify)
        return;
    const auto& damage = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
    if (damage.damage != m_damage)
        return;
    // Touching edges share no pixel and do not count: for an area of x 100 to 199, damage starting
    // at x 200 is ignored.
    if (QRect(damage.area.x, damage.area.y, damage.area.width, damage.area.height).intersects(m_rootRect))
        m_frames.changed();
}

void RootAreaSource::poll()
{
    m_x.dispatchEvents();
    // A broken connection brings no more events and would otherwise look like a screen that stands
    // still.
    if (const auto broken = m_x.connectionError())
        m_frames.failed(*broken);
}

Result<QImage, kestrin::PlatformError> RootAreaSource::grab()
{
    return m_grabber.grab(m_x.root(), m_rootRect, m_format);
}

} // namespace tarnwick
