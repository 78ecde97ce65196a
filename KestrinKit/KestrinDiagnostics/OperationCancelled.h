#pragma once

#include <QString>

namespace kestrin {

// The error value of an operation that was cancelled, by the user or because its task was
// cancelled. A cancellation is never a failure: it is logged at most, never reported.
struct OperationCancelled {
    bool operator==(const OperationCancelled&) const = default;
};

inline QString logDescription(const OperationCancelled&)
{
    return QStringLiteral("OperationCancelled");
}

} // namespace kestrin
