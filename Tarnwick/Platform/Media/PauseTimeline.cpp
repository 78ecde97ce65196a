/*
 * Keeps finished pauses as ordered spans and the start of a running one apart from them. pause()
 * sets that start and resume() turns it into a span; the queries count a span's start as paused
 * and its end as live again.
 */
#include "Tarnwick/Platform/Media/PauseTimeline.h"

#include <algorithm>
#include <limits>

namespace tarnwick {

void PauseTimeline::pause(qint64 at)
{
    if (m_pausedAt)
        return;
    // A pause cannot begin inside or before one that already ended.
    m_pausedAt = m_pauses.empty() ? at : std::max(at, m_pauses.back().to);
}

void PauseTimeline::resume(qint64 at)
{
    if (!m_pausedAt)
        return;
    m_pauses.push_back({*m_pausedAt, std::max(at, *m_pausedAt)});
    m_pausedAt.reset();
}

qint64 PauseTimeline::offset() const
{
    qint64 total = 0;
    for (const Span& span : m_pauses)
        total += span.to - span.from;
    return total;
}

std::optional<qint64> PauseTimeline::shifted(qint64 time) const
{
    if (m_pausedAt && time >= *m_pausedAt)
        return std::nullopt;
    // With a pause from 100 to 150, time 99 stays 99, 100 to 149 give nothing and 150 becomes 100.
    qint64 cut = 0;
    for (const Span& span : m_pauses) {
        if (time < span.from)
            break;
        if (time < span.to)
            return std::nullopt;
        cut += span.to - span.from;
    }
    return time - cut;
}

std::optional<qint64> PauseTimeline::liveFrom(qint64 time) const
{
    for (const Span& span : m_pauses) {
        // One pass is enough even for touching pauses: with 10 to 20 and 20 to 30, time 12 moves
        // to 20, then to 30.
        if (time >= span.from && time < span.to)
            time = span.to;
    }
    if (m_pausedAt && time >= *m_pausedAt)
        return std::nullopt;
    return time;
}

qint64 PauseTimeline::liveUntil(qint64 time) const
{
    for (const Span& span : m_pauses) {
        if (span.from > time)
            return span.from;
    }
    return m_pausedAt && *m_pausedAt > time ? *m_pausedAt : std::numeric_limits<qint64>::max();
}

} // namespace tarnwick
