/*
 * A main-thread timer refreshes a shared time stamp while a second thread polls its age and calls
 * the handler when it grows too old.
 */
#include "KestrinKit/KestrinDiagnostics/HangWatchdog.h"

#include <QThread>

#include <algorithm>
#include <pthread.h>

namespace kestrin {

using namespace std::chrono;

HangWatchdog::HangWatchdog(milliseconds timeout, Handler onHang)
    : m_timeout(timeout)
    , m_onHang(std::move(onHang))
    , m_lastPing(now())
{
    // 200 ms gives a step of 40; 5000 would give 1000 and is cut to 500.
    const milliseconds step = std::clamp(m_timeout / 5, milliseconds(10), milliseconds(500));
    m_ping.setInterval(step);
    QObject::connect(&m_ping, &QTimer::timeout, [this] { m_lastPing = now(); });
    m_ping.start();
    m_thread = std::thread([this] { watch(); });
}

HangWatchdog::~HangWatchdog()
{
    {
        // Without the lock, the flag could change between the thread's check and its sleep, and
        // the wake-up would be lost.
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HangWatchdog::setSuspended(bool suspended)
{
    // A fresh stamp keeps suspended time from counting as silence after resuming.
    m_lastPing = now();
    m_suspended = suspended;
}

qint64 HangWatchdog::now()
{
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void HangWatchdog::watch()
{
    pthread_setname_np(pthread_self(), "kestrinkit.hang");
    const milliseconds step = std::clamp(m_timeout / 5, milliseconds(10), milliseconds(500));
    bool told = false;
    std::unique_lock lock(m_lock);
    while (!m_wake.wait_for(lock, step, [this] { return m_stopping; })) {
        const milliseconds silent(now() - m_lastPing.load());
        if (m_suspended || silent < m_timeout) {
            told = false;
            continue;
        }
        if (told)
            continue;
        told = true;
        // Unlocked, so the destructor can set the flag while the handler runs; its join still
        // waits for the handler to return.
        lock.unlock();
        m_onHang(silent);
        lock.lock();
    }
}

} // namespace kestrin
