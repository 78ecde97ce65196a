#include "Tarnwick/Platform/System/HeldPriority.h"

#include <sys/resource.h>

#include <cassert>
#include <cerrno>
#include <utility>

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

HeldPriority::Hold::Hold(Hold&& other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)) { }

HeldPriority::Hold& HeldPriority::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        reset();
        m_owner = std::exchange(other.m_owner, nullptr);
    }
    return *this;
}

HeldPriority::Hold::~Hold()
{
    reset();
}

void HeldPriority::Hold::reset()
{
    if (HeldPriority* owner = std::exchange(m_owner, nullptr))
        owner->letGo();
}

HeldPriority::HeldPriority(pid_t thread, int nice)
    : m_thread(thread), m_nice(nice), m_putBack(&ThreadPriority::setNice)
{
}

HeldPriority::HeldPriority(pid_t thread, ThreadPriority priority, int nice, ThreadPriority::DirectAttempt putBack)
    : m_thread(thread), m_nice(nice), m_putBack(std::move(putBack)), m_priority(std::move(priority))
{
}

HeldPriority::~HeldPriority()
{
    assert(m_holds == 0);
}

HeldPriority::Hold HeldPriority::hold()
{
    std::unique_lock lock(m_mutex);
    if (m_holds++ > 0)
        return Hold(this);
    m_resting = niceOf(m_thread);
    m_raise = {};
    // A thread that rests higher already keeps its level.
    if (m_nice >= m_resting)
        return Hold(this);
    // Raised unlocked, so that the main thread taking a hold of its own never waits on the
    // watch thread's round trip. The count cannot drop to zero meanwhile: this hold is not
    // given out yet.
    lock.unlock();
    PriorityRaise raise = m_priority.raise(m_thread, m_nice);
    lock.lock();
    m_raise = std::move(raise);
    return Hold(this);
}

PriorityRaise HeldPriority::latestRaise() const
{
    const std::lock_guard lock(m_mutex);
    return m_raise;
}

void HeldPriority::letGo()
{
    const std::lock_guard lock(m_mutex);
    if (--m_holds == 0 && m_raise.way != PriorityRaise::Way::notRaised)
        m_putBack(m_thread, m_resting);
}

} // namespace tarnwick
