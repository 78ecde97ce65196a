#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarnwick {

// One answer that one coroutine awaits, given through a callback (the overlay's completion).
// The first answer wins; the waiter resumes on the next turn of the event loop, never
// inside the callback, so the code that answered has returned before the waiter goes on.
// Main thread only.
template <typename T>
class PendingAnswer {
public:
    PendingAnswer() : m_state(std::make_shared<State>()) { }

    std::function<void(T)> answerer() const
    {
        return [state = m_state](T value) {
            if (state->value)
                return;
            state->value = std::move(value);
            if (const std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
            }
        };
    }

    auto operator co_await()
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
            T await_resume() { return std::move(*state->value); }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

    std::shared_ptr<State> m_state;
};

} // namespace tarnwick
