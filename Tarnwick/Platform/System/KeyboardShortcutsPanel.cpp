/*
 * Maps a desktop's name list to the command that opens its shortcut settings and the screenshot
 * keys to show for it.
 */
#include "Tarnwick/Platform/System/KeyboardShortcutsPanel.h"

#include <QtGlobal>

namespace tarnwick {

std::optional<KeyboardShortcutsPanel> KeyboardShortcutsPanel::forDesktop(const QString& currentDesktop)
{
    // Entries are compared whole and in any case: "ubuntu:GNOME" gives two names and matches
    // GNOME, while "GNOME-Classic" alone would not.
    const QStringList names = currentDesktop.split(u':', Qt::SkipEmptyParts);
    const auto named = [&](const QString& name) { return names.contains(name, Qt::CaseInsensitive); };
    // Tried first, so a list naming both desktops gets GNOME's panel.
    if (named(QStringLiteral("GNOME")))
        return KeyboardShortcutsPanel{QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")},
                                      QStringLiteral("Print, Shift+Print, Alt+Print")};
    if (named(QStringLiteral("KDE")))
        return KeyboardShortcutsPanel{QStringLiteral("systemsettings"), {QStringLiteral("kcm_keys")},
                                      QStringLiteral("Print, Shift+Print, Meta+Print")};
    return std::nullopt;
}

std::optional<KeyboardShortcutsPanel> KeyboardShortcutsPanel::forThisDesktop()
{
    // An unset variable reads as an empty string, which names no desktop and so ends in nullopt.
    return forDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

} // namespace tarnwick
