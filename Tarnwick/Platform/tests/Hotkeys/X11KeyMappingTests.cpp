/*
 * Checks the pure functions that translate between Qt's keys and modifiers and the X server's
 * keysyms and modifier bits. ModifierMasks are first derived from the server's modifier map;
 * modifierMask then uses them to turn a Qt chord into X bits. lockVariants lists the lock states a
 * grab must cover, and chordState strips those locks from a key press again. No X connection is
 * needed, because the maps and states are written out as numbers.
 */
#include "Tarnwick/Platform/Hotkeys/X11KeyMapping.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The bits follow the X protocol's order, so bit n belongs to entry n of the modifier map used
// below: entry 6 is Mod4, 1 << 6.
constexpr std::uint16_t kShift = 1 << 0;
constexpr std::uint16_t kLock = 1 << 1;
constexpr std::uint16_t kControl = 1 << 2;
constexpr std::uint16_t kMod1 = 1 << 3;
constexpr std::uint16_t kMod2 = 1 << 4;
constexpr std::uint16_t kMod3 = 1 << 5;
constexpr std::uint16_t kMod4 = 1 << 6;
constexpr std::uint16_t kMod5 = 1 << 7;

} // namespace

TEST(X11KeyMappingTest, KeysAndKeysymsMapBothWays)
{
    // Letters differ from their capitals by 0x20, as with D at 0x44 and 0x64, but that step must
    // not be applied to the whole upper Latin-1 range: 0xf7 less 0x20 is 0xd7, the multiplication
    // sign, and 0xff less 0x20 is 0xdf, sharp s. F35 is 0xffbe + 34 = 0xffe0, just below Shift_L
    // at 0xffe1.
    const struct {
        Qt::Key key;
        std::uint32_t keysym;
        const char* what;
    } cases[] = {
        {Qt::Key_D, 0x64, "letters grab their lower-case keysym"},
        {Qt::Key_3, 0x33, "a digit is the digit, not what Shift makes of it"},
        {Qt::Key_Space, 0x20, "space"},
        {Qt::Key_Minus, 0x2d, "minus"},
        {Qt::Key_BracketLeft, 0x5b, "bracket"},
        {Qt::Key_Adiaeresis, 0xe4, "Latin-1 letter"},
        {Qt::Key_ssharp, 0xdf, "sharp s has no capital in Latin-1"},
        {Qt::Key_ydiaeresis, 0xff, "y diaeresis has no capital in Latin-1"},
        {Qt::Key_division, 0xf7, "division sign is not a letter"},
        {Qt::Key_F1, 0xffbe, "F1"},
        {Qt::Key_F12, 0xffc9, "F12"},
        {Qt::Key_F35, 0xffe0, "F35"},
        {Qt::Key_Escape, 0xff1b, "Escape"},
        {Qt::Key_Print, 0xff61, "Print"},
        {Qt::Key_Delete, 0xffff, "Delete"},
        {Qt::Key_PageDown, 0xff56, "Page Down"},
        {Qt::Key_Return, 0xff0d, "Return"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysymForKey(c.key), c.keysym) << c.what;
        EXPECT_EQ(keyForKeysym(c.keysym), c.key) << c.what;
    }
}

TEST(X11KeyMappingTest, UpperCaseKeysymsGiveTheSameKey)
{
    // The table above cannot cover this, since it goes both ways and Key_D maps back to 0x64, not
    // 0x44.
    EXPECT_EQ(keyForKeysym(0x44), Qt::Key_D);
    EXPECT_EQ(keyForKeysym(0xc4), Qt::Key_Adiaeresis);
}

TEST(X11KeyMappingTest, ModifierAndUnknownKeysHaveNoKeysym)
{
    // Zero is the answer for a key without a keysym, and Key_unknown is its counterpart in the
    // other direction.
    for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_CapsLock,
                              Qt::Key_NumLock, Qt::Key_unknown, Qt::Key_Super_L})
        EXPECT_EQ(keysymForKey(key), 0u) << "key " << std::hex << int(key);
    for (const std::uint32_t keysym : {0x0u, 0xffe1u /* Shift_L */, 0xff7fu /* Num_Lock */, 0xffe9u /* Alt_L */})
        EXPECT_EQ(keyForKeysym(keysym), Qt::Key_unknown) << "keysym " << std::hex << keysym;
}

TEST(X11KeyMappingTest, ModifierMasksComeFromTheServersMap)
{
    // In the first row 0xffe9 (Alt_L) sits in entry 3, giving 1 << 3 = Mod1, and 0xff7f (Num_Lock)
    // in entry 4, giving Mod2. Alt and Super fall back to Mod1 and Mod4 when no usable entry holds
    // them, but Num Lock falls back to 0. Alt_L in entry 2 is passed over, because that bit
    // already means Control.
    const struct {
        std::array<std::vector<std::uint32_t>, 8> map;
        ModifierMasks expected;
        const char* what;
    } cases[] = {
        {{{{0xffe1, 0xffe2}, {0xffe5}, {0xffe3, 0xffe4}, {0xffe9, 0xffe7}, {0xff7f}, {}, {0xffeb, 0xffed}, {0xfe03}}},
         {kMod1, kMod4, kMod2},
         "the usual layout"},
        {{{{}, {}, {}, {}, {}, {0xffea}, {}, {0xffec}}}, {kMod3, kMod5, 0}, "Alt on Mod3, Super on Mod5, no Num Lock"},
        {{{{}, {}, {}, {0xff7f}, {}, {}, {}, {}}}, {kMod1, kMod4, kMod1}, "nothing bound keeps Mod1 and Mod4"},
        {{{{}, {}, {0xffe9}, {}, {}, {}, {}, {}}}, {kMod1, kMod4, 0}, "Alt on Control is not a modifier of its own"},
    };
    for (const auto& c : cases) {
        const ModifierMasks masks = ModifierMasks::fromModifierMap(c.map);
        EXPECT_EQ(masks.alt, c.expected.alt) << c.what;
        EXPECT_EQ(masks.meta, c.expected.meta) << c.what;
        EXPECT_EQ(masks.numLock, c.expected.numLock) << c.what;
    }
}

TEST(X11KeyMappingTest, QtModifiersBecomeXMasks)
{
    // Shift and Control have fixed bits, while Alt and Meta are looked up in the masks. Alt+Shift
    // is thus 1 | 8 = 9 with the usual masks and 1 | 32 = 33 with the unusual ones.
    const ModifierMasks usual{kMod1, kMod4, kMod2};
    const ModifierMasks unusual{kMod3, kMod5, 0};
    const struct {
        Qt::KeyboardModifiers modifiers;
        ModifierMasks masks;
        std::uint16_t expected;
        const char* what;
    } cases[] = {
        {Qt::AltModifier | Qt::ShiftModifier, usual, kShift | kMod1, "Alt+Shift"},
        {Qt::ControlModifier, usual, kControl, "Ctrl"},
        {Qt::MetaModifier, usual, kMod4, "Meta is Super"},
        {Qt::AltModifier | Qt::ShiftModifier, unusual, kShift | kMod3, "Alt where the server puts it"},
        {Qt::MetaModifier | Qt::ControlModifier, unusual, kControl | kMod5, "Super where the server puts it"},
        {Qt::KeypadModifier | Qt::GroupSwitchModifier, usual, 0, "keypad and group are no modifiers"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modifierMask(c.modifiers, c.masks), c.expected) << c.what;
}

TEST(X11KeyMappingTest, GrabsCoverEveryLockState)
{
    // An X grab matches the modifier state exactly, so each lock combination needs its own: 0, 2,
    // 16 and 18 here. Without a Num Lock bit only two remain, with no duplicates.
    EXPECT_EQ(lockVariants(kMod2), (std::vector<std::uint16_t>{0, kLock, kMod2, kLock | kMod2}));
    EXPECT_EQ(lockVariants(0), (std::vector<std::uint16_t>{0, kLock}));
}

TEST(X11KeyMappingTest, PressStateLeavesOutLocksAndButtons)
{
    // X reports held pointer buttons in the same state field, from bit 8 upwards.
    const std::uint16_t button1 = 1 << 8;
    // The state is 1 + 8 + 2 + 16 + 256 = 283, and 9 remains once Lock, Mod2 and the button are
    // gone.
    EXPECT_EQ(chordState(kShift | kMod1 | kLock | kMod2 | button1, kMod2), kShift | kMod1);
    EXPECT_EQ(chordState(kShift | kMod2, 0), kShift | kMod2) << "Mod2 is not Num Lock here";
}
