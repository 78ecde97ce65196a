/*
 * Adds the clicks to a pending count before posting them; isOurs then lowers it by one for each
 * XTest click it claims.
 */
#include "Tarnwick/Scrolling/OwnScrolls.h"

#include <cstdlib>

namespace tarnwick {

void OwnScrolls::scroll(int clicks, GlobalPoint at)
{
    if (m_poster.isAllowed())
        m_pending += std::abs(limited(clicks));
    m_poster.scroll(clicks, at);
}

bool OwnScrolls::isOurs(const WheelEvent& wheel)
{
    if (m_pending == 0 || !m_xtestDevices.contains(wheel.sourceDevice))
        return false;
    --m_pending;
    return true;
}

} // namespace tarnwick
