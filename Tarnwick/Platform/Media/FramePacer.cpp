#include "Tarnwick/Platform/Media/FramePacer.h"

#include <algorithm>

namespace tarnwick {

FramePacer::FramePacer(qint64 start, qint64 period)
    : m_due(start), m_period(std::max<qint64>(1, period))
{
}

int FramePacer::advance(qint64 now)
{
    m_due += m_period;
    if (m_due + m_period > now)
        return 0;
    const qint64 lost = (now - m_due) / m_period;
    m_due += lost * m_period;
    return int(lost);
}

} // namespace tarnwick
