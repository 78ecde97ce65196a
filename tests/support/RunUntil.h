#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace brackwen::testing {

// Runs the event loop until `done` holds or the time is up; answers `done`. The loop sleeps
// between looks (a timed processEvents would return at once and spin a core away from the
// threads the test waits for).
inline bool runUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Runs the event loop until everything posted to this thread before the call has been
// delivered (a call queued now comes after it); false when the time ran out first. How a
// test sees that queued work did nothing, without waiting a fixed time for it.
inline bool runPosted(int limitMs = 5000)
{
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return runUntil([&] { return *reached; }, limitMs);
}

// Runs the event loop until the global thread pool has no work and what its work posted
// back to this thread has been delivered without starting more: the end of a chain of
// background steps each resumed here (a load, then a read, then a window). False when the
// time ran out first.
inline bool runUntilIdle(int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    QThreadPool* pool = QThreadPool::globalInstance();
    const auto left = [&] { return std::max(0, limitMs - int(timer.elapsed())); };
    for (;;) {
        // A job posts its result before its thread counts as idle.
        if (!runUntil([&] { return pool->activeThreadCount() == 0; }, left()) || !runPosted(left()))
            return false;
        if (pool->activeThreadCount() == 0)
            return true;
    }
}

} // namespace brackwen::testing
