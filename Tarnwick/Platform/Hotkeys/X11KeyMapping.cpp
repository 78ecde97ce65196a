/*
 * Translates between Qt keys and X keysyms and works out the modifier masks used in X grabs and
 * key events. Both key directions try the same three steps: printable Latin-1 codes, which differ
 * only in letter case, then F1 to F35 by offset, then a table. The modifier functions take their
 * Alt, Super and Num Lock bits as arguments, because these differ between servers.
 */
#include "Tarnwick/Platform/Hotkeys/X11KeyMapping.h"

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

constexpr std::uint16_t kShiftMask = 1 << 0;
constexpr std::uint16_t kLockMask = 1 << 1;
constexpr std::uint16_t kControlMask = 1 << 2;
// The low byte of an X state holds the eight modifiers; mouse buttons start at bit 8.
constexpr std::uint16_t kAllModifiers = 0xff;

constexpr std::uint32_t kAltL = 0xffe9;
constexpr std::uint32_t kAltR = 0xffea;
constexpr std::uint32_t kSuperL = 0xffeb;
constexpr std::uint32_t kSuperR = 0xffec;
constexpr std::uint32_t kNumLock = 0xff7f;

constexpr std::uint32_t kF1 = 0xffbe;
constexpr int kFunctionKeys = 35;

// Keys outside Latin-1 that a hot key may use.
constexpr std::pair<Qt::Key, std::uint32_t> kSpecialKeys[] = {
    {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},      {Qt::Key_Backtab, 0xfe20},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},  {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Insert, 0xff63},   {Qt::Key_Delete, 0xffff},   {Qt::Key_Pause, 0xff13},
    {Qt::Key_Print, 0xff61},    {Qt::Key_SysReq, 0xff15},   {Qt::Key_Clear, 0xff0b},
    {Qt::Key_Home, 0xff50},     {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},       {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55},   {Qt::Key_PageDown, 0xff56}, {Qt::Key_Menu, 0xff67},
    {Qt::Key_Help, 0xff6a},
};

bool isLatin1LowerLetter(std::uint32_t code)
{
    // 0xf7 is the division sign, not a letter. 0xdf and 0xff are left out too, since their other
    // case does not lie 0x20 away.
    return (code >= 'a' && code <= 'z') || (code >= 0xe0 && code <= 0xfe && code != 0xf7);
}

bool isLatin1UpperLetter(std::uint32_t code)
{
    return (code >= 'A' && code <= 'Z') || (code >= 0xc0 && code <= 0xde && code != 0xd7);
}

bool isPrintableLatin1(std::uint32_t code)
{
    return (code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff);
}

} // namespace

std::uint32_t keysymForKey(Qt::Key key)
{
    const auto code = std::uint32_t(key);
    // Qt names letters by upper case and an unshifted key carries the lower one: Key_D, 0x44,
    // gives 0x64, while Key_3 stays 0x33.
    if (isPrintableLatin1(code))
        return isLatin1UpperLetter(code) ? code + 0x20 : code;
    // F5 lies four above F1 and gives 0xffc2.
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
        return kF1 + (code - Qt::Key_F1);
    for (const auto& [special, keysym] : kSpecialKeys) {
        if (special == key)
            return keysym;
    }
    return 0;
}

Qt::Key keyForKeysym(std::uint32_t keysym)
{
    if (isPrintableLatin1(keysym))
        return Qt::Key(isLatin1LowerLetter(keysym) ? keysym - 0x20 : keysym);
    if (keysym >= kF1 && keysym < kF1 + kFunctionKeys)
        return Qt::Key(Qt::Key_F1 + int(keysym - kF1));
    for (const auto& [key, special] : kSpecialKeys) {
        if (special == keysym)
            return key;
    }
    return Qt::Key_unknown;
}

ModifierMasks ModifierMasks::fromModifierMap(const std::array<std::vector<std::uint32_t>, 8>& keysyms)
{
    ModifierMasks masks;
    // The Alt and Meta masks start with usable defaults, so their values cannot show whether a key
    // was found. The flags do, and they let the lowest modifier win when several carry the key.
    // Num Lock starts at 0 and needs no flag.
    bool altFound = false;
    bool metaFound = false;
    // Shift, Lock and Control are fixed by the protocol; only Mod1..Mod5 vary.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto has = [&](std::uint32_t wanted) {
            return std::find(keysyms[modifier].begin(), keysyms[modifier].end(), wanted) != keysyms[modifier].end();
        };
        const auto mask = std::uint16_t(1 << modifier);
        if (!altFound && (has(kAltL) || has(kAltR))) {
            masks.alt = mask;
            altFound = true;
        }
        if (!metaFound && (has(kSuperL) || has(kSuperR))) {
            masks.meta = mask;
            metaFound = true;
        }
        if (masks.numLock == 0 && has(kNumLock))
            masks.numLock = mask;
    }
    return masks;
}

std::uint16_t modifierMask(Qt::KeyboardModifiers modifiers, const ModifierMasks& masks)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= kShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= kControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= masks.alt;
    if (modifiers & Qt::MetaModifier)
        mask |= masks.meta;
    return mask;
}

std::vector<std::uint16_t> lockVariants(std::uint16_t numLockMask)
{
    std::vector<std::uint16_t> variants{0, kLockMask};
    // With Num Lock on Mod2 (0x10) the result is 0, 0x02, 0x10 and 0x12. Without a mask of its
    // own, Num Lock would only repeat the first two.
    if (numLockMask != 0 && numLockMask != kLockMask) {
        variants.push_back(numLockMask);
        variants.push_back(std::uint16_t(kLockMask | numLockMask));
    }
    return variants;
}

std::uint16_t chordState(std::uint16_t eventState, std::uint16_t numLockMask)
{
    // Alt with both locks on and the left button held is 0x11a; with Num Lock on 0x10 this leaves
    // 0x08, plain Alt.
    return eventState & kAllModifiers & ~(kLockMask | numLockMask);
}

} // namespace tarnwick
