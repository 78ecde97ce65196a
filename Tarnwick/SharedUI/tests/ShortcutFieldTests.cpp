/*
 * Checks that the warning under a shortcut recorder follows the hotkey registry, whether the keys
 * clash with another action or the grabber refuses them. The tests change a shortcut, through the
 * recorder or straight in the registry, and then read the warning, the fired actions or the list
 * of conflicts. The fixture gives each test its own registry on a fake grabber, so that refusals
 * and key presses can be staged.
 */
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutRecorder.h"
#include "Tarnwick/Platform/tests/Hotkeys/FakeKeyGrabber.h"
#include "Tarnwick/SharedUI/ShortcutConflicts.h"
#include "Tarnwick/SharedUI/ShortcutField.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tarnwick::testing {

namespace {

constexpr Shortcut ctrlAltX{Qt::Key_X, Qt::ControlModifier | Qt::AltModifier};

class ShortcutFieldTest : public ::testing::Test {
protected:
    ShortcutFieldTest()
    {
        Hotkeys::registerHandler(hotkeys, [this](const AppAction& action) { fired.append(action); });
    }

    kestrin::UserDefaults defaults;
    FakeKeyGrabber grabber;
    // Takes references to the two members above, so it must stay declared after them: members are
    // built in this order and destroyed in reverse.
    HotkeyRegistry hotkeys{defaults, grabber};
    QList<AppAction> fired;
};

} // namespace

TEST_F(ShortcutFieldTest, TheSameKeysOnAnotherActionShowUnderBothRecorders)
{
    ShortcutField area(hotkeys, Hotkeys::captureArea);
    ShortcutField window(hotkeys, Hotkeys::captureWindow);
    EXPECT_TRUE(area.warning().isEmpty()) << "the shortcuts as they ship do not clash";

    // Recorded as the user types it.
    area.recorder()->startRecording();
    QTest::keyClick(area.recorder(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(hotkeys.shortcut(Hotkeys::captureArea), ctrlAltX);
    EXPECT_TRUE(area.warning().isEmpty());

    // Neither field is touched here: the change goes into the registry alone, and both warnings
    // must follow from it.
    hotkeys.setShortcut(Hotkeys::captureWindow, ctrlAltX);
    EXPECT_EQ(area.warning(), QStringLiteral("Also the shortcut of “Capture Window”: a press may run only one of them."));
    EXPECT_EQ(window.warning(), QStringLiteral("Also the shortcut of “Capture Area”: a press may run only one of them."));

    hotkeys.setShortcut(Hotkeys::captureWindow, std::nullopt);
    EXPECT_TRUE(area.warning().isEmpty()) << "the warning goes with the clash";
    EXPECT_TRUE(window.warning().isEmpty()) << "no shortcut, nothing to clash";
}

TEST_F(ShortcutFieldTest, KeysThatAnotherProgramHoldsAreNamed)
{
    // The refusal has to be in place before the shortcut is set, so that the registry's grab meets
    // it.
    grabber.refused.insert(ctrlAltX, KeyGrabbing::GrabResult::taken);
    ShortcutField area(hotkeys, Hotkeys::captureArea);
    hotkeys.setShortcut(Hotkeys::captureArea, ctrlAltX);
    EXPECT_EQ(area.warning(), QStringLiteral("Another program holds Ctrl+Alt+X, so it does nothing here. Choose other keys."));
    grabber.press(ctrlAltX);
    // A press of refused keys must not reach the handler, which would have added the action to
    // this list.
    EXPECT_TRUE(fired.isEmpty());

    hotkeys.setShortcut(Hotkeys::captureArea, Shortcut{Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier});
    EXPECT_TRUE(area.warning().isEmpty());
}

TEST_F(ShortcutFieldTest, EveryNameHasItsTitleAndTheEditorsKeysClashWithGlobalOnes)
{
    const QList<ShortcutConflicts::Named> names = ShortcutConflicts::names();
    EXPECT_EQ(names.size(), qsizetype(Hotkeys::global().size() + 2));
    EXPECT_EQ(ShortcutConflicts::title(Hotkeys::recordArea), QStringLiteral("Record Area"));
    EXPECT_EQ(ShortcutConflicts::title(Hotkeys::editorCopy), QStringLiteral("Copy Image"));

    // Ctrl+C is "Copy and Close" in the editor; grabbed for the whole desktop it would never reach it.
    hotkeys.setShortcut(Hotkeys::pinLast, Shortcut{Qt::Key_C, Qt::ControlModifier});
    EXPECT_EQ(ShortcutConflicts::sharing(hotkeys, Hotkeys::pinLast), QStringList{QStringLiteral("Copy and Close")});
    // The same clash has to be found when asked from the editor's side.
    EXPECT_EQ(ShortcutConflicts::sharing(hotkeys, Hotkeys::editorCopyAndClose),
              QStringList{QStringLiteral("Pin Last Capture")});
}

} // namespace tarnwick::testing
