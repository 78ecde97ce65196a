#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// The editor's visible texts, looked up in its own translation context.
inline QString editorText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_Editor", key);
}

} // namespace tarnwick
