#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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

} // namespace brackwen::testing
