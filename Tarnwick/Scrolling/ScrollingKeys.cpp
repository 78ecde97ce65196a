/*
 * Turns raw key presses and releases into capture actions. press() first sorts out modifier keys,
 * which only change the two sets of held keys, and then matches the other keys against those sets;
 * release() takes keys out again. It therefore needs the releases as well as the presses, or a
 * modifier would seem held for good.
 */
#include "Tarnwick/Scrolling/ScrollingKeys.h"

#include "Tarnwick/SharedUI/KeyCode.h"

#include <algorithm>

namespace tarnwick {

namespace {

constexpr std::uint32_t returnKey = 0xff0d;
constexpr std::uint32_t keypadEnter = 0xff8d;
constexpr std::uint32_t escape = 0xff1b;
constexpr std::uint32_t controlLeft = 0xffe3;
constexpr std::uint32_t controlRight = 0xffe4;
// Shift, Caps and Shift Lock, Meta, Alt, Super, Hyper; and AltGr (ISO_Level3_Shift).
constexpr std::uint32_t firstOtherModifier = 0xffe1;
// The range also spans both Ctrl keys, which modifier() tests earlier, and the two locks, which
// isLock() takes out: a lock that is on must not spoil Ctrl+C.
constexpr std::uint32_t lastOtherModifier = 0xffee;
constexpr std::uint32_t level3Shift = 0xfe03;

bool isLock(std::uint32_t keysym)
{
    return keysym == 0xffe5 || keysym == 0xffe6;  // Caps_Lock, Shift_Lock
}

} // namespace

std::optional<ScrollingKeys::Modifier> ScrollingKeys::modifier(std::span<const std::uint32_t> keysyms)
{
    if (keysyms.empty())
        return std::nullopt;
    const std::uint32_t first = keysyms.front();
    if (first == controlLeft || first == controlRight)
        return Modifier::control;
    if ((first >= firstOtherModifier && first <= lastOtherModifier && !isLock(first)) || first == level3Shift)
        return Modifier::other;
    return std::nullopt;
}

std::optional<ScrollingKeys::Action> ScrollingKeys::press(std::uint32_t keycode,
                                                          std::span<const std::uint32_t> keysyms,
                                                          const std::function<bool()>& keyboardIsOurs)
{
    // Kept by keycode, so with both Ctrl keys down, releasing one still leaves Ctrl held.
    if (const auto held = modifier(keysyms)) {
        (*held == Modifier::control ? m_control : m_others).insert(keycode);
        return std::nullopt;
    }
    const auto has = [&](std::uint32_t keysym) {
        return !keysyms.empty() && keysyms.front() == keysym;
    };
    if (has(escape))
        return Action::cancel;
    if (has(returnKey) || has(keypadEnter))
        return keyboardIsOurs() ? std::optional(Action::finish) : std::nullopt;
    const bool controlAlone = !m_control.empty() && m_others.empty();
    if (controlAlone && KeyCode::shortcutCharacter(std::nullopt, keysyms) == QChar(u'c'))
        return Action::copyAndFinish;
    return std::nullopt;
}

void ScrollingKeys::release(std::uint32_t keycode)
{
    // The release carries no keysyms, so both sets are tried; erasing an absent keycode does
    // nothing.
    m_control.erase(keycode);
    m_others.erase(keycode);
}

} // namespace tarnwick
