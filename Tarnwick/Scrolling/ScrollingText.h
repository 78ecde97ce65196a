#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// Any text of the scrolling capture, translated in the module's context.
inline QString scrollingText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_Scrolling", key);
}

} // namespace tarnwick
