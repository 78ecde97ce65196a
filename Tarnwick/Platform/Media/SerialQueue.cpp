/*
 * Hands closures from any thread to one worker thread through a deque guarded by a mutex, with a
 * condition variable to wake it.
 */
#include "Tarnwick/Platform/Media/SerialQueue.h"

#include <QThread>

namespace tarnwick {

SerialQueue::SerialQueue(const QString& label)
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(label);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard guard(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread->wait();
}

void SerialQueue::post(std::function<void()> work)
{
    {
        std::lock_guard guard(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ending || !m_work.empty(); });
            // Empty here means the queue is ending; work posted earlier is run before the thread
            // leaves.
            if (m_work.empty())
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Runs with the mutex released, so work may itself post more without deadlock.
        work();
    }
}

} // namespace tarnwick
