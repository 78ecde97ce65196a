/*
 * Exercises HotkeyRegistry over a fake grabber and a temporary defaults file: which chords are
 * grabbed, what is stored, which handlers run and what attached menu items show. A press goes
 * through grabber.press(), which emits only for a chord in the grabbed set, so a handler's count
 * proves the grab as well as the way back to the handler. Stored values sit under "hotkey."
 * followed by the key of the name, and tests of stored input write there before the registry first
 * touches that name. relaunch() rebuilds the store and the registry on the same file but keeps the
 * grabber.
 */
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"

#include "FakeKeyGrabber.h"
#include "HotkeyTestSupport.h"
#include "tests/support/CapturedLog.h"
#include "Tarnwick/Platform/tests/Hotkeys/HotkeyTestKeys.h"

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;
using tarnwick::testing::DefaultsFile;
using tarnwick::testing::FakeKeyGrabber;

namespace {

const Shortcut kAltShiftD{Qt::Key_D, kAltShift};
const Shortcut kCtrlAltK{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier};
// The initial chord equals kAltShiftD, so a test can tell an untouched name from a changed one.
// kPlain is the counterpart without an initial shortcut.
constexpr ShortcutName kArea{"area", Shortcut{Qt::Key_D, kAltShift}};
constexpr ShortcutName kWindow{"window", Shortcut{Qt::Key_5, kAltShift}};
constexpr ShortcutName kPlain{"plain"};

class HotkeyRegistryTest : public tarnwick::testing::RegistryTest { };

} // namespace

TEST_F(HotkeyRegistryTest, InitialShortcutIsStoredWhenTheNameIsFirstTouched)
{
    // This has to come before the first call that names kArea, because shortcut() on the next line
    // is what writes the entry. The fixture has built the registry by now, so construction alone
    // stores nothing.
    EXPECT_FALSE(defaults().contains(QStringLiteral("hotkey.area")));
    EXPECT_EQ(registry().shortcut(kArea), kAltShiftD);
    EXPECT_EQ(defaults().value(QStringLiteral("hotkey.area")), QJsonValue(QStringLiteral("Alt+Shift+D")));

    EXPECT_EQ(registry().shortcut(kPlain), std::nullopt);
    EXPECT_FALSE(defaults().contains(QStringLiteral("hotkey.plain"))) << "a name without a shortcut stores nothing";
}

TEST_F(HotkeyRegistryTest, ChoicesAndClearedShortcutsSurviveARelaunch)
{
    // Clearing has to leave a trace in the file. If it merely removed the entry, the name would
    // look untouched after the relaunch and get Alt+Shift+D again.
    registry().setShortcut(kArea, std::nullopt);
    registry().setShortcut(kWindow, kCtrlAltK);
    relaunch();
    EXPECT_EQ(registry().shortcut(kArea), std::nullopt) << "the initial shortcut must not come back";
    EXPECT_EQ(registry().shortcut(kWindow), kCtrlAltK);
}

TEST_F(HotkeyRegistryTest, AnUnreadableStoredChoiceIsNoShortcutAndNotReplaced)
{
    // A number where text is expected: the entry exists but holds no chord. That must count
    // neither as "never touched", which would bring the initial shortcut, nor as something to
    // overwrite.
    defaults().setValue(QStringLiteral("hotkey.area"), QJsonValue(42));
    EXPECT_EQ(registry().shortcut(kArea), std::nullopt);
    EXPECT_EQ(defaults().value(QStringLiteral("hotkey.area")), QJsonValue(42));
}

TEST_F(HotkeyRegistryTest, AStoredChordThatTheRecorderWouldRefuseIsNeverGrabbed)
{
    // A letter, Return or Space is refused when it is bare or has only Shift, while F5 passes in
    // both forms. An empty second column means that nothing is to be grabbed.
    const struct {
        const char* stored;
        std::optional<Shortcut> grabbed;
    } cases[] = {
        {"D", std::nullopt},
        {"Return", std::nullopt},
        {"Space", std::nullopt},
        {"Shift+D", std::nullopt},
        {"Shift+Return", std::nullopt},
        {"Alt+Shift+D", kAltShiftD},
        {"Ctrl+Return", Shortcut{Qt::Key_Return, Qt::ControlModifier}},
        {"Meta+D", Shortcut{Qt::Key_D, Qt::MetaModifier}},
        {"F5", Shortcut{Qt::Key_F5, {}}},
        {"Shift+F5", Shortcut{Qt::Key_F5, Qt::ShiftModifier}},
    };
    for (const auto& c : cases) {
        // Each row gets its own file, grabber and registry. The stored value must be there before
        // the registry reads the name, and a chord grabbed for an earlier row would spoil the
        // comparison of the whole set.
        DefaultsFile file;
        file.defaults().setValue(QStringLiteral("hotkey.area"), QJsonValue(QLatin1String(c.stored)));
        FakeKeyGrabber keys;
        HotkeyRegistry hotkeys(file.defaults(), keys);
        int presses = 0;
        hotkeys.onKeyDown(kArea, [&] { ++presses; });

        EXPECT_EQ(hotkeys.shortcut(kArea), c.grabbed) << c.stored;
        // Comparing the whole set also catches a registry that falls back to grabbing the initial
        // Alt+Shift+D for a refused row.
        EXPECT_EQ(keys.grabbed, c.grabbed ? QSet<Shortcut>{*c.grabbed} : QSet<Shortcut>{}) << c.stored;
        // The chord is parsed from the stored text itself, and value() throws if that fails. The
        // refused rows are therefore readable chords that are turned down by rule, unlike the
        // number 42 in the test above.
        keys.press(Shortcut::fromPortableText(QLatin1String(c.stored)).value());
        EXPECT_EQ(presses, c.grabbed ? 1 : 0) << c.stored;
        EXPECT_EQ(file.defaults().value(QStringLiteral("hotkey.area")), QJsonValue(QLatin1String(c.stored)))
            << "the stored value is left as it was, and the initial shortcut does not take its place";
    }
}

TEST_F(HotkeyRegistryTest, ARefusedStoredChordIsLoggedOnceNotAtEveryRead)
{
    CapturedLog log;
    defaults().setValue(QStringLiteral("hotkey.area"), QJsonValue(QStringLiteral("Return")));
    defaults().setValue(QStringLiteral("hotkey.window"), QJsonValue(42));
    registry().onKeyDown(kArea, [] {});
    registry().onKeyDown(kWindow, [] {});
    const ShortcutName names[] = {kArea, kWindow};
    // Three rounds of reading, disabling and enabling give the registry many chances to repeat a
    // warning after the handlers were added.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(registry().shortcut(kArea), std::nullopt);
        EXPECT_EQ(registry().shortcut(kWindow), std::nullopt);
        registry().disable(names);
        registry().enable(names);
    }
    // The full list is compared, so a repeated or extra line fails the test. The two lines differ
    // in their reason: "Return" can be read but lacks a modifier, 42 cannot be read at all.
    EXPECT_EQ(log.lines(),
              (QStringList{
                  QStringLiteral("WARN [app] Hot key area: the stored shortcut \"Return\" is not used: a hot key needs "
                                 "Ctrl, Alt or Meta and a key that can be grabbed"),
                  QStringLiteral("WARN [app] Hot key window: the stored shortcut 42 is not used: it cannot be read"),
              }));
}

TEST_F(HotkeyRegistryTest, OnlyNamesWithHandlersAreGrabbedAndEveryHandlerRuns)
{
    // kWindow has an initial chord, so only the lack of a handler can keep it from being grabbed.
    registry().declare(kWindow);
    EXPECT_TRUE(grabber.grabbed.isEmpty()) << "no hot key before a handler is added";

    int first = 0;
    int second = 0;
    registry().onKeyDown(kArea, [&] { ++first; });
    registry().onKeyDown(kArea, [&] { ++second; });
    // kWindow is still absent although another name is now active, and the second handler has
    // added no further chord.
    EXPECT_EQ(grabber.grabbed, QSet<Shortcut>{kAltShiftD});

    grabber.press(kAltShiftD);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(HotkeyRegistryTest, DisabledNamesStaySilentAndKeepTheirChoice)
{
    int presses = 0;
    registry().onKeyDown(kArea, [&] { ++presses; });
    // An empty handler is enough to have the chord grabbed, which gives the test a name that must
    // be left alone.
    registry().onKeyDown(kWindow, [] {});
    const ShortcutName names[] = {kArea};
    registry().disable(names);

    EXPECT_FALSE(grabber.grabbed.contains(kAltShiftD));
    EXPECT_TRUE(grabber.grabbed.contains(*kWindow.initial)) << "only the listed names stop";
    // The fake drops a chord that is not grabbed, so the silence checked here comes from the
    // ungrab.
    grabber.press(kAltShiftD);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(registry().shortcut(kArea), kAltShiftD);

    // The handler is not added again: enabling has to restore the grab for the one that was there
    // before.
    registry().enable(names);
    grabber.press(kAltShiftD);
    EXPECT_EQ(presses, 1);
}

TEST_F(HotkeyRegistryTest, AChangedShortcutIsGrabbedInPlaceOfTheOldOne)
{
    int presses = 0;
    registry().onKeyDown(kArea, [&] { ++presses; });
    registry().setShortcut(kArea, kCtrlAltK);
    // Equality with a set of one shows that Alt+Shift+D was released as well as that the new chord
    // was taken.
    EXPECT_EQ(grabber.grabbed, QSet<Shortcut>{kCtrlAltK});
    grabber.press(kCtrlAltK);
    EXPECT_EQ(presses, 1);

    registry().setShortcut(kArea, std::nullopt);
    EXPECT_TRUE(grabber.grabbed.isEmpty());
}

TEST_F(HotkeyRegistryTest, TwoNamesOnOneChordBothFireUntilOneLetsGo)
{
    int area = 0;
    int window = 0;
    registry().onKeyDown(kArea, [&] { ++area; });
    registry().onKeyDown(kWindow, [&] { ++window; });
    // The grabber now holds a single chord for two names, so the registry has to pass one press on
    // to both.
    registry().setShortcut(kWindow, kAltShiftD);
    grabber.press(kAltShiftD);
    EXPECT_EQ(area, 1);
    EXPECT_EQ(window, 1);

    // The fake's ungrab() removes a chord outright and keeps no count, so a registry that released
    // it for kWindow would take it from kArea too.
    registry().setShortcut(kWindow, kCtrlAltK);
    EXPECT_TRUE(grabber.grabbed.contains(kAltShiftD)) << "still needed by the other name";
}

TEST_F(HotkeyRegistryTest, AChordHeldByAnotherProgramIsReportedAndLogged)
{
    // The refusal must be in place before onKeyDown(), since adding the handler is what leads to
    // the grab.
    grabber.refused.insert(kAltShiftD, KeyGrabbing::GrabResult::taken);
    int window = 0;
    registry().onKeyDown(kArea, [] {});
    registry().onKeyDown(kWindow, [&] { ++window; });

    EXPECT_EQ(registry().failedNames(), QStringList{QStringLiteral("area")});
    EXPECT_TRUE(tarnwick::testing::logFileText().contains(
        QStringLiteral("[app] Hot key Alt+Shift+D (area) does not work: another program holds it")));
    grabber.press(*kWindow.initial);
    EXPECT_EQ(window, 1) << "the other hot keys still work";

    // Once the other program has let go, pausing and resuming takes the chord.
    grabber.refused.clear();
    const ShortcutName names[] = {kArea};
    registry().disable(names);
    registry().enable(names);
    EXPECT_TRUE(registry().failedNames().isEmpty());
    EXPECT_TRUE(grabber.grabbed.contains(kAltShiftD));
}

TEST_F(HotkeyRegistryTest, AGrabLostLaterIsReported)
{
    registry().onKeyDown(kArea, [] {});
    // The fake does not emit lost() by itself, so the test plays the system: it takes the chord
    // out of the set and then sends the signal.
    grabber.grabbed.remove(kAltShiftD);
    emit grabber.lost(kAltShiftD, KeyGrabbing::GrabResult::noSuchKey);
    EXPECT_EQ(registry().failedNames(), QStringList{QStringLiteral("area")});
}

TEST_F(HotkeyRegistryTest, ChangesAreSignalledOncePerRealChange)
{
    QSignalSpy changes(&registry(), &HotkeyRegistry::shortcutChanged);
    // Nothing has been stored for this name yet, so the registry must compare with the shortcut in
    // force and not with the file.
    registry().setShortcut(kArea, kAltShiftD);
    EXPECT_EQ(changes.count(), 0) << "the initial shortcut is already in force";
    registry().setShortcut(kArea, kCtrlAltK);
    registry().setShortcut(kArea, std::nullopt);
    registry().setShortcut(kArea, std::nullopt);
    // Of the four calls two change something: to Ctrl+Alt+K, then to none. The check is fatal
    // because the next line reads the first entry.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("area"));
}

TEST_F(HotkeyRegistryTest, AnAttachedMenuItemFollowsTheShortcut)
{
    QAction item;
    // No handler is added in this test, so what the item shows does not depend on a grab.
    registry().attach(kArea, &item);
    EXPECT_EQ(item.shortcut(), QKeySequence(QStringLiteral("Alt+Shift+D")));

    registry().setShortcut(kArea, kCtrlAltK);
    EXPECT_EQ(item.shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    registry().setShortcut(kArea, std::nullopt);
    EXPECT_TRUE(item.shortcut().isEmpty());

    registry().attach(kWindow, &item);
    // If the item still followed kArea as well, it would now show Alt+Shift+D.
    registry().setShortcut(kArea, kAltShiftD);
    EXPECT_EQ(item.shortcut(), QKeySequence(QStringLiteral("Alt+Shift+5"))) << "attached to the other name now";

    registry().attach(std::nullopt, &item);
    EXPECT_TRUE(item.shortcut().isEmpty());
    registry().setShortcut(kWindow, kCtrlAltK);
    EXPECT_TRUE(item.shortcut().isEmpty()) << "a detached item follows nothing";
}

TEST_F(HotkeyRegistryTest, ADeletedMenuItemIsForgotten)
{
    auto item = std::make_unique<QAction>();
    registry().attach(kArea, item.get());
    // The item dies while attached, without a call that detaches it, so the registry has to notice
    // the deletion by itself.
    item.reset();
    // Would touch the deleted item if it were still attached.
    registry().setShortcut(kArea, kCtrlAltK);
    EXPECT_EQ(registry().shortcut(kArea), kCtrlAltK);
}
