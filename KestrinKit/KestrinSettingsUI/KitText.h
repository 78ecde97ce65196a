#pragma once

#include <QCoreApplication>
#include <QString>

namespace kestrin {

// A text of the kit in the user's language (the kit's own translation context).
inline QString kitText(const char* key)
{
    return QCoreApplication::translate("KestrinKit_KestrinSettingsUI", key);
}

} // namespace kestrin
