#include "Tarnwick/Platform/Text/QuietRelease.h"

#include <QObject>

#include <mutex>

namespace tarnwick {

struct QuietRelease::State {
    State(std::chrono::milliseconds period, kestrin::Sleeper& sleeper, std::function<void()> release)
        : period(period), sleeper(sleeper), release(std::move(release))
    {
    }

    const std::chrono::milliseconds period;
    kestrin::Sleeper& sleeper;
    const std::function<void()> release;

    std::mutex lock;
    int underWay = 0;
    // Counts the times readings stopped: a wait that started before the last stop is stale.
    std::uint64_t stops = 0;
    bool alive = true;
    // Lives on the owner's thread; waits are started there.
    std::unique_ptr<QObject> home = std::make_unique<QObject>();
};

QuietRelease::QuietRelease(std::chrono::milliseconds period, kestrin::Sleeper& sleeper, std::function<void()> release)
    : m_state(std::make_shared<State>(period, sleeper, std::move(release)))
{
}

QuietRelease::~QuietRelease()
{
    std::unique_ptr<QObject> home;
    {
        const std::lock_guard lock(m_state->lock);
        m_state->alive = false;
        home = std::move(m_state->home);
    }
}

void QuietRelease::began()
{
    const std::lock_guard lock(m_state->lock);
    ++m_state->underWay;
}

void QuietRelease::ended()
{
    const std::lock_guard lock(m_state->lock);
    if (--m_state->underWay > 0 || !m_state->alive)
        return;
    const std::uint64_t stop = ++m_state->stops;
    // Posted under the lock, so that the home object cannot go meanwhile.
    QMetaObject::invokeMethod(
        m_state->home.get(), [state = m_state, stop] {
            [[maybe_unused]] const auto waiting = releaseWhenQuiet(state, stop);
        }, Qt::QueuedConnection);
}

QCoro::Task<> QuietRelease::releaseWhenQuiet(std::shared_ptr<State> state, std::uint64_t stop)
{
    auto sleeping = state->sleeper.sleep(state->period);
    co_await sleeping;
    {
        const std::lock_guard lock(state->lock);
        if (!state->alive || state->underWay > 0 || state->stops != stop)
            co_return;
    }
    state->release();
}

} // namespace tarnwick
