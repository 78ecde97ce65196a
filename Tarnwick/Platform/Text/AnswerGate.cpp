/*
 * Pairs one answer with one waiting coroutine under a mutex, whichever of the two comes first.
 */
#include "Tarnwick/Platform/Text/AnswerGate.h"

#include <utility>

namespace tarnwick {

void AnswerGate::answer(bool value)
{
    std::coroutine_handle<> waiter;
    {
        const std::lock_guard lock(m_lock);
        if (m_answer)
            return;
        m_answer = value;
        // Taken out under the lock but resumed after it: the resumed coroutine reads the answer
        // through the same mutex.
        waiter = std::exchange(m_waiter, nullptr);
    }
    if (waiter)
        waiter.resume();
}

std::optional<bool> AnswerGate::answered() const
{
    const std::lock_guard lock(m_lock);
    return m_answer;
}

bool AnswerGate::registerWaiter(std::coroutine_handle<> waiter)
{
    const std::lock_guard lock(m_lock);
    if (m_answer)
        return false;
    m_waiter = waiter;
    return true;
}

} // namespace tarnwick
