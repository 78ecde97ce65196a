#pragma once

#include "Tarnwick/Platform/Result.h"

#include <QDBusConnection>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace tarnwick {

// The kernel's ids (as gettid gives them) of this process's threads.
class ProcessThreads {
public:
    // A thread that starts or ends meanwhile may be missing or listed after it ended.
    static Result<std::vector<pid_t>, std::error_code> list();
    static pid_t current();
};

// The CPUs a thread may run on.
class CpuSet {
public:
    struct Failure {
        pid_t thread = 0;
        std::error_code error;
        bool operator==(const Failure&) const = default;
    };
    // What confine() did. A thread that ended meanwhile is in neither list.
    struct Confinement {
        std::vector<pid_t> confined;
        std::vector<Failure> failed;
    };

    CpuSet() = default;
    explicit CpuSet(const std::vector<int>& cpus);

    // The calling thread's CPUs. Taken before any encoder starts, this is what the recorder
    // was started with (a `taskset`, a cgroup's cpuset).
    static Result<CpuSet, std::error_code> ofProcess();
    static Result<CpuSet, std::error_code> ofThread(pid_t thread);

    int count() const;
    bool contains(int cpu) const;
    bool isWithin(const CpuSet& other) const;
    std::vector<int> cpus() const;

    std::error_code applyTo(pid_t thread) const;
    // Sets every thread allowed a CPU outside this set to this set and leaves the others as
    // they are. x265's workers widen their own affinity to their NUMA node when they start.
    Confinement confine(const std::vector<pid_t>& threads) const;

    bool operator==(const CpuSet&) const = default;

private:
    static constexpr int wordBits = 8 * sizeof(unsigned long);
    void trim();

    // The kernel's mask layout; no trailing zero word, so that equal sets compare equal.
    std::vector<unsigned long> m_words;
};

// Where the kernel has a thread: its nice level and scheduling policy.
struct ThreadLevel {
    static constexpr int lowestNice = 19;

    int nice = 0;
    int policy = 0;  // SCHED_OTHER, SCHED_IDLE, ...

    // Of a thread of this process; the error when it is gone.
    static Result<ThreadLevel, std::error_code> of(pid_t thread);
    // It gets only the time that other work leaves: the idle policy, or the lowest nice level.
    bool isBackground() const;
    // "nice 19, idle policy"
    QString describe() const;

    bool operator==(const ThreadLevel&) const = default;
};

// How a raise went, for one line of the recording's log.
struct PriorityRaise {
    enum class Way { directly, byRealtimeKit, notRaised };

    Way way = Way::notRaised;
    // The nice level asked for and granted, when raised.
    int nice = 0;
    // Why the thread could not raise itself.
    std::error_code direct;
    // Why RealtimeKit did not raise it, when it was asked or could not be.
    QString realtimeKit;

    QString describe() const;
};

// Raises a thread's priority for time-critical work (the recording's capture, conversion,
// writer and encoder threads), so that a process keeping every core busy does not make the
// recording lose frames. First directly, which needs CAP_SYS_NICE or RLIMIT_NICE; when that
// is refused, through RealtimeKit, never beyond the level it allows. Safe from any thread.
class ThreadPriority {
public:
    static constexpr int timeCritical = -10;
    // Each D-Bus call blocks at most this long, since the caller is about to record.
    static constexpr int callTimeoutMs = 200;

    // Sets the thread's nice level; the error when refused.
    using DirectAttempt = std::function<std::error_code(pid_t thread, int nice)>;
    struct RealtimeKit {
        QDBusConnection bus;
        QString service = QStringLiteral("org.freedesktop.RealtimeKit1");
        QString path = QStringLiteral("/org/freedesktop/RealtimeKit1");
    };

    static std::error_code setNice(pid_t thread, int nice);
    static RealtimeKit systemRealtimeKit();

    // Puts the calling thread at background priority for the rest of its life: the lowest nice
    // level, then the idle policy, which leaves it only the CPU time that other threads do not
    // want and, by it, the idle class of disk time; either stands when the other is refused.
    // Without privilege it cannot take a higher priority back, and the threads it starts inherit
    // its priority. Answers where the thread stands then.
    static Result<ThreadLevel, std::error_code> lowerToBackground();

    // setNice, then RealtimeKit on the system bus, connected only once a raise is refused.
    ThreadPriority();
    ThreadPriority(DirectAttempt direct, RealtimeKit realtimeKit);

    // A bus or service found missing is not asked again for the rest of the process, nor
    // RealtimeKit for its minimum once it gave it.
    PriorityRaise raise(pid_t thread, int nice = timeCritical) const;

private:
    PriorityRaise askRealtimeKit(pid_t thread, int nice, std::error_code refusal) const;

    DirectAttempt m_direct;
    std::optional<RealtimeKit> m_realtimeKit; // none: the system's

};

} // namespace tarnwick
