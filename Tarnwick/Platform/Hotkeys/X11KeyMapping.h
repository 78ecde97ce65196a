#pragma once

#include <Qt>

#include <array>
#include <cstdint>
#include <vector>

namespace tarnwick {

// Translation between Qt's keys and modifiers and the X keyboard's keysyms and modifier
// masks. Pure functions: the X server's tables are passed in.

// The keysym that a Qt key stands for on an unshifted key (Key_D -> "d", Key_3 -> "3"),
// or 0 (NoSymbol) for a key that cannot serve in a hot key (modifier keys, unknown keys).
std::uint32_t keysymForKey(Qt::Key key);
// Qt's key for a keysym ("d" and "D" -> Key_D), or Key_unknown.
Qt::Key keyForKeysym(std::uint32_t keysym);

// Which of the modifiers Mod1..Mod5 carry Alt, Super (Qt's Meta) and Num Lock on this server.
struct ModifierMasks {
    std::uint16_t alt = 1 << 3;  // Mod1
    std::uint16_t meta = 1 << 6; // Mod4
    std::uint16_t numLock = 0;   // none bound

    // From the server's modifier mapping: for each of the eight modifiers (Shift, Lock,
    // Control, Mod1..Mod5), the keysyms of the keys bound to it. A modifier that no key
    // carries keeps the usual mask (Alt Mod1, Super Mod4); Num Lock then has none.
    static ModifierMasks fromModifierMap(const std::array<std::vector<std::uint32_t>, 8>& keysyms);

    bool operator==(const ModifierMasks&) const = default;
};

// The X modifier mask of Qt's modifiers (Shift, Ctrl, Alt, Meta; others are ignored).
std::uint16_t modifierMask(Qt::KeyboardModifiers modifiers, const ModifierMasks& masks);

// The lock states a grab must cover so that the hot key fires whatever Caps Lock and
// Num Lock are set to: every combination of the two masks, without repeats.
std::vector<std::uint16_t> lockVariants(std::uint16_t numLockMask);

// The modifiers a key press carries once lock states and mouse buttons are set aside.
std::uint16_t chordState(std::uint16_t eventState, std::uint16_t numLockMask);

} // namespace tarnwick
