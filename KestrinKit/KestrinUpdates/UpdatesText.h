#pragma once

#include <QCoreApplication>
#include <QString>

namespace kestrin {

// Any text of the update checks, translated in the module's context.
inline QString updatesText(const char* key)
{
    return QCoreApplication::translate("KestrinKit_KestrinUpdates", key);
}

} // namespace kestrin
