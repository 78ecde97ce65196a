/*
 * Checks the named hot keys of the application and the functions that tie them to a registry. The
 * HotkeysNamesTest cases need no registry: they compare names, initial shortcuts and bound actions
 * with literal tables. The HotkeysTest cases run on a registry with a fake grabber, where
 * registerHandler() connects the global names and a pressed chord comes out as an AppAction. The
 * two editor names run through the file as the exception: they have keys and can be shown on menu
 * items, but they are not global and must not be grabbed.
 */
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"

#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"

#include "FakeKeyGrabber.h"
#include "HotkeyTestSupport.h"
#include "Tarnwick/Platform/tests/Hotkeys/HotkeyTestKeys.h"

#include <QAction>

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;
using tarnwick::testing::DefaultsFile;
using tarnwick::testing::FakeKeyGrabber;

namespace {


// The default follow-up lets a row name just a mode. The follow-up is part of the action's
// identity: an area capture with copy belongs to another name than a plain one.
AppAction captureAction(CaptureMode mode, CaptureFollowUp then = CaptureFollowUp::standard)
{
    return AppAction::capture(mode, then);
}

// show() needs an item to build its action. The content does not matter, because the one use
// expects that no name is found.
CaptureItem someItem()
{
    return CaptureItem{};
}

class HotkeysTest : public tarnwick::testing::RegistryTest { };

} // namespace

TEST(HotkeysNamesTest, TheTwentySevenNamesWithTheirKeysAndInitialShortcuts)
{
    // The keys are written out as literals because a registry stores a choice under "hotkey." and
    // the key. Renaming one would cut users off from the shortcut they had stored, so such a
    // change has to fail here.
    const struct {
        ShortcutName name;
        const char* key;
        const char* initial;
    } cases[] = {
        {Hotkeys::captureFullscreen, "captureFullscreen", "Alt+Shift+3"},
        {Hotkeys::captureArea, "captureArea", "Alt+Shift+D"},
        {Hotkeys::captureWindow, "captureWindow", "Alt+Shift+5"},
        {Hotkeys::capturePreviousArea, "capturePreviousArea", "Alt+Shift+6"},
        {Hotkeys::captureTimedArea, "captureTimedArea", nullptr},
        {Hotkeys::captureScrolling, "captureScrolling", "Alt+Shift+S"},
        {Hotkeys::captureText, "captureText", "Alt+Shift+2"},
        {Hotkeys::captureAreaAndPin, "captureAreaAndPin", nullptr},
        {Hotkeys::captureAreaAndCopy, "captureAreaAndCopy", nullptr},
        {Hotkeys::captureAreaAndSave, "captureAreaAndSave", nullptr},
        {Hotkeys::captureAreaAndAnnotate, "captureAreaAndAnnotate", nullptr},
        {Hotkeys::pinLast, "pinLast", nullptr},
        {Hotkeys::unlockPins, "unlockPins", nullptr},
        {Hotkeys::editorCopy, "editorCopy", nullptr},
        {Hotkeys::editorCopyAndClose, "editorCopyAndClose", "Ctrl+C"},
        {Hotkeys::quickAccessCloseAll, "quickAccessCloseAll", nullptr},
        {Hotkeys::quickAccessSaveAll, "quickAccessSaveAll", nullptr},
        {Hotkeys::quickAccessRestore, "quickAccessRestore", nullptr},
        {Hotkeys::quickAccessToggle, "quickAccessToggle", nullptr},
        {Hotkeys::editLast, "editLast", nullptr},
        {Hotkeys::openHistory, "openHistory", nullptr},
        {Hotkeys::recordArea, "recordArea", "Alt+Shift+7"},
        {Hotkeys::recordWindow, "recordWindow", nullptr},
        {Hotkeys::recordScreen, "recordScreen", nullptr},
        {Hotkeys::pauseRecording, "pauseRecording", nullptr},
        {Hotkeys::toggleDesktopIcons, "toggleDesktopIcons", nullptr},
        {Hotkeys::editClipboard, "editClipboard", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name.key, QLatin1String(c.key));
        // A null pointer in the table stands for a name that starts without a shortcut, so that
        // case is compared with nullopt instead of being parsed.
        if (c.initial)
            EXPECT_EQ(c.name.initial, Shortcut::fromPortableText(QLatin1String(c.initial))) << c.key;
        else
            EXPECT_EQ(c.name.initial, std::nullopt) << c.key;
    }
}

TEST(HotkeysNamesTest, GlobalBindsTwentyFiveNamesInOrder)
{
    // The table has 25 rows for the 27 names, since editorCopy and editorCopyAndClose are not
    // global. Entries are compared by position, so moving a row in global() fails the test even if
    // the bindings stay the same.
    const struct {
        ShortcutName name;
        AppAction action;
    } expected[] = {
        {Hotkeys::captureFullscreen, captureAction(CaptureMode::fullscreen)},
        {Hotkeys::captureArea, captureAction(CaptureMode::area)},
        {Hotkeys::captureWindow, captureAction(CaptureMode::window)},
        {Hotkeys::capturePreviousArea, captureAction(CaptureMode::previousArea)},
        {Hotkeys::captureTimedArea, captureAction(CaptureMode::timedArea)},
        {Hotkeys::captureScrolling, captureAction(CaptureMode::scrolling)},
        {Hotkeys::quickAccessCloseAll, AppAction::quickAccess(QuickAccessCommand::closeAll())},
        {Hotkeys::quickAccessSaveAll, AppAction::quickAccess(QuickAccessCommand::saveAll())},
        {Hotkeys::quickAccessRestore, AppAction::quickAccess(QuickAccessCommand::restoreLast())},
        {Hotkeys::quickAccessToggle, AppAction::quickAccess(QuickAccessCommand::toggleVisibility())},
        {Hotkeys::editLast, AppAction::editor(EditorCommand::openLast())},
        {Hotkeys::editClipboard, AppAction::editor(EditorCommand::openClipboard())},
        {Hotkeys::captureText, captureAction(CaptureMode::area, CaptureFollowUp::recognizeText)},
        {Hotkeys::captureAreaAndPin, captureAction(CaptureMode::area, CaptureFollowUp::pin)},
        {Hotkeys::captureAreaAndCopy, captureAction(CaptureMode::area, CaptureFollowUp::copy)},
        {Hotkeys::captureAreaAndSave, captureAction(CaptureMode::area, CaptureFollowUp::save)},
        {Hotkeys::captureAreaAndAnnotate, captureAction(CaptureMode::area, CaptureFollowUp::annotate)},
        {Hotkeys::pinLast, AppAction::pin(PinCommand::pinLast())},
        {Hotkeys::unlockPins, AppAction::pin(PinCommand::unlockAll())},
        {Hotkeys::openHistory, AppAction::openHistory()},
        {Hotkeys::recordArea, AppAction::record(RecordMode::area)},
        {Hotkeys::recordWindow, AppAction::record(RecordMode::window)},
        {Hotkeys::recordScreen, AppAction::record(RecordMode::fullscreen)},
        {Hotkeys::pauseRecording, AppAction::recording(RecordingCommand::pauseOrResume)},
        {Hotkeys::toggleDesktopIcons, AppAction::toggleDesktopIcons()},
    };
    const auto& global = Hotkeys::global();
    // Fatal on a mismatch, because the loop indexes the expected table by the size of the other
    // list and could run past its end.
    ASSERT_EQ(global.size(), std::size(expected));
    for (std::size_t i = 0; i < global.size(); ++i) {
        EXPECT_EQ(global[i].name, expected[i].name) << "entry " << i << ": " << expected[i].name.key.data();
        EXPECT_EQ(global[i].action, expected[i].action) << "entry " << i << ": " << expected[i].name.key.data();
    }
    // The sizes agree with the table above, which has six captures with the standard follow-up and
    // four quick access commands. Only the number of names is checked here, not which ones they
    // are.
    EXPECT_EQ(Hotkeys::captureNames().size(), 6u);
    EXPECT_EQ(Hotkeys::quickAccessNames().size(), 4u);
}

TEST(HotkeysNamesTest, NameForAnAction)
{
    // The whole action has to match. A window capture has a name and so has an area capture that
    // pins, but a window capture that pins has none; likewise pausing a recording has a name and
    // stopping it does not.
    const struct {
        AppAction action;
        std::optional<ShortcutName> name;
        const char* what;
    } cases[] = {
        {captureAction(CaptureMode::timedArea), Hotkeys::captureTimedArea, "timed area"},
        {captureAction(CaptureMode::area, CaptureFollowUp::recognizeText), Hotkeys::captureText, "text"},
        {AppAction::recording(RecordingCommand::pauseOrResume), Hotkeys::pauseRecording, "pause"},
        {captureAction(CaptureMode::window, CaptureFollowUp::pin), std::nullopt, "window and pin"},
        {AppAction::recognizeTextFromFile(), std::nullopt, "text from a file"},
        {AppAction::openSettings(), std::nullopt, "settings"},
        {AppAction::quickAccess(QuickAccessCommand::show(someItem())), std::nullopt, "show a card"},
        {AppAction::recording(RecordingCommand::stop), std::nullopt, "stop recording"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hotkeys::name(c.action), c.name) << c.what;
}

TEST_F(HotkeysTest, ShortcutTextOnAFreshInstallationAndAfterClearing)
{
    const AppAction area = captureAction(CaptureMode::area);
    EXPECT_EQ(Hotkeys::shortcutText(registry(), area), QStringLiteral("Alt+Shift+D"));
    // Two different ways to no text: recording a window has a name but no initial shortcut, while
    // opening the settings has no name at all.
    EXPECT_EQ(Hotkeys::shortcutText(registry(), AppAction::record(RecordMode::window)), std::nullopt);
    EXPECT_EQ(Hotkeys::shortcutText(registry(), AppAction::openSettings()), std::nullopt);

    registry().setShortcut(Hotkeys::captureArea, std::nullopt);
    EXPECT_EQ(Hotkeys::shortcutText(registry(), area), std::nullopt);
    // The registry is destroyed and built anew here, so a reference taken before this call would
    // dangle; the test asks registry() again each time. The empty answer afterwards can only come
    // from the file.
    relaunch();
    EXPECT_EQ(Hotkeys::shortcutText(registry(), area), std::nullopt);
}

TEST_F(HotkeysTest, RegisteredHotKeysHandTheirActionToTheHandler)
{
    std::vector<AppAction> performed;
    Hotkeys::registerHandler(registry(), [&](const AppAction& action) { performed.push_back(action); });
    // Eight names in the table of initial shortcuts have one. The eighth is Ctrl+C of
    // editorCopyAndClose, which would take the usual copy chord from other programs if it were
    // grabbed.
    EXPECT_EQ(grabber.grabbed.size(), 7) << "the seven global names that have an initial shortcut";
    EXPECT_FALSE(grabber.grabbed.contains(*Hotkeys::editorCopyAndClose.initial)) << "Ctrl+C is never global";

    grabber.press(Shortcut{Qt::Key_D, kAltShift});
    // A shortcut recorded later fires too.
    const Shortcut recorded{Qt::Key_W, Qt::ControlModifier | Qt::AltModifier};
    // recordWindow had no chord when the handler was registered. The registry must already know
    // the handler for that name and grab the chord as soon as it is set, without a second
    // registration.
    registry().setShortcut(Hotkeys::recordWindow, recorded);
    grabber.press(recorded);
    // The counterpart: editorCopy also gets a chord, but registerHandler() gave it no handler, so
    // the chord is stored and not grabbed.
    registry().setShortcut(Hotkeys::editorCopy, Shortcut{Qt::Key_E, Qt::ControlModifier | Qt::AltModifier});
    EXPECT_FALSE(grabber.grabbed.contains(Shortcut{Qt::Key_E, Qt::ControlModifier | Qt::AltModifier}));

    // Fatal, because the next lines index the list. The two entries follow the order of the
    // presses, and a count of exactly two rules out an action performed twice.
    ASSERT_EQ(performed.size(), 2u);
    EXPECT_EQ(performed[0], captureAction(CaptureMode::area));
    EXPECT_EQ(performed[1], AppAction::record(RecordMode::window));
}

TEST_F(HotkeysTest, PausingSilencesTheGlobalNamesAndLeavesTheEditorItems)
{
    QAction copyAndClose;
    // Attached before pausing, so that the item has a shortcut which pausing could wrongly take
    // away.
    registry().attach(Hotkeys::editorCopyAndClose, &copyAndClose);
    int performed = 0;
    Hotkeys::registerHandler(registry(), [&](const AppAction&) { ++performed; });

    Hotkeys::setPaused(registry(), true);
    // The whole set must be empty, not just the chord pressed next: a global name left out of the
    // pause would show up here.
    EXPECT_TRUE(grabber.grabbed.isEmpty());
    grabber.press(Shortcut{Qt::Key_D, kAltShift});
    EXPECT_EQ(performed, 0);
    EXPECT_EQ(copyAndClose.shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    EXPECT_EQ(Hotkeys::shortcutText(registry(), captureAction(CaptureMode::area)), QStringLiteral("Alt+Shift+D"))
        << "pausing keeps the choices";

    Hotkeys::setPaused(registry(), false);
    // The same seven chords as after registration, taken again without another call of
    // registerHandler().
    EXPECT_EQ(grabber.grabbed.size(), 7);
    grabber.press(Shortcut{Qt::Key_D, kAltShift});
    // One and not two: the press made during the pause was not kept for later, and resuming did
    // not add the handler a second time.
    EXPECT_EQ(performed, 1);
}

TEST_F(HotkeysTest, MenuItemsShowTheActionsShortcut)
{
    QAction area;
    // The item is tied to an action here, not to a name. The name is looked up from the action,
    // and the item then follows changes made under that name.
    Hotkeys::showShortcut(registry(), captureAction(CaptureMode::area), &area);
    EXPECT_EQ(area.shortcut(), QKeySequence(QStringLiteral("Alt+Shift+D")));
    registry().setShortcut(Hotkeys::captureArea, Shortcut{Qt::Key_A, Qt::ControlModifier | Qt::AltModifier});
    EXPECT_EQ(area.shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+A")));

    QAction settings;
    // The item gets a shortcut of its own first. With an empty one the test could not tell an item
    // that was left alone from one that was cleared.
    settings.setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    Hotkeys::showShortcut(registry(), AppAction::openSettings(), &settings);
    EXPECT_EQ(settings.shortcut(), QKeySequence(QStringLiteral("Ctrl+,"))) << "an action without a name is left alone";

    // Needs only the item, not the action. The shortcut is also taken off, so the item does not go
    // on showing a chord it no longer follows.
    Hotkeys::stopShowingShortcut(registry(), &area);
    EXPECT_TRUE(area.shortcut().isEmpty());
}
