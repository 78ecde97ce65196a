#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// Any text of the video editor, translated in the module's context.
inline QString videoEditorText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_VideoEditor", key);
}

} // namespace tarnwick
