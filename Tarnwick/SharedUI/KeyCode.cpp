#include "Tarnwick/SharedUI/KeyCode.h"

#include "Tarnwick/Platform/Hotkeys/X11KeyMapping.h"
#include "Tarnwick/SharedUI/KeyboardMap.h"

#include <QHash>
#include <QKeyEvent>

namespace tarnwick::KeyCode {

namespace {

constexpr std::uint32_t keypad0 = 0xffb0;
constexpr std::uint32_t keypad9 = 0xffb9;

// What a key bound to this keysym means for a shortcut: letters, digits (the keypad's
// too) and the two square brackets; nothing for every other key.
std::optional<QChar> shortcutMeaning(std::uint32_t keysym)
{
    if (keysym >= keypad0 && keysym <= keypad9)
        return QChar(char16_t(u'0' + (keysym - keypad0)));
    const Qt::Key key = keyForKeysym(keysym);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(char16_t(u'a' + (key - Qt::Key_A)));
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight)
        return QChar(char16_t(key));
    return std::nullopt;
}

// The typed text's first character, lower-cased, when it is ASCII.
std::optional<QChar> asciiTyped(const std::optional<QString>& typed)
{
    if (!typed || typed->isEmpty())
        return std::nullopt;
    const QChar first = typed->toLower().at(0);
    return first.unicode() < 0x80 ? std::optional(first) : std::nullopt;
}

// What the key at this X keycode types on a US keyboard, for the 48 keys that type a
// letter, a digit or a square bracket. The server's keycodes are evdev's (scan code + 8).
std::optional<QChar> usCharacter(quint32 keyCode)
{
    static const QHash<quint32, QChar> characters = [] {
        QHash<quint32, QChar> table;
        const auto row = [&](quint32 first, QStringView keys) {
            for (qsizetype i = 0; i < keys.size(); ++i) {
                if (keys[i] != u' ')
                    table.insert(first + quint32(i), keys[i]);
            }
        };
        row(10, u"1234567890");
        row(24, u"qwertyuiop[]");
        row(38, u"asdfghjkl");
        row(52, u"zxcvbnm");
        row(79, u"789 456 1230");  // keypad; 82 and 86 are its minus and plus
        return table;
    }();
    const auto found = characters.constFind(keyCode);
    return found == characters.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace

std::optional<QChar> shortcutCharacter(const std::optional<QString>& typed, std::span<const std::uint32_t> keysyms)
{
    if (const auto ascii = asciiTyped(typed))
        return ascii;
    for (const std::uint32_t keysym : keysyms) {
        if (const auto meaning = shortcutMeaning(keysym))
            return meaning;
    }
    return std::nullopt;
}

std::optional<QChar> shortcutCharacter(const std::optional<QString>& typed, quint32 keyCode, const KeyboardMap& keyboard)
{
    if (const auto ascii = asciiTyped(typed))
        return ascii;
    const std::vector<std::uint32_t> keysyms = keyboard.keysyms(keyCode);
    if (const auto fromLayout = shortcutCharacter(std::nullopt, std::span<const std::uint32_t>(keysyms)))
        return fromLayout;
    // No layout of the keyboard has a Latin letter there (a Russian layout alone).
    return usCharacter(keyCode);
}

std::optional<QChar> shortcutCharacter(const std::optional<QString>& typed, quint32 keyCode)
{
    return shortcutCharacter(typed, keyCode, KeyboardMap::application());
}

std::optional<QChar> shortcutCharacter(const QKeyEvent& event)
{
    const QString text = event.text();
    const bool typesText = !text.isEmpty() && text.at(0).category() != QChar::Other_Control;
    return shortcutCharacter(typesText ? std::optional(text) : std::nullopt, event.nativeScanCode());
}

} // namespace tarnwick::KeyCode
