#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QJsonValue>

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {

// The user's choice of shortcut for each name, one user-defaults entry per name under
// "hotkey." + the name's key. A chosen shortcut is stored as its portable text
// ("Alt+Shift+D"); a cleared one as the empty text, so that it stays cleared and the
// initial shortcut is not applied again. No entry at all means "never chosen".
class ShortcutStore {
public:
    explicit ShortcutStore(kestrin::UserDefaults& defaults) : m_defaults(defaults) { }

    static QString defaultsKey(QLatin1String nameKey);

    bool hasChoice(const ShortcutName& name) const;
    // None when the user cleared it, when nothing was ever stored, or when the stored value
    // cannot be read.
    std::optional<Shortcut> choice(const ShortcutName& name) const;
    void setChoice(const ShortcutName& name, const std::optional<Shortcut>& shortcut);

    static QJsonValue encode(const std::optional<Shortcut>& shortcut);
    static std::optional<Shortcut> decode(const QJsonValue& value);

private:
    kestrin::UserDefaults& m_defaults;
};

} // namespace tarnwick
