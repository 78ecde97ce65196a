#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// Any text of the history window, translated in the module's context.
inline QString historyText(const char* key)
{
    return QCoreApplication::translate("History", key);
}

} // namespace tarnwick
