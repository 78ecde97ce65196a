#pragma once

#include <QChar>
#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>
#include <span>

class QKeyEvent;

namespace tarnwick {

class KeyboardMap;

// The keys the key handlers compare against (a key event's key()), and the letter or digit
// a key press means for a single-key shortcut, so that such shortcuts also work while a
// non-Latin layout (Russian, Greek) is active. Their X keysyms are keysymForKey() of
// Hotkeys/X11KeyMapping.h.
namespace KeyCode {

inline constexpr Qt::Key keyA = Qt::Key_A;
inline constexpr Qt::Key returnKey = Qt::Key_Return;
inline constexpr Qt::Key tab = Qt::Key_Tab;
inline constexpr Qt::Key space = Qt::Key_Space;
// Backspace ("delete" is taken by the language).
inline constexpr Qt::Key deleteKey = Qt::Key_Backspace;
inline constexpr Qt::Key escape = Qt::Key_Escape;
// The keypad's Enter; the main one is returnKey.
inline constexpr Qt::Key enter = Qt::Key_Enter;
inline constexpr Qt::Key forwardDelete = Qt::Key_Delete;
inline constexpr Qt::Key leftArrow = Qt::Key_Left;
inline constexpr Qt::Key rightArrow = Qt::Key_Right;
inline constexpr Qt::Key downArrow = Qt::Key_Down;
inline constexpr Qt::Key upArrow = Qt::Key_Up;

// The lower-case letter, digit or bracket a shortcut means. typed: the text the key types
// without modifiers. When its first character (lower-cased) is ASCII, that is the answer;
// otherwise the first of the key's keysyms (X keycode keyCode) that is a Latin letter, a
// digit (also on the keypad) or a square bracket, so the layout listed first decides;
// when no layout has one, what the key types on a US keyboard. Compare the answer with a
// lower-case letter ('c' for Ctrl+C).
std::optional<QChar> shortcutCharacter(const std::optional<QString>& typed, quint32 keyCode);
std::optional<QChar> shortcutCharacter(const std::optional<QString>& typed, quint32 keyCode,
                                       const KeyboardMap& keyboard);
// The same with the key's keysyms given (and no US fallback).
std::optional<QChar> shortcutCharacter(const std::optional<QString>& typed, std::span<const std::uint32_t> keysyms);

// For a key event of the application: its text counts as typed unless it is a control
// character (what Ctrl makes of a letter), the keycode is its native scan code.
std::optional<QChar> shortcutCharacter(const QKeyEvent& event);

} // namespace KeyCode

} // namespace tarnwick
