#pragma once

#include "Tarnwick/Platform/System/ThreadScheduling.h"

#include <sys/types.h>

#include <mutex>

namespace tarnwick {

// A thread raised while anyone holds it, then put back to the level it rested at: the main
// thread from a hot key's arrival (seen by the thread that watches for it) until the capture it
// starts has ended, so that a machine kept busy on every core does not hold up the key's answer,
// the snapshot and the hops of the delivery. The holds may come and go in any order, on any
// thread. Lowering a thread's priority needs no privilege, so putting it back cannot be refused.
class HeldPriority {
public:
    // Keeps the thread's priority raised while it lives.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();

        explicit operator bool() const { return m_owner != nullptr; }
        void reset();

    private:
        friend class HeldPriority;
        explicit Hold(HeldPriority* owner) : m_owner(owner) { }
        HeldPriority* m_owner = nullptr;
    };

    // With the system's ThreadPriority.
    explicit HeldPriority(pid_t thread, int nice = ThreadPriority::timeCritical);
    // `putBack` sets a thread's nice level (ThreadPriority::setNice unless a test's).
    HeldPriority(pid_t thread, ThreadPriority priority, int nice = ThreadPriority::timeCritical,
                 ThreadPriority::DirectAttempt putBack = &ThreadPriority::setNice);
    // Every hold must have gone first.
    ~HeldPriority();
    HeldPriority(const HeldPriority&) = delete;
    HeldPriority& operator=(const HeldPriority&) = delete;

    // Raises the thread when no one held it and it rests lower than asked. Only the first
    // holder waits for the raise (asking RealtimeKit is a round trip); a hold taken meanwhile
    // returns at once.
    Hold hold();
    // How the latest raise went: not raised before any, or when the thread rests that high.
    PriorityRaise latestRaise() const;

private:
    void letGo();

    const pid_t m_thread;
    const int m_nice;
    const ThreadPriority::DirectAttempt m_putBack;
    mutable std::mutex m_mutex;
    const ThreadPriority m_priority;
    int m_holds = 0;
    int m_resting = 0;
    PriorityRaise m_raise;
};

} // namespace tarnwick
