#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// Any text of the pinned pictures, translated in the module's context.
inline QString pinText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_Pin", key);
}

} // namespace tarnwick
