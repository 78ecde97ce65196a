#include "Tarnwick/Platform/X11/AreaFrames.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tarnwick {

AreaFrames::~AreaFrames()
{
    // A waiter must not stay suspended for ever.
    if (m_waiter)
        wake(std::exchange(m_waiter, nullptr));
}

void AreaFrames::changed()
{
    ++m_number;
    if (m_waiter)
        wake(std::exchange(m_waiter, nullptr));
}

void AreaFrames::failed(const kestrin::PlatformError& error)
{
    if (!m_failure)
        m_failure = error;
    if (m_waiter)
        wake(std::exchange(m_waiter, nullptr));
}

void AreaFrames::stopped()
{
    if (m_waiter)
        wake(std::exchange(m_waiter, nullptr));
}

void AreaFrames::wake(const std::shared_ptr<Waiter>& waiter)
{
    if (waiter->woken)
        return;
    waiter->woken = true;
    // On the next turn of the event loop: whoever reported the change returns first.
    if (waiter->handle) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter->handle.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<> AreaFrames::timeOut(std::weak_ptr<Waiter> waiter, kestrin::Sleeper& sleeper,
                                  std::chrono::milliseconds within)
{
    // Made apart from the co_await: g++ 12 can destroy a temporary inside it twice.
    auto sleeping = sleeper.sleep(within);
    co_await sleeping;
    if (const auto held = waiter.lock())
        wake(held);
}

QCoro::Task<> AreaFrames::next(qint64 after, std::chrono::milliseconds within)
{
    if (m_number != after || m_failure)
        co_return;
    // An earlier waiter is outside the contract; it is let go rather than left hanging.
    if (m_waiter)
        wake(std::exchange(m_waiter, nullptr));
    auto waiter = std::make_shared<Waiter>();
    m_waiter = waiter;
    [[maybe_unused]] const auto timer = timeOut(waiter, m_sleeper, within);
    struct Awaiter {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const { return waiter->woken; }
        void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
        void await_resume() const { }
    };
    Awaiter awaiter{waiter};
    co_await awaiter;
}

} // namespace tarnwick
