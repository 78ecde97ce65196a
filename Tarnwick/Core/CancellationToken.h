#pragma once

#include <atomic>
#include <memory>

namespace tarnwick {

// Shared cancellation flag of an asynchronous task. The task checks it after each
// await; a cancelled task ends quietly, it is never reported as an error.
// Copies share one flag, so the owner keeps one copy and hands another to the task.
class CancellationToken {
public:
    CancellationToken() : m_flag(std::make_shared<std::atomic_bool>(false)) { }

    void cancel() const { m_flag->store(true, std::memory_order_release); }
    bool isCancelled() const { return m_flag->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

} // namespace tarnwick
