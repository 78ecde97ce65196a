#pragma once

#include <coroutine>
#include <mutex>
#include <optional>

namespace tarnwick {

// A one-shot yes/no answer that one coroutine can await: the first answer wins and resumes
// the waiter (at once if it is already waiting, else the moment it awaits); later answers
// are ignored. Racing parties (a finished job, a time limit, a cancellation) all answer it.
// The waiter is resumed on the thread that gives the first answer, never under the lock.
class AnswerGate {
public:
    void answer(bool value);

    auto operator co_await()
    {
        struct Awaiter {
            AnswerGate& gate;
            bool await_ready() const { return gate.answered().has_value(); }
            // False (do not suspend) when the answer came in between.
            bool await_suspend(std::coroutine_handle<> waiter) { return gate.registerWaiter(waiter); }
            bool await_resume() const { return gate.answered().value_or(false); }
        };
        return Awaiter{*this};
    }

private:
    std::optional<bool> answered() const;
    bool registerWaiter(std::coroutine_handle<> waiter);

    mutable std::mutex m_lock;
    std::optional<bool> m_answer;
    std::coroutine_handle<> m_waiter;
};

} // namespace tarnwick
