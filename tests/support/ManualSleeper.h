#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <vector>

// A clock that only moves when the test says so. Every sleep is recorded. When held, a
// sleep lasts until wake() (its sleepers resume on the next turn of the event loop);
// otherwise it ends at once, after calling onSleep.
class ManualSleeper final : public kestrin::Sleeper {
public:
    enum class Mode { held, immediate };

    explicit ManualSleeper(Mode mode = Mode::held) : m_mode(mode) { m_gate.setSingleShot(true); }

    QCoro::Task<> sleep(std::chrono::milliseconds length) override
    {
        requested.push_back(length);
        if (onSleep)
            onSleep(length);
        if (m_mode == Mode::immediate)
            co_return;
        ++m_waiting;
        co_await qCoro(&m_gate, &QTimer::timeout);
        --m_waiting;
    }

    void wake() { m_gate.start(0); }
    int waiting() const { return m_waiting; }

    std::vector<std::chrono::milliseconds> requested;
    std::function<void(std::chrono::milliseconds)> onSleep;

private:
    Mode m_mode;
    QTimer m_gate;
    int m_waiting = 0;
};
