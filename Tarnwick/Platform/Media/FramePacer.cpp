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
    // The last tick due by `now` is the one to take; those before it are overtaken.
    const qint64 reached = (now - m_start) * m_framesPerSecond / m_second;
    if (reached <= m_tick)
        return 0;
    const qint64 lost = reached - m_tick;
    m_tick = reached;
    return int(lost);
}

} // namespace tarnwick
