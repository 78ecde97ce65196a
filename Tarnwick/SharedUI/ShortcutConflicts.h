#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

class HotkeyRegistry;

// Why a name's shortcut may not do what the user expects: other names on the same keys (a
// press then runs all of them), or keys that another program holds, so that the press never
// reaches us (its grab failed). Used under every shortcut recorder.
class ShortcutConflicts {
public:
    ShortcutConflicts() = delete;

    struct Named {
        ShortcutName name;
        QString title;
    };

    // Every name the user can set, with its title: the global hot keys, then the editor's two.
    static QList<Named> names();
    // The title of a name of names(); the key itself for any other.
    static QString title(const ShortcutName& name);

    // The titles of the other names whose shortcut equals this one's, in names() order.
    static QStringList sharing(HotkeyRegistry& registry, const ShortcutName& name);
    // The name should fire, but its keys could not be taken from the desktop.
    static bool heldElsewhere(const HotkeyRegistry& registry, const ShortcutName& name);

    // The warning shown under the recorder; none when the shortcut is free.
    static std::optional<QString> describe(HotkeyRegistry& registry, const ShortcutName& name);
};

} // namespace tarnwick
