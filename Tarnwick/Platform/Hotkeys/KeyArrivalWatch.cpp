#include "Tarnwick/Platform/Hotkeys/KeyArrivalWatch.h"

#include "Tarnwick/Platform/System/ThreadScheduling.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace tarnwick {

namespace {

// How often a held raise looks whether the socket was read without a word (a read that came
// between the poll and the raise): a raise is never kept longer than this for nothing.
constexpr std::chrono::milliseconds recheck{50};

enum class Readiness { readable, empty, closed };

Readiness readinessOf(int socket, int timeoutMs)
{
    pollfd entry{socket, POLLIN, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready <= 0)
        return Readiness::empty;
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
        return Readiness::closed;
    return Readiness::readable;
}

} // namespace

KeyArrivalWatch::KeyArrivalWatch(int socket, HeldPriority& mainThread)
    : m_socket(socket), m_mainThread(mainThread), m_stopSignal(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_stopSignal >= 0)
        m_thread = std::thread([this] { watch(); });
}

KeyArrivalWatch::~KeyArrivalWatch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopSignal, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopSignal >= 0)
        close(m_stopSignal);
}

void KeyArrivalWatch::eventsRead()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_reads;
    }
    m_changed.notify_all();
}

void KeyArrivalWatch::watch()
{
    // Woken at once when a key comes, itself ahead of a busy machine where allowed.
    ThreadPriority::setNice(ProcessThreads::current(), ThreadPriority::timeCritical);
    for (;;) {
        pollfd entries[] = {{m_socket, POLLIN, 0}, {m_stopSignal, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents != 0)
            return;
        if (entries[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;  // a closed socket stays readable
        if (!holdUntilRead())
            return;
    }
}

bool KeyArrivalWatch::holdUntilRead()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t readsBefore = m_reads;
    lock.unlock();
    HeldPriority::Hold raised = m_mainThread.hold();
    lock.lock();
    for (;;) {
        if (m_changed.wait_for(lock, recheck, [&] { return m_stopping || m_reads != readsBefore; }))
            return !m_stopping;
        lock.unlock();
        const Readiness readiness = readinessOf(m_socket, 0);
        lock.lock();
        if (readiness == Readiness::closed)
            return false;
        if (readiness == Readiness::empty)
            return !m_stopping;
    }
}

} // namespace tarnwick
