#pragma once

#include <QCoreApplication>
#include <QString>

namespace kestrin {

// Any text of the system services, translated in the module's context.
inline QString systemText(const char* key)
{
    return QCoreApplication::translate("KestrinKit_KestrinSystem", key);
}

} // namespace kestrin
