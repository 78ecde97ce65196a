#pragma once

#include "Tarnwick/Platform/System/ThreadScheduling.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnwick {

// The threads a capture is delivered on: a pool of its own, so that a delivery never queues
// behind other work on the shared pool (text recognition, editor rendering), whose threads
// raise their priority before their first task, as the recording's threads do. A machine
// kept busy on every core then holds a capture back little: on eight cores beside twenty
// busy processes a 4K delivery at normal priority took most of a second. The PNG writer's
// helper threads, started from these, inherit the priority.
class DeliveryThreads {
public:
    static constexpr int maxThreads = 4;

    explicit DeliveryThreads(ThreadPriority priority = ThreadPriority());
    ~DeliveryThreads();
    DeliveryThreads(const DeliveryThreads&) = delete;
    DeliveryThreads& operator=(const DeliveryThreads&) = delete;

    // The future is a promise's, not QtConcurrent's: a thread that waits on QtConcurrent's
    // future of work not yet started takes that work from the pool and runs it itself, and
    // would then be raised too (a waiting main thread among them).
    template <typename Work>
    auto run(Work work) -> QFuture<std::invoke_result_t<Work>>
    {
        using Result = std::invoke_result_t<Work>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        m_pool.start([this, promise, work = std::make_shared<Work>(std::move(work))] {
            raiseCurrentThread();
            if constexpr (std::is_void_v<Result>)
                (*work)();
            else
                promise->addResult((*work)());
            promise->finish();
        });
        return future;
    }

    // How the first thread's raise went, once one was made; the others go the same way.
    std::optional<PriorityRaise> firstRaise() const;

private:
    void raiseCurrentThread();

    const ThreadPriority m_priority;
    mutable std::mutex m_mutex;
    std::optional<PriorityRaise> m_firstRaise;
    QThreadPool m_pool;
};

} // namespace tarnwick
