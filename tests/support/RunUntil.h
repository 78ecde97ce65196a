#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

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

} // namespace brackwen::testing
