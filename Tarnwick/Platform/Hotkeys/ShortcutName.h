#pragma once

#include "Tarnwick/Platform/Hotkeys/Shortcut.h"

#include <QLatin1String>

#include <optional>

namespace tarnwick {

// The handle on one user-configurable shortcut: the text key under which the user's choice
// is kept, and the shortcut in force until the user chooses another.
struct ShortcutName {
    QLatin1String key;
    std::optional<Shortcut> initial;

    constexpr explicit ShortcutName(const char* key, std::optional<Shortcut> initial = std::nullopt)
        : key(key), initial(initial)
    {
    }

    friend bool operator==(const ShortcutName& a, const ShortcutName& b)
    {
        return a.key == b.key && a.initial == b.initial;
    }
};

} // namespace tarnwick
