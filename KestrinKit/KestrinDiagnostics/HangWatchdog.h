#pragma once

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrin {

// Tells when the main loop has been silent for `timeout`: a timer on the main thread
// stamps each turn of the loop, and a thread of its own looks at the stamp. One hang
// is told once, when it has lasted `timeout`; the next starts after the loop has run
// again. Made and destroyed on the main thread; `onHang` runs on the watchdog thread.
class HangWatchdog {
public:
    using Handler = std::function<void(std::chrono::milliseconds silentFor)>;

    HangWatchdog(std::chrono::milliseconds timeout, Handler onHang);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // While suspended (the main thread waits on purpose, as in a flush), nothing is told.
    void setSuspended(bool suspended);

private:
    static qint64 now();
    void watch();

    const std::chrono::milliseconds m_timeout;
    const Handler m_onHang;
    QTimer m_ping;
    std::atomic<qint64> m_lastPing;
    std::atomic<bool> m_suspended{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kestrin
