/*
 * Blocks the calling thread between checks; the condition comes before the deadline, so a limit of
 * 0 still checks once.
 */
#include "tests/support/Polling.h"

#include <QDeadlineTimer>
#include <QThread>

namespace brackwen::testing {

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace brackwen::testing
