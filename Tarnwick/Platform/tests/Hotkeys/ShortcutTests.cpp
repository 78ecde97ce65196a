/*
 * Pins the text form of a chord in both directions, its equality and hashing, and the JSON form in
 * which ShortcutStore keeps it. The store writes the portable text as a JSON string. Reading it
 * back is stricter than parsing a string: a value of another type, or a chord that would take
 * ordinary typing, gives no shortcut.
 */
#include "Tarnwick/Platform/Hotkeys/Shortcut.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutStore.h"

#include "HotkeyTestSupport.h"
#include "Tarnwick/Platform/tests/Hotkeys/HotkeyTestKeys.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {


} // namespace

TEST(ShortcutTest, DisplayAndPortableTextsInTheDesktopStyle)
{
    const struct {
        Shortcut shortcut;
        const char* text;
    } cases[] = {
        {{Qt::Key_D, kAltShift}, "Alt+Shift+D"},
        {{Qt::Key_3, kAltShift}, "Alt+Shift+3"},
        {{Qt::Key_C, Qt::ControlModifier}, "Ctrl+C"},
        {{Qt::Key_F5, Qt::MetaModifier}, "Meta+F5"},
        {{Qt::Key_Escape, Qt::AltModifier}, "Alt+Esc"},
        {{Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier}, "Ctrl+Alt+Space"},
        {{Qt::Key_F12, {}}, "F12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.displayText(), QLatin1String(c.text)) << c.text;
        EXPECT_EQ(c.shortcut.portableText(), QLatin1String(c.text)) << c.text;
        // Parsing the same text back must give an equal shortcut, so no key or modifier may be
        // lost on the way through storage.
        EXPECT_EQ(Shortcut::fromPortableText(QLatin1String(c.text)), c.shortcut) << c.text;
    }
}

TEST(ShortcutTest, OnlyOneChordWithARealKeyIsAShortcut)
{
    // Two chords separated by a comma form a valid Qt key sequence, so that text must be refused
    // as a whole rather than cut down to its first chord.
    for (const char* text : {"", "Alt+Shift", "Shift", "Meta", "Ctrl+C, Ctrl+V", "Alt+Nonsense", "+++"})
        EXPECT_EQ(Shortcut::fromPortableText(QLatin1String(text)), std::nullopt) << '"' << text << '"';
}

TEST(ShortcutTest, EqualShortcutsHashAlike)
{
    const Shortcut a{Qt::Key_D, kAltShift};
    const Shortcut b{Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier};
    EXPECT_EQ(a, b);
    // The seed 7 is arbitrary but must be the same in both calls, since a hash may differ from
    // seed to seed.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    EXPECT_NE(a, (Shortcut{Qt::Key_D, Qt::AltModifier}));
    EXPECT_NE(a, (Shortcut{Qt::Key_E, kAltShift}));
}

TEST(ShortcutStoreTest, StoredFormIsThePortableTextAndClearedIsEmpty)
{
    EXPECT_EQ(ShortcutStore::encode(Shortcut{Qt::Key_D, kAltShift}), QJsonValue(QStringLiteral("Alt+Shift+D")));
    // A cleared shortcut is stored as a JSON string without characters, which differs from a JSON
    // null.
    EXPECT_EQ(ShortcutStore::encode(std::nullopt), QJsonValue(QString()));
    EXPECT_EQ(ShortcutStore::defaultsKey(QLatin1String("captureArea")), QStringLiteral("hotkey.captureArea"));
}

TEST(ShortcutStoreTest, UnreadableStoredValuesGiveNoShortcut)
{
    // The last rows are well-formed texts that are still refused: D, Shift+D and Return belong to
    // normal typing, and the last key cannot be grabbed.
    const struct {
        QJsonValue value;
        const char* what;
    } cases[] = {
        {QJsonValue(), "null"},
        {QJsonValue(42), "number"},
        {QJsonValue(true), "Boolean"},
        {QJsonArray{QStringLiteral("Alt+Shift+D")}, "array"},
        {QJsonObject{{QStringLiteral("key"), QStringLiteral("D")}}, "object"},
        {QJsonValue(QStringLiteral("Alt+Shift")), "modifiers only"},
        {QJsonValue(QStringLiteral("Ctrl+C, Ctrl+V")), "two chords"},
        {QJsonValue(QStringLiteral("D")), "a plain letter would take typing"},
        {QJsonValue(QStringLiteral("Shift+D")), "so would a shifted one"},
        {QJsonValue(QStringLiteral("Return")), "and Return"},
        {QJsonValue(QStringLiteral("Alt+Volume Up")), "a key that cannot be grabbed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutStore::decode(c.value), std::nullopt) << c.what;
    // One good value shows that the refusals above do not come from decode rejecting everything.
    EXPECT_EQ(ShortcutStore::decode(QStringLiteral("Alt+Shift+3")), (Shortcut{Qt::Key_3, kAltShift}));
}
