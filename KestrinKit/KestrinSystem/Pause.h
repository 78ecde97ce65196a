#pragma once

#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace kestrin {

// Suspends for at least the given time on the monotonic clock. (A coarse timer, QCoro's
// sleepFor, may end up to 5 % early.)
inline QCoro::Task<> pause(std::chrono::milliseconds length)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(length);
    co_await timer;
}

} // namespace kestrin
