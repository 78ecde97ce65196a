#pragma once

#include <QString>

#include <concepts>

namespace kestrin {

// An error that gives its own text for log lines: a `logDescription(error)` found next to
// the error type (argument-dependent lookup), so that types of modules that do not link
// the diagnostics can adopt it from the outside.
template <typename E>
concept LogDescribable = requires(const E& error) {
    { logDescription(error) } -> std::convertible_to<QString>;
};

} // namespace kestrin
