#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

namespace kestrin {

// How timed UI waits (a toast's life, a countdown's ticks). Live code sleeps on the
// monotonic clock; a test hands in a clock of its own and decides when time passes.
class Sleeper {
public:
    virtual ~Sleeper() = default;

    virtual QCoro::Task<> sleep(std::chrono::milliseconds length) = 0;

    // The monotonic clock, for the whole process.
    static Sleeper& monotonic();
};

} // namespace kestrin
