/*
 * Drives a repeated coroutine from a kernel timer that the Qt event loop watches. start() arms the
 * timer and runs the first round itself; each expiry then wakes expired(), which begins another
 * round unless m_running says one is still going. runRound() sets and clears that flag.
 */
#include "Quillmere/HistoryCleanUp.h"

#include "Tarnwick/Platform/System/AppLog.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quillmere {

namespace {

// Splits off whole seconds, as tv_nsec must stay below one second: 1500 ms becomes 1 s and
// 500,000,000 ns.
timespec toTimespec(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    return timespec{time_t(seconds.count()), long((duration - seconds).count() * 1'000'000)};
}

} // namespace

HistoryCleanUp::HistoryCleanUp(Round round, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_round(std::move(round)), m_interval(interval)
{
}

HistoryCleanUp::~HistoryCleanUp()
{
    m_notifier.reset();
    if (m_timer >= 0)
        ::close(m_timer);
}

bool HistoryCleanUp::start()
{
    if (m_timer >= 0)
        return true;
    m_timer = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timer < 0) {
        tarnwick::AppLog{}.warn(QStringLiteral("History clean-up has no timer: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const itimerspec every{toTimespec(m_interval), toTimespec(m_interval)};
    ::timerfd_settime(m_timer, 0, &every, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(m_timer, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &HistoryCleanUp::expired);
    [[maybe_unused]] auto first = runRound();
    return true;
}

void HistoryCleanUp::expired()
{
    // Reading resets the timer's count; otherwise the descriptor stays readable and the notifier
    // keeps firing.
    quint64 expirations = 0;
    if (::read(m_timer, &expirations, sizeof expirations) != sizeof expirations)
        return;
    if (!m_running)
        [[maybe_unused]] auto round = runRound();
}

QCoro::Task<> HistoryCleanUp::runRound()
{
    m_running = true;
    // The object may be destroyed while the round is suspended, so the flag is touched only if it
    // still exists.
    QPointer<HistoryCleanUp> self(this);
    auto round = m_round();
    co_await round;
    if (self)
        m_running = false;
}

} // namespace quillmere
