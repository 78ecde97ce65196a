#include "Tarnwick/Platform/System/TemporaryPriority.h"

#include <sys/resource.h>

#include <cerrno>

namespace tarnwick {

namespace {

// The thread's nice level; 0 when it cannot be read (-1 is a level too, so errno tells).
int niceOf(pid_t thread)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0 ? nice : 0;
}

} // namespace

TemporaryPriority::TemporaryPriority(const ThreadPriority& priority, pid_t thread, int nice,
                                     ThreadPriority::DirectAttempt putBack)
    : m_thread(thread), m_previous(niceOf(thread)), m_putBack(std::move(putBack))
{
    // A thread that runs higher already keeps its level.
    if (nice < m_previous)
        m_raise = priority.raise(thread, nice);
}

TemporaryPriority::~TemporaryPriority()
{
    if (m_raise.way != PriorityRaise::Way::notRaised)
        m_putBack(m_thread, m_previous);
}

} // namespace tarnwick
