#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tarnwick {

// Gives the memory the process has freed back to the system once a burst of work has been
// over for a quiet period. malloc keeps the freed pages of its arenas for the next
// allocation: a capture's delivery frees some megabytes on its threads, which the next one
// would reuse without page faults, but which a process at rest only holds. Work that
// begins within the period postpones the release. Main thread.
class FreedMemoryRelease final : public QObject {
public:
    explicit FreedMemoryRelease(std::chrono::milliseconds quietPeriod,
                                std::function<void()> release = &FreedMemoryRelease::trimMalloc);

    void workBegan();
    void workEnded();

    // Gives what malloc holds free, in every arena, back to the system now.
    static void trimMalloc();

private:
    QTimer m_quiet;
    std::function<void()> m_release;
};

} // namespace tarnwick
