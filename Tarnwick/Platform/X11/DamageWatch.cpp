/*
 * Gathers the server's damage reports for one window into a region and notes when the latest one
 * of interest came, so that settled() can tell when drawing has finished. The event handler fills
 * both while events are dispatched, which settled() does itself in each round. Times are
 * milliseconds on a clock that starts with the watch.
 */
#include "Tarnwick/Platform/X11/DamageWatch.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QCoro/QCoroTimer>

namespace tarnwick {

using namespace std::chrono_literals;

DamageWatch::DamageWatch(XcbConnection& x, xcb_window_t window, QRegion interest)
    : m_x(x), m_interest(std::move(interest))
{
    m_clock.start();
    if (!x.has(XcbExtension::damage))
        return;
    m_damage = xcb_generate_id(x.get());
    xcb_damage_create(x.get(), m_damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    const uint8_t notify = x.firstEvent(XcbExtension::damage) + XCB_DAMAGE_NOTIFY;
    m_handler = x.addEventHandler([this, notify](const xcb_generic_event_t& event) {
        // The top bit only marks an event sent by another client, so it is masked off before the
        // comparison.
        if ((event.response_type & 0x7f) != notify)
            return;
        const auto& damage = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
        if (damage.damage != m_damage)
            return;
        const QRect area(damage.area.x, damage.area.y, damage.area.width, damage.area.height);
        m_damaged += area;
        // Damage outside the interest still joins the region but does not restart the quiet time.
        if (m_interest.isEmpty() || m_interest.intersects(area))
            m_lastDamage = m_clock.elapsed();
    });
}

DamageWatch::~DamageWatch()
{
    if (!m_damage)
        return;
    // The handler captures this object, so it must be gone before the object is.
    m_x.removeEventHandler(m_handler);
    xcb_damage_destroy(m_x.get(), m_damage);
    m_x.flush();
}

void DamageWatch::forget(const QRegion& area)
{
    m_damaged -= area;
}

void DamageWatch::drawnNow(const QRegion& area)
{
    m_damaged += area;
    if (m_interest.isEmpty() || m_interest.intersects(area))
        m_lastDamage = m_clock.elapsed();
}

std::optional<std::chrono::milliseconds> DamageWatch::sinceLastDamage() const
{
    if (m_lastDamage < 0)
        return std::nullopt;
    return std::chrono::milliseconds(m_clock.elapsed() - m_lastDamage);
}

QCoro::Task<bool> DamageWatch::settled(QRegion region, std::chrono::milliseconds quiet,
                                       std::chrono::milliseconds limit, std::function<bool()> alsoDone)
{
    if (!isWatching()) {
        co_await QCoro::sleepFor(limit / 4);
        co_return false;
    }
    // The limit runs from the construction, not from this call: a call made later than that
    // returns false without looking.
    while (elapsed() < limit) {
        co_await QCoro::sleepFor(5ms);
        m_x.dispatchEvents();
        const auto sinceLast = sinceLastDamage();
        // Before the first damage of interest there is no time to measure, so a window that draws
        // nothing never settles. With `quiet` at 50 ms and the last damage at 120 ms, this can
        // hold from 170 ms on.
        if (sinceLast && *sinceLast >= quiet && (region - m_damaged).isEmpty() && (!alsoDone || alsoDone()))
            co_return true;
    }
    co_return false;
}

} // namespace tarnwick
