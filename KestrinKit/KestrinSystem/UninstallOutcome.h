#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

// What an uninstall achieved, step by step.
struct UninstallOutcome {
    int removedItems = 0;
    qint64 removedBytes = 0;
    int failedItems = 0;
    bool appTrashed = false;
    QStringList failedPaths; // what is left for the user to remove, in plan order

    bool operator==(const UninstallOutcome&) const = default;
};

} // namespace kestrin
