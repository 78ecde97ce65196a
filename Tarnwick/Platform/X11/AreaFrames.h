#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace tarnwick {

// What one area stream has reported: how many times the area changed and the failure that
// ended it, and the one task waiting for the next change. Main thread.
class AreaFrames {
public:
    explicit AreaFrames(kestrin::Sleeper& sleeper) : m_sleeper(sleeper) { }
    ~AreaFrames();
    AreaFrames(const AreaFrames&) = delete;
    AreaFrames& operator=(const AreaFrames&) = delete;

    // The area changed (the start counts as a change, so that a still page gives a frame).
    void changed();
    // The stream ended with an error; the first one stays.
    void failed(const kestrin::PlatformError& error);

    // The stream was stopped: a waiting task goes on at once.
    void stopped();

    qint64 number() const { return m_number; }
    const std::optional<kestrin::PlatformError>& failure() const { return m_failure; }

    // Returns once the number differs from `after`, the stream has failed or the time is
    // up, whichever comes first. A timer of an earlier wait never ends a later one.
    QCoro::Task<> next(qint64 after, std::chrono::milliseconds within);

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool woken = false;
    };
    static void wake(const std::shared_ptr<Waiter>& waiter);
    static QCoro::Task<> timeOut(std::weak_ptr<Waiter> waiter, kestrin::Sleeper& sleeper,
                                 std::chrono::milliseconds within);

    kestrin::Sleeper& m_sleeper;
    qint64 m_number = 0;
    std::optional<kestrin::PlatformError> m_failure;
    std::shared_ptr<Waiter> m_waiter;
};

} // namespace tarnwick
