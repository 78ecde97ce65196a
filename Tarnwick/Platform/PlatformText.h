#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// Any text of the platform layer, translated in the module's context.
inline QString platformText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_Platform", key);
}

} // namespace tarnwick
