#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// Any text of the shared widgets, translated in the module's context.
inline QString sharedUIText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_SharedUI", key);
}

} // namespace tarnwick
