#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// Any text of the thumbnail card, translated in the module's context.
inline QString quickAccessText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_QuickAccess", key);
}

} // namespace tarnwick
