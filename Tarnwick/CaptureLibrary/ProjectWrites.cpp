/*
 * Numbers each project's saves under the lock that writeIfLatest() also takes.
 */
#include "Tarnwick/CaptureLibrary/ProjectWrites.h"

namespace tarnwick {

qint64 ProjectWrites::ticket(const QUrl& project)
{
    std::lock_guard guard(m_lock);
    qint64& latest = m_latest[project];
    return ++latest;
}

} // namespace tarnwick
