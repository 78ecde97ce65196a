/*
 * Checks how a key press becomes the character that shortcuts are matched against, also under
 * non-Latin layouts. KeyCode::shortcutCharacter() is tried on plain text and keysym lists, then on
 * key events with the application's own keyboard, and last on a KeyboardMap read from a private X
 * server. KeyboardLayoutTest starts that server and changes its layout with setxkbmap, which
 * leaves the shared test display alone.
 */
#include "Tarnwick/SharedUI/KeyCode.h"

#include "Tarnwick/Platform/Hotkeys/X11KeyMapping.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/tests/X11/PrivateDisplay.h"
#include "Tarnwick/SharedUI/KeyboardMap.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;
using tarnwick::testing::PrivateDisplay;

namespace {

// Keysyms.
constexpr std::uint32_t a = 0x61, A = 0x41, f = 0x66, e = 0x65, E = 0x45, c = 0x63, C = 0x43;
constexpr std::uint32_t grave = 0x60, asciitilde = 0x7e, semicolon = 0x3b, colon = 0x3a;
constexpr std::uint32_t bracketleft = 0x5b, braceleft = 0x7b, three = 0x33, numbersign = 0x23;
constexpr std::uint32_t kpEnd = 0xff9c, kp1 = 0xffb1;
constexpr std::uint32_t cyrillicEf = 0x6c6, cyrillicEF = 0x6e6, cyrillicA = 0x6c1, cyrillicIo = 0x6a3, cyrillicIO = 0x6b3;
constexpr std::uint32_t cyrillicZhe = 0x6d6, cyrillicHa = 0x6c8, numeroSign = 0x6b0, cyrillicEs = 0x6d3;

// X keycodes (evdev) of some keys.
constexpr quint32 keyA = 38, keyF = 41, keyE = 26, keyC = 54, keyGrave = 49, keypad1 = 87;

// Lets the table below hand over a vector where the function takes a span; the vector outlives the
// call, so the view stays valid.
std::optional<QChar> meaning(std::optional<QString> typed, std::vector<std::uint32_t> keysyms)
{
    return KeyCode::shortcutCharacter(typed, std::span<const std::uint32_t>(keysyms));
}

} // namespace

TEST(KeyCodeTest, NamedKeysAreTheUsualXKeys)
{
    const struct {
        Qt::Key key;
        std::uint32_t keysym;
        const char* what;
    } cases[] = {
        {KeyCode::keyA, 0x61, "a"},
        {KeyCode::returnKey, 0xff0d, "Return"},
        {KeyCode::tab, 0xff09, "Tab"},
        {KeyCode::space, 0x20, "space"},
        {KeyCode::deleteKey, 0xff08, "BackSpace: the key left of the erase direction"},
        {KeyCode::escape, 0xff1b, "Escape"},
        {KeyCode::enter, 0xff8d, "KP_Enter, not Return"},
        {KeyCode::forwardDelete, 0xffff, "Delete"},
        {KeyCode::leftArrow, 0xff51, "Left"},
        {KeyCode::rightArrow, 0xff53, "Right"},
        {KeyCode::downArrow, 0xff54, "Down"},
        {KeyCode::upArrow, 0xff52, "Up"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(keysymForKey(k.key), k.keysym) << k.what;
}

TEST(KeyCodeTest, ShortcutCharacterFromTypedTextOrTheKeysLatinLayout)
{
    // Typed printable ASCII wins and is lower-cased. Otherwise the keysyms are tried in order, and
    // the first that stands for a letter, digit or bracket is taken: for "ф" with 0x6c6, 0x6e6,
    // 0x61, 0x41 the two Cyrillic ones are skipped and 0x61 gives a. Other punctuation, such as
    // the grave accent, gives nothing.
    const struct {
        std::optional<QString> typed;
        std::vector<std::uint32_t> keysyms;
        std::optional<QChar> expected;
        const char* what;
    } cases[] = {
        {QStringLiteral("A"), {0x61, 0x41}, QChar(u'a'), "typed text is lower-cased"},
        {QStringLiteral("!"), {0x31, 0x21}, QChar(u'!'), "any ASCII text counts as typed"},
        {QStringLiteral("xyz"), {}, QChar(u'x'), "the first character only"},
        {QStringLiteral("ф"), {a, A, cyrillicEf, cyrillicEF}, QChar(u'a'), "Russian layout: the Latin layout's letter"},
        {QStringLiteral("Ф"), {a, A, cyrillicEf, cyrillicEF}, QChar(u'a'), "shifted Cyrillic"},
        {QStringLiteral("é"), {e, E}, QChar(u'e'), "accented letter: the key's plain letter"},
        {std::nullopt, {kpEnd, kp1}, QChar(u'1'), "keypad digit without Num Lock"},
        {QString(), {c, C}, QChar(u'c'), "empty text counts as none"},
        {QStringLiteral("ё"), {grave, asciitilde, cyrillicIo, cyrillicIO}, std::nullopt, "grave accent key: nothing"},
        {QStringLiteral("ж"), {semicolon, colon, cyrillicZhe, 0}, std::nullopt, "punctuation key: nothing"},
        {QStringLiteral("х"), {bracketleft, braceleft, cyrillicHa, 0}, QChar(u'['), "the brackets count"},
        {QStringLiteral("№"), {three, numbersign, three, numeroSign}, QChar(u'3'), "digit row under a shifted layout"},
        {QStringLiteral("ф"), {cyrillicEf, cyrillicEF, a, A}, QChar(u'a'), "Russian listed first: the next layout"},
        {QStringLiteral("ф"), {}, std::nullopt, "no keysyms"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(meaning(k.typed, k.keysyms), k.expected) << k.what;
}

// The application's display keeps the US layout the test desktop gives it; nothing here
// changes it.
TEST(KeyCodeTest, KeyEventsOfTheApplicationUseItsKeyboard)
{
    // The numbers after the modifiers are the native keycode, keysym and modifier state; in X11
    // 0x4 is Control and 0x1 is Shift. The text "\x03" is what Ctrl+C types, so the letter has to
    // come from the key.
    const QKeyEvent controlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, keyC, c, 0x4, QStringLiteral("\x03"));
    EXPECT_EQ(KeyCode::shortcutCharacter(controlC), QChar(u'c')) << "Ctrl's control character is not typed text";
    // The text is the Cyrillic letter that looks like a Latin c. Qt's key is 0 here, so the answer
    // rests on the keycode, which is C on the US layout.
    const QKeyEvent cyrillic(QEvent::KeyPress, 0, Qt::ControlModifier, keyC, cyrillicEs, 0x4, QStringLiteral("с"));
    EXPECT_EQ(KeyCode::shortcutCharacter(cyrillic), QChar(u'c'));
    const QKeyEvent shifted(QEvent::KeyPress, Qt::Key_F, Qt::ShiftModifier, keyF, 0x46, 0x1, QStringLiteral("F"));
    EXPECT_EQ(KeyCode::shortcutCharacter(shifted), QChar(u'f'));
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("é"), keyE), QChar(u'e'));
    EXPECT_EQ(KeyCode::shortcutCharacter(std::nullopt, keypad1), QChar(u'1'));
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("ё"), keyGrave), std::nullopt);
}

class KeyboardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_display.failure().isEmpty()) << m_display.failure().toStdString();
        m_x = std::make_unique<XcbConnection>(m_display.name());
        ASSERT_FALSE(m_x->connectionError()) << "cannot connect to " << m_display.name().toStdString();
    }

    void setLayouts(const QString& layouts)
    {
        ASSERT_EQ(m_display.run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}), 0)
            << "setxkbmap " << layouts.toStdString();
    }

    KeyboardMap keyboard() const { return KeyboardMap(m_x->get()); }

    PrivateDisplay m_display{{QSize(640, 480), false, {}}};
    // Declared after the display and so destroyed before it, which closes the connection while the
    // server is still there.
    std::unique_ptr<XcbConnection> m_x;
};

TEST_F(KeyboardLayoutTest, RussianBesideUsGivesTheUsLetters)
{
    setLayouts(QStringLiteral("us,ru"));
    const std::vector<std::uint32_t> keysyms = keyboard().keysyms(keyF);
    // Each layout fills two places, plain and shifted, so index 0 is the US f and index 2 the
    // plain letter of the second layout. The size is asserted before they are read.
    ASSERT_GE(keysyms.size(), 3u);
    EXPECT_EQ(keysyms[0], f) << "the first layout is the US one";
    EXPECT_EQ(keysyms[2], cyrillicA) << "the second layout is the Russian one";

    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("а"), keyF, keyboard()), QChar(u'f'));
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("ф"), keyA, keyboard()), QChar(u'a'));
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("с"), keyC, keyboard()), QChar(u'c'));
    EXPECT_EQ(KeyCode::shortcutCharacter(std::nullopt, keypad1, keyboard()), QChar(u'1'));
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("ё"), keyGrave, keyboard()), std::nullopt);
}

TEST_F(KeyboardLayoutTest, ALayoutChangeShowsAtOnce)
{
    setLayouts(QStringLiteral("us"));
    // One map is kept across the layout change and must give the new letters on the next call; a
    // table read once at construction would fail here.
    const KeyboardMap map = keyboard();
    EXPECT_EQ(map.keysyms(keyF).at(0), f);
    setLayouts(QStringLiteral("ru,us"));
    EXPECT_EQ(map.keysyms(keyF).at(0), cyrillicA);
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("а"), keyF, map), QChar(u'f')) << "from the US layout listed second";
}

TEST_F(KeyboardLayoutTest, RussianAloneFallsBackToUsPositions)
{
    setLayouts(QStringLiteral("ru"));
    for (const std::uint32_t keysym : keyboard().keysyms(keyF))
        EXPECT_NE(keysym, f) << "no Latin layout left";
    // With no Latin letter among the keysyms the keycode itself decides: 41 is where F sits on a
    // US keyboard. The grave key still gives nothing, as it does under a US layout.
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("а"), keyF, keyboard()), QChar(u'f'));
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("ё"), keyGrave, keyboard()), std::nullopt);
}

TEST_F(KeyboardLayoutTest, UnknownKeycodesAndLostServersGiveNothing)
{
    // X keycodes run from 8 to 255, so 3 and 300 lie outside and give an empty list, as does a map
    // without a connection. For 300 there is no US position to fall back on either.
    EXPECT_TRUE(keyboard().keysyms(3).empty()) << "below the server's range";
    EXPECT_TRUE(keyboard().keysyms(300).empty()) << "above the server's range";
    EXPECT_TRUE(KeyboardMap(nullptr).keysyms(keyF).empty());
    EXPECT_EQ(KeyCode::shortcutCharacter(QStringLiteral("ж"), 300, keyboard()), std::nullopt);
}
