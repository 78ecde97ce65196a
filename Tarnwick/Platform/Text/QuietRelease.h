#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarnwick {

// Calls `release` once readings have stopped for a quiet period: the period starts when the
// last reading under way ends, and a reading that begins within it cancels it. Readings begin
// and end on any thread; the wait and the release run on the thread that made this object,
// whose event loop must run, on the sleeper's clock. Nothing is released once this is gone.
class QuietRelease {
public:
    QuietRelease(std::chrono::milliseconds period, kestrin::Sleeper& sleeper, std::function<void()> release);
    ~QuietRelease();
    QuietRelease(const QuietRelease&) = delete;
    QuietRelease& operator=(const QuietRelease&) = delete;

    void began();
    void ended();

private:
    struct State;
    static QCoro::Task<> releaseWhenQuiet(std::shared_ptr<State> state, std::uint64_t stop);

    std::shared_ptr<State> m_state;
};

} // namespace tarnwick
