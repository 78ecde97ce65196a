#include "Tarnwick/Platform/Media/FramePacer.h"

#include <algorithm>

namespace tarnwick {

FramePacer::FramePacer(qint64 start, int framesPerSecond, qint64 second)
    : m_start(start), m_second(std::max<qint64>(1, second)), m_framesPerSecond(std::max(1, framesPerSecond))
{
}

int FramePacer::advance(qint64 now)
{
    ++m_tick;
    return skipTo(reachedBy(now));
}

int FramePacer::catchUp(qint64 now)
{
    return skipTo(reachedBy(now));
}

qint64 FramePacer::reachedBy(qint64 now) const
{
    return (now - m_start) * m_framesPerSecond / m_second;
}

int FramePacer::skipTo(qint64 tick)
{
    // The last tick due is the one to take; those before it are overtaken.
    if (tick <= m_tick)
        return 0;
    const qint64 lost = tick - m_tick;
    m_tick = tick;
    return int(lost);
}

} // namespace tarnwick
