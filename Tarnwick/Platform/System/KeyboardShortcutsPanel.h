#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// The desktop's own page of keyboard shortcuts: the command that opens it and the keys the
// desktop takes for its screenshots out of the box.
struct KeyboardShortcutsPanel {
    QString program;
    QStringList arguments;
    QString screenshotKeys;

    bool operator==(const KeyboardShortcutsPanel&) const = default;

    // GNOME's and KDE's settings; none on other desktops. `currentDesktop` is the value of
    // XDG_CURRENT_DESKTOP, a colon-separated list of names.
    static std::optional<KeyboardShortcutsPanel> forDesktop(const QString& currentDesktop);
    // The same, for the session we run in.
    static std::optional<KeyboardShortcutsPanel> forThisDesktop();
};

} // namespace tarnwick
