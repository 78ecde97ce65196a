#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarnwick::testing {

// The task's result, the event loop running until it is there (QCoro::waitFor wants
// default-constructible results).
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto continuation = task.then([&](T value) {
        result = std::move(value);
        loop.quit();
    });
    if (!result)
        loop.exec();
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task)
{
    bool finished = false;
    QEventLoop loop;
    auto continuation = task.then([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
}

} // namespace tarnwick::testing
