#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace brackwen::testing {

// Runs the event loop until `done` holds or the time is up; answers `done`.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace brackwen::testing
