#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarnwick {

// A text of the settings window in the user's language; the English text is the key.
inline QString settingsText(const char* key)
{
    return QCoreApplication::translate("Tarnwick_SettingsUI", key);
}

} // namespace tarnwick
