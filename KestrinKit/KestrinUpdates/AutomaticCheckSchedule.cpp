/*
 * Works out the wait until the next update check as what is left of the interval since the last
 * one.
 */
#include "KestrinKit/KestrinUpdates/AutomaticCheckSchedule.h"

namespace kestrin {

std::chrono::milliseconds AutomaticCheckSchedule::delay(const std::optional<QDateTime>& lastCheck, const QDateTime& now)
{
    if (!lastCheck || !lastCheck->isValid() || *lastCheck > now)
        return std::chrono::milliseconds(0);
    const std::chrono::milliseconds since(lastCheck->msecsTo(now));
    const std::chrono::milliseconds day = interval;
    // A check 20 hours ago leaves 4 hours; one exactly 24 hours ago leaves none.
    return since >= day ? std::chrono::milliseconds(0) : day - since;
}

} // namespace kestrin
