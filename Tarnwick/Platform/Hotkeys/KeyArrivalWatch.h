#pragma once

#include "Tarnwick/Platform/System/HeldPriority.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tarnwick {

// Raises the main thread while a hot key's event waits on its socket. On a machine kept busy
// on every core, a main thread at its resting priority can wait a few hundred milliseconds
// before it runs to read the key; a thread of its own that only sleeps on the socket is woken
// at once, raises the main thread and lets go once the main thread has read the events (or
// the socket has nothing left to read). It reads nothing itself.
class KeyArrivalWatch {
public:
    // The socket must outlive the watch.
    KeyArrivalWatch(int socket, HeldPriority& mainThread);
    // Stops watching and lets go of a raise still held.
    ~KeyArrivalWatch();
    KeyArrivalWatch(const KeyArrivalWatch&) = delete;
    KeyArrivalWatch& operator=(const KeyArrivalWatch&) = delete;

    // The main thread has read what was waiting. Any thread.
    void eventsRead();

private:
    void watch();
    // Holds the main thread raised until it reads; false when the watch is to stop.
    bool holdUntilRead();

    const int m_socket;
    HeldPriority& m_mainThread;
    // Wakes the watching thread from its poll when the watch stops.
    int m_stopSignal = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_reads = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tarnwick
