/*
 * Drives the recorder widget with simulated clicks and key presses and checks what lands in the
 * HotkeyRegistry and what the field then shows. A click or startRecording() begins a recording,
 * and the next key press stores a chord, clears it, cancels, or is refused and leaves the
 * recording open. The registry works on a FakeKeyGrabber, so the tests need no real key grabs. Two
 * recorders on one registry must show the same chord.
 */
#include "Tarnwick/Platform/Hotkeys/ShortcutRecorder.h"

#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"

#include "FakeKeyGrabber.h"
#include "HotkeyTestSupport.h"
#include "Tarnwick/Platform/tests/Hotkeys/HotkeyTestKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarnwick;
using tarnwick::testing::DefaultsFile;
using tarnwick::testing::FakeKeyGrabber;

namespace {

constexpr ShortcutName kArea{"area", Shortcut{Qt::Key_D, kAltShift}};

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void clickField(ShortcutRecorder& recorder)
    {
        // A QToolButton is not a QPushButton, so this lookup cannot return the clear button that a
        // later test finds by its own type.
        QTest::mouseClick(recorder.findChild<QPushButton*>(), Qt::LeftButton);
    }

    FakeKeyGrabber grabber;
    DefaultsFile file;
    // Declared after the grabber and the file because it is built from both; members are
    // constructed in declaration order and destroyed in reverse.
    HotkeyRegistry registry{file.defaults(), grabber};
};

} // namespace

TEST_F(ShortcutRecorderTest, AClickRecordsTheNextChord)
{
    ShortcutRecorder recorder(registry, kArea);
    EXPECT_EQ(recorder.text(), QStringLiteral("Alt+Shift+D"));
    clickField(recorder);
    ASSERT_TRUE(recorder.isRecording());

    QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(registry.shortcut(kArea), (Shortcut{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier}));
    EXPECT_EQ(recorder.text(), QStringLiteral("Ctrl+Alt+K"));
}

TEST_F(ShortcutRecorderTest, KeysWhileRecording)
{
    // A stored value of kArea.initial means the key left the registry untouched, and nullopt means
    // the shortcut was cleared. Escape and Backspace have their special meaning only without
    // modifiers: Esc cancels, while Alt+Esc is stored as a chord.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Shortcut> stored;
        bool stillRecording;
        const char* what;
    } cases[] = {
        {Qt::Key_Escape, {}, *kArea.initial, false, "Esc cancels"},
        {Qt::Key_Backspace, {}, std::nullopt, false, "Backspace clears"},
        {Qt::Key_Delete, {}, std::nullopt, false, "Delete clears"},
        {Qt::Key_K, {}, *kArea.initial, true, "a plain key would take typing"},
        {Qt::Key_K, Qt::ShiftModifier, *kArea.initial, true, "a shifted key would take typing"},
        {Qt::Key_Shift, Qt::ShiftModifier, *kArea.initial, true, "a modifier alone waits for the key"},
        {Qt::Key_F5, {}, Shortcut{Qt::Key_F5, {}}, false, "a function key may stand alone"},
        {Qt::Key_Escape, Qt::AltModifier, Shortcut{Qt::Key_Escape, Qt::AltModifier}, false, "Alt+Esc is a chord"},
        {Qt::Key_Backspace, Qt::MetaModifier, Shortcut{Qt::Key_Backspace, Qt::MetaModifier}, false, "Meta+Backspace"},
        {Qt::Key_Tab, Qt::ControlModifier, Shortcut{Qt::Key_Tab, Qt::ControlModifier}, false, "Ctrl+Tab"},
    };
    for (const auto& c : cases) {
        // The registry outlives each row, so the starting chord is put back. Otherwise the plain K
        // row, which expects Alt+Shift+D to survive, would begin with the nothing that the Delete
        // row left.
        registry.setShortcut(kArea, kArea.initial);
        ShortcutRecorder recorder(registry, kArea);
        recorder.startRecording();
        QTest::keyClick(&recorder, c.key, c.modifiers);
        EXPECT_EQ(registry.shortcut(kArea), c.stored) << c.what;
        EXPECT_EQ(recorder.isRecording(), c.stillRecording) << c.what;
    }
}

TEST_F(ShortcutRecorderTest, AShiftedDigitIsRecordedAsTheDigitKey)
{
    // What the X server reports for Alt+Shift+3 on a US keyboard: the key types "#".
    grabber.unmodified.insert(12, Qt::Key_3);
    ShortcutRecorder recorder(registry, kArea);
    recorder.startRecording();
    // Built by hand to carry the native scan code 12, under which the fake grabber holds Key_3.
    // Going by the event's key alone, the recorder would store Alt+Shift+# instead of Alt+Shift+3.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_NumberSign, kAltShift, 12, '#', 0, QStringLiteral("#"));
    QApplication::sendEvent(&recorder, &press);
    EXPECT_EQ(registry.shortcut(kArea), (Shortcut{Qt::Key_3, kAltShift}));
    EXPECT_EQ(recorder.text(), QStringLiteral("Alt+Shift+3"));
}

TEST_F(ShortcutRecorderTest, RecordersOfOneNameStayInStep)
{
    ShortcutRecorder first(registry, kArea);
    ShortcutRecorder second(registry, kArea);
    first.startRecording();
    QTest::keyClick(&first, Qt::Key_J, Qt::MetaModifier);
    EXPECT_EQ(second.text(), QStringLiteral("Meta+J"));

    auto* clear = second.findChild<QToolButton*>();
    ASSERT_TRUE(clear);
    // Clearing through the second recorder checks the opposite direction: the first must follow it
    // too.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(registry.shortcut(kArea), std::nullopt);
    EXPECT_EQ(first.text(), QStringLiteral("Record Shortcut"));
    EXPECT_EQ(second.text(), QStringLiteral("Record Shortcut"));
    // The test never shows the recorder, so isVisible() would be false with or without a chord;
    // isHidden() asks about the button's own state.
    EXPECT_TRUE(clear->isHidden()) << "nothing left to clear";
}
