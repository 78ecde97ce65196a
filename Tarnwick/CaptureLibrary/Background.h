#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Platform/Result.h"

#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnwick {

// Nothing when an operation succeeded, else the error that stopped it.
using MaybeError = std::optional<CaptureError>;

// Work for the shared thread pool goes through QtConcurrent::run, and its future is awaited
// by name:
//
//     QFuture<Result> work = QtConcurrent::run([...] { ... });
//     const Result result = co_await work;
//
// g++ 12 destroys a temporary twice when one with a destructor (a lambda with captures bound
// to a reference parameter, say) lives in a co_await expression, so none may.
namespace Background {

// A call to the capture store, whose failures arrive as thrown CaptureErrors, with its
// outcome as a value. Anything else thrown (running out of memory) counts as writeFailed.
template <typename Call>
auto attempt(Call&& call)
{
    using Value = std::invoke_result_t<Call>;
    const auto otherFailure = [](const std::exception& error) {
        return CaptureError::writeFailed(QString::fromLocal8Bit(error.what()));
    };
    if constexpr (std::is_void_v<Value>) {
        try {
            call();
            return MaybeError();
        } catch (const CaptureError& error) {
            return MaybeError(error);
        } catch (const std::exception& error) {
            return MaybeError(otherFailure(error));
        }
    } else {
        try {
            return CaptureResult<Value>(call());
        } catch (const CaptureError& error) {
            return CaptureResult<Value>(error);
        } catch (const std::exception& error) {
            return CaptureResult<Value>(otherFailure(error));
        }
    }
}

} // namespace Background

} // namespace tarnwick
