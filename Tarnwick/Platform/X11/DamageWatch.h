#pragma once

#include <QElapsedTimer>
#include <QRegion>

#include <QCoro/QCoroTask>

#include <xcb/damage.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tarnwick {

class XcbConnection;

// The drawing done to a window (its inferiors included) from now on, as damage reports of
// the server. Watches nothing when the server has no Damage extension. Main thread.
class DamageWatch {
public:
    // Only damage that meets `interest` counts as the latest; an empty one means all.
    DamageWatch(XcbConnection& x, xcb_window_t window, QRegion interest = {});
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    bool isWatching() const { return m_damage != 0; }
    // In the window's coordinates.
    const QRegion& damaged() const { return m_damaged; }
    std::chrono::milliseconds elapsed() const { return std::chrono::milliseconds(m_clock.elapsed()); }
    // Nothing while no damage of interest has come.
    std::optional<std::chrono::milliseconds> sinceLastDamage() const;
    // Forgets the damage so far within the area (window coordinates): only what is drawn
    // there from now on covers it.
    void forget(const QRegion& area);
    // Counts the area (window coordinates) as drawn now, as damage there would: what the
    // server paints itself and reports no damage for.
    void drawnNow(const QRegion& area);

    // Waits until the damage has covered `region` and nothing of interest has been drawn
    // for `quiet`, and `alsoDone` (when given) holds; at most until `limit` after the watch
    // began. Without the extension it waits a quarter of the limit. True when settled.
    QCoro::Task<bool> settled(QRegion region, std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                              std::function<bool()> alsoDone = {});

private:
    XcbConnection& m_x;
    xcb_damage_damage_t m_damage = 0;
    int m_handler = 0;
    QRegion m_interest;
    QElapsedTimer m_clock;
    qint64 m_lastDamage = -1;
    QRegion m_damaged;
};

} // namespace tarnwick
