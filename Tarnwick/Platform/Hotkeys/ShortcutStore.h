#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QJsonValue>
#include <QSet>

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {

// The user's choice of shortcut for each name, one user-defaults entry per name under
// "hotkey." + the name's key. A chosen shortcut is stored as its portable text
// ("Alt+Shift+D"); a cleared one as the empty text, so that it stays cleared and the
// initial shortcut is not applied again. No entry at all means "never chosen".
//
// A stored value that cannot be read, or that the recorder would refuse (a plain letter,
// Return), gives no shortcut: grabbed, it would take ordinary typing system-wide. Such a
// value is left as it is and logged the first time it is read.
class ShortcutStore {
public:
    explicit ShortcutStore(kestrin::UserDefaults& defaults) : m_defaults(defaults) { }

    static QString defaultsKey(QLatin1String nameKey);

    bool hasChoice(const ShortcutName& name) const;
    // None when the user cleared it, when nothing was ever stored, or when the stored value
    // cannot be read or is no acceptable hot key.
    std::optional<Shortcut> choice(const ShortcutName& name) const;
    void setChoice(const ShortcutName& name, const std::optional<Shortcut>& shortcut);

    static QJsonValue encode(const std::optional<Shortcut>& shortcut);
    // None for anything but the text of one acceptable chord.
    static std::optional<Shortcut> decode(const QJsonValue& value);

private:
    void logRefused(const ShortcutName& name, const QJsonValue& stored) const;

    kestrin::UserDefaults& m_defaults;
    // Name key and stored value of each refusal logged so far.
    mutable QSet<QString> m_logged;
};

} // namespace tarnwick
