#pragma once

#include <QCoreApplication>
#include <QString>

namespace kestrin {

// Any text of the What's New, translated in the module's context.
inline QString changelogText(const char* key)
{
    return QCoreApplication::translate("KestrinKit_KestrinChangelog", key);
}

} // namespace kestrin
