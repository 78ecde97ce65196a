#pragma once

#include <QtGlobal>

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kestrin {

// The consent gate of error reporting. While the user has not decided, reports are held
// (at most `capacity`); once reporting is on they pass; once it is off they are dropped.
// A turn-on takes a ticket, starts the client outside the lock and finishes with the
// ticket: a turn off (or another turn-on) that comes in between wins.
template <typename Item>
class ReportGate {
public:
    enum class Switch { undecided, on, off };

    struct State {
        Switch current = Switch::undecided;
        std::vector<Item> queue;
        std::optional<quint64> turningOn;
        quint64 nextTicket = 0;
    };

    explicit ReportGate(std::size_t capacity) : m_capacity(capacity) { }
    ReportGate(const ReportGate&) = delete;
    ReportGate& operator=(const ReportGate&) = delete;

    std::size_t capacity() const { return m_capacity; }

    // True: send it now. False: held (undecided) or dropped.
    bool admit(Item item)
    {
        const std::lock_guard lock(m_lock);
        switch (m_state.current) {
        case Switch::on:
            return true;
        case Switch::off:
            return false;
        case Switch::undecided:
            if (m_state.queue.size() < m_capacity)
                m_state.queue.push_back(std::move(item));
            return false;
        }
        return false;
    }

    Switch current() const
    {
        const std::lock_guard lock(m_lock);
        return m_state.current;
    }

    // A copy of the whole state, for tests and logs.
    State state() const
    {
        const std::lock_guard lock(m_lock);
        return m_state;
    }

    // Nothing when reporting is on or a turn-on is already under way.
    std::optional<quint64> beginTurningOn()
    {
        const std::lock_guard lock(m_lock);
        if (m_state.current == Switch::on || m_state.turningOn)
            return std::nullopt;
        m_state.turningOn = ++m_state.nextTicket;
        return m_state.turningOn;
    }

    // The held items, oldest first; nothing when this turn-on was overtaken.
    std::optional<std::vector<Item>> finishTurningOn(quint64 ticket)
    {
        const std::lock_guard lock(m_lock);
        if (m_state.turningOn != ticket)
            return std::nullopt;
        m_state.current = Switch::on;
        m_state.turningOn.reset();
        return std::exchange(m_state.queue, {});
    }

    // The value `current` had before.
    Switch turnOff()
    {
        const std::lock_guard lock(m_lock);
        const Switch before = m_state.current;
        m_state.current = Switch::off;
        m_state.queue.clear();
        m_state.turningOn.reset();
        return before;
    }

private:
    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    State m_state;
};

} // namespace kestrin
