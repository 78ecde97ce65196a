#pragma once

#include "Tarnwick/Platform/System/ThreadScheduling.h"

#include <sys/types.h>

namespace tarnwick {

// A thread raised for as long as this object lives, then put back to the nice level it had:
// the main thread while a capture is under way, so that a machine kept busy on every core
// does not hold up the hot key's answer, the snapshot and the hops of the delivery. Lowering
// a thread's own priority needs no privilege, so putting it back cannot be refused.
class TemporaryPriority {
public:
    // `putBack` sets a thread's nice level (ThreadPriority::setNice unless a test's).
    TemporaryPriority(const ThreadPriority& priority, pid_t thread, int nice = ThreadPriority::timeCritical,
                      ThreadPriority::DirectAttempt putBack = &ThreadPriority::setNice);
    ~TemporaryPriority();
    TemporaryPriority(const TemporaryPriority&) = delete;
    TemporaryPriority& operator=(const TemporaryPriority&) = delete;

    const PriorityRaise& raise() const { return m_raise; }

private:
    pid_t m_thread;
    int m_previous;
    PriorityRaise m_raise;
    ThreadPriority::DirectAttempt m_putBack;
};

} // namespace tarnwick
