/*
 * Checks that copies of a token share one cancelled flag and that a coroutine polling it stops
 * early, with runUntilDone driving the event loop until the task delivers its value.
 */
#include "Tarnwick/Core/CancellationToken.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

// Counts timer ticks until cancelled or the limit is reached; a cancelled run returns nothing.
QCoro::Task<std::optional<int>> countTicks(CancellationToken token, int limit)
{
    int ticks = 0;
    while (ticks < limit) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5ms);
        co_await timer;
        // The flag is read only after the timer fires, so a cancel during the wait takes effect
        // when that wait ends.
        if (token.isCancelled())
            co_return std::nullopt;
        ++ticks;
    }
    co_return ticks;
}

template <typename T>
T runUntilDone(QCoro::Task<T> task)
{
    QEventLoop loop;
    // For countTicks, T is itself an optional: an engaged result holding nullopt means the run
    // ended cancelled.
    std::optional<T> result;
    task.then([&](T value) {
        result = std::move(value);
        loop.quit();
    });
    QTimer::singleShot(5s, &loop, &QEventLoop::quit);
    // A task that has already finished called quit before exec, which would not stop a loop
    // started afterwards.
    if (!result)
        loop.exec();
    if (!result)
        ADD_FAILURE() << "the coroutine did not finish";
    return result.value_or(T{});
}

} // namespace

TEST(CancellationToken, CopiesShareOneFlag)
{
    CancellationToken owner;
    const CancellationToken task = owner;
    EXPECT_FALSE(task.isCancelled());
    owner.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(CancellationToken, CoroutineRunsToTheEndWhenNotCancelled)
{
    EXPECT_EQ(runUntilDone(countTicks(CancellationToken(), 3)), std::optional(3));
}

TEST(CancellationToken, CoroutineStopsAfterTheAwaitThatSawTheCancel)
{
    CancellationToken token;
    QTimer::singleShot(12ms, [token] { token.cancel(); });
    EXPECT_EQ(runUntilDone(countTicks(token, 1000)), std::nullopt);
}
