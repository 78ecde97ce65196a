/*
 * Turns a running frame count into host times in microseconds. Frames are counted first, then
 * stamped from one anchor, which the first account or, failing that, the arrival time sets.
 * stamp() dereferences that anchor, so one of the two must come before it. Later accounts move it
 * towards their median.
 */
#include "Tarnwick/Platform/Media/SoundClock.h"

#include <algorithm>
#include <vector>

namespace tarnwick {

void SoundClock::account(qint64 origin)
{
    if (!m_anchor)
        m_anchor = origin;
    m_accounts.push_back(origin);
    if (m_accounts.size() > accountWindow)
        m_accounts.pop_front();
}

void SoundClock::anchorByArrival(qint64 now)
{
    if (!m_anchor)
        m_anchor = now - duration(m_counted);
}

qint64 SoundClock::count(qint64 frames)
{
    const qint64 position = m_counted;
    m_counted += frames;
    return position;
}

std::optional<qint64> SoundClock::agreed() const
{
    if (m_accounts.empty())
        return std::nullopt;
    std::vector<qint64> sorted(m_accounts.begin(), m_accounts.end());
    // The median, so one stray account cannot pull the anchor; with an even number it is the upper
    // of the middle two.
    std::nth_element(sorted.begin(), sorted.begin() + qsizetype(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
}

qint64 SoundClock::stamp(qint64 position, qint64 frames)
{
    if (const auto target = agreed()) {
        const auto [nearest, farthest] = std::minmax_element(m_accounts.begin(), m_accounts.end());
        // A gap needs the whole window of accounts past it, on one side: one late report is none.
        const bool gap = m_accounts.size() == accountWindow
            && (*nearest - *m_anchor > gapMicroseconds || *farthest - *m_anchor < -gapMicroseconds);
        // 480 frames at 48000 Hz allow 500 * 480 / 48000 = 5 microseconds of movement.
        const qint64 allowed = steeringPerSecond * frames / m_rate;
        m_anchor = gap ? *target : *m_anchor + std::clamp(*target - *m_anchor, -allowed, allowed);
    }
    return *m_anchor + duration(position);
}

std::optional<qint64> SoundClock::accounted(qint64 position) const
{
    if (m_accounts.empty())
        return std::nullopt;
    return m_accounts.back() + duration(position);
}

} // namespace tarnwick
