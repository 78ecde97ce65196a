/*
 * Drives the tray icon and its menu without showing either, and compares what they hold with plain
 * text lines. The fixture builds an ActionRouter over FakeServices, and make() adds the controller
 * once a test has prepared settings and permissions. opened() emits the menu's show and hide
 * signals and has describe() write the entries down, since changes reach the menu when it opens.
 * entry() finds an action by title so that a test can trigger it, and the effects are read from
 * the fakes, the router or the tray icon.
 */
#include "KestrinKit/KestrinUpdates/Updates.h"
#include "Quillmere/ActionRouter.h"
#include "Quillmere/StatusItemController.h"
#include "Quillmere/tests/ShellFakes.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "tests/support/CapturedLog.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// One line per entry as the menu shows it (mnemonic marks read as Qt reads them): "title |
// shortcut" with " (off)" when disabled and " [x]" when checked; separators as "---"; a
// submenu's entries follow it indented by two blanks.
QStringList describe(const QMenu& menu, const QString& indent = {})
{
    QStringList lines;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines.append(indent + QStringLiteral("---"));
            continue;
        }
        // iconText() falls back to the title with its mnemonic marks removed, so a doubled
        // ampersand reads as one, as in "Capture Area & Pin".
        QString line = indent + action->iconText();
        const QString key = action->shortcut().toString(QKeySequence::NativeText);
        if (!key.isEmpty())
            line += QStringLiteral(" | ") + key;
        if (!action->isEnabled())
            line += QStringLiteral(" (off)");
        if (action->isChecked())
            line += QStringLiteral(" [x]");
        lines.append(line);
        // The indent grows with the depth, so a separator inside More becomes "  ---" and differs
        // from one at the top level.
        if (action->menu())
            lines += describe(*action->menu(), indent + QStringLiteral("  "));
    }
    return lines;
}

// Searches depth first, so an entry inside More is found by its title alone; nullptr when no entry
// has that title.
QAction* entry(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->iconText() == title)
            return action;
        if (action->menu()) {
            if (QAction* found = entry(*action->menu(), title))
                return found;
        }
    }
    return nullptr;
}

// The entries that end the menu in the default state. Two are off: no update feed is built in, and
// no uninstall hook has been set.
const QStringList tail{
    QStringLiteral("What's New…"),
    QStringLiteral("Check for Updates… (off)"),
    QStringLiteral("Settings… | Ctrl+,"),
    QStringLiteral("---"),
    QStringLiteral("Uninstall Brackwen… (off)"),
    QStringLiteral("Quit | Ctrl+Q"),
};

// Members are destroyed from the bottom up: the controller goes before the router it uses, and
// both go before the services they refer to.
struct StatusItemFixture : ::testing::Test {
    FakeServices services;
    int terminations = 0;
    // Quit only raises a counter here, so the test program goes on.
    ActionRouter router{services.dependencies(), [this] { ++terminations; }};
    std::unique_ptr<StatusItemController> controller;
    CapturedLog log;

    void make()
    {
        controller = std::make_unique<StatusItemController>(router, services.permissions, services.settings,
                                                            services.hotkeys);
    }
    // What the user sees when the menu opens.
    QStringList opened()
    {
        // Both signals are sent because the hotkeys are paused between them; leaving out the
        // second would keep them paused for the rest of the test.
        emit controller->menu().aboutToShow();
        emit controller->menu().aboutToHide();
        return describe(controller->menu());
    }
};

} // namespace

TEST_F(StatusItemFixture, TheDefaultMenuShowsEveryEntryWithItsShortcut)
{
    make();
    const QStringList expected = QStringList{
        QStringLiteral("Capture Area | Alt+Shift+D"),
        QStringLiteral("Capture Window | Alt+Shift+5"),
        QStringLiteral("Scrolling Capture | Alt+Shift+S (off)"),
        QStringLiteral("---"),
        QStringLiteral("Record Area | Alt+Shift+7"),
        QStringLiteral("---"),
        QStringLiteral("Capture Text | Alt+Shift+2"),
        QStringLiteral("---"),
        QStringLiteral("Annotate Last Capture"),
        QStringLiteral("Open from Clipboard"),
        QStringLiteral("History…"),
        QStringLiteral("---"),
        QStringLiteral("More"),
        QStringLiteral("  Capture Previous Area | Alt+Shift+6"),
        QStringLiteral("  Capture Fullscreen | Alt+Shift+3"),
        QStringLiteral("  Self-Timer"),
        QStringLiteral("  ---"),
        QStringLiteral("  Record Window"),
        QStringLiteral("  Record Screen"),
        QStringLiteral("  ---"),
        QStringLiteral("  Recognize Text in Image…"),
        QStringLiteral("  Capture Area & Pin"),
        QStringLiteral("  Pin Last Capture"),
        QStringLiteral("  ---"),
        QStringLiteral("  Open Image…"),
        QStringLiteral("  Hide or Show Desktop Icons"),
        QStringLiteral("  ---"),
        QStringLiteral("  Restore Recently Closed (off)"),
        QStringLiteral("  Save All Thumbnails (off)"),
        QStringLiteral("  Close All Thumbnails (off)"),
        QStringLiteral("  Hide or Show Thumbnails (off)"),
        QStringLiteral("---"),
    } + tail;
    // The second opened() runs only when the comparison fails, to print the menu.
    EXPECT_EQ(opened(), expected) << opened().join(u'\n').toStdString();
}

TEST_F(StatusItemFixture, EveryEntryHiddenLeavesOnlyMoreAndTheTail)
{
    // Set before make(), so the controller meets these settings from its start.
    services.settings.changeGeneral([](GeneralSettings& g) {
        for (const auto& [item, name] : EnumTraits<MenuItem>::cases)
            g.hiddenMenuItems.insert(item);
    });
    make();
    const QStringList lines = opened();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("More"));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^  ---$"))).size(), 4) << "five sections";
    EXPECT_EQ(lines.mid(lines.size() - tail.size() - 1), QStringList{QStringLiteral("---")} + tail);
    // One line for More, 22 entries, 4 separators inside it, 1 separator before the tail and the
    // tail's 6: 34 lines. The 22 are the 8 that the default menu shows at the top and the 14 it
    // keeps under More, so a hidden entry moves there and is not lost.
    EXPECT_EQ(lines.size(), 1 + 22 + 4 + 1 + tail.size());
}

TEST_F(StatusItemFixture, WithoutScreenCaptureTheTourEntryComesFirst)
{
    services.permissions.granted = false;
    make();
    const QStringList lines = opened();
    ASSERT_GE(lines.size(), 3);
    // The welcome tour shows how to grant it.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{QStringLiteral("Grant Screen Recording…"), QStringLiteral("---"),
                                            QStringLiteral("Capture Area | Alt+Shift+D")}));
}

TEST_F(StatusItemFixture, TheMenuFollowsTheUsersShortcutsAndHiddenEntries)
{
    make();
    // Opened once before the changes, so the second opening proves that an existing menu is
    // brought up to date.
    opened();
    services.hotkeys.setShortcut(Hotkeys::captureArea, Shortcut{Qt::Key_A, Qt::ControlModifier | Qt::AltModifier});
    // No shortcut at all: the entry stays, and its line loses the part after the title.
    services.hotkeys.setShortcut(Hotkeys::captureWindow, std::nullopt);
    // Fullscreen is hidden by default and so sits under More. Taken out of the set, it appears at
    // the top level between Area and Window.
    services.settings.changeGeneral([](GeneralSettings& g) { g.hiddenMenuItems.remove(MenuItem::captureFullscreen); });
    const QStringList lines = opened();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{QStringLiteral("Capture Area | Ctrl+Alt+A"), QStringLiteral("Capture Fullscreen | Alt+Shift+3"),
                                            QStringLiteral("Capture Window"), QStringLiteral("Scrolling Capture | Alt+Shift+S (off)")}));
}

TEST_F(StatusItemFixture, EntriesPerformTheirActionsAndTheCoverShowsItsCheckMark)
{
    make();
    opened();
    QAction* icons = entry(controller->menu(), QStringLiteral("Hide or Show Desktop Icons"));
    ASSERT_TRUE(icons);
    EXPECT_TRUE(icons->isCheckable());
    EXPECT_FALSE(icons->isChecked());
    icons->trigger();
    EXPECT_EQ(services.events, QStringList{QStringLiteral("hide")});
    // The check mark is brought up to date on opening, and the entry is looked up afresh in case
    // opening the menu has replaced its actions.
    opened();
    icons = entry(controller->menu(), QStringLiteral("Hide or Show Desktop Icons"));
    ASSERT_TRUE(icons);
    EXPECT_TRUE(icons->isChecked());
    entry(controller->menu(), QStringLiteral("Quit"))->trigger();
    EXPECT_EQ(terminations, 1);
}

TEST_F(StatusItemFixture, TheGreyedUpdateEntrySaysWhyInABuildWithoutAFeed)
{
    make();
    ASSERT_FALSE(router.updates().start()) << "the test build has no update feed";
    opened();
    const QAction* updates = entry(controller->menu(), QStringLiteral("Check for Updates…"));
    ASSERT_TRUE(updates);
    EXPECT_FALSE(updates->isEnabled());
    EXPECT_EQ(updates->toolTip(), QStringLiteral("This build was made without an update feed, so it cannot check for "
                                                 "updates. Update it the way you installed it."));
    // QMenu does not show the tips of its entries unless this is turned on, and then the reason
    // above could not be read.
    EXPECT_TRUE(controller->menu().toolTipsVisible());
    const QAction* whatsNew = entry(controller->menu(), QStringLiteral("What's New…"));
    ASSERT_TRUE(whatsNew);
    // An action without a tip returns its title stripped of marks, so equality here means that
    // none was set.
    EXPECT_EQ(whatsNew->toolTip(), whatsNew->iconText()) << "an entry that works has no tip of its own";
}

TEST_F(StatusItemFixture, TheUninstallEntryCallsItsHookOnceThereIsOne)
{
    make();
    EXPECT_EQ(StatusItemController::defaultUninstallTitle(), QStringLiteral("Uninstall Brackwen…"));
    int started = 0;
    // An empty title stands for the default one, under which the entry is then found.
    controller->setUninstall({QString(), [&started] { ++started; }});
    opened();
    QAction* uninstall = entry(controller->menu(), QStringLiteral("Uninstall Brackwen…"));
    ASSERT_TRUE(uninstall);
    EXPECT_TRUE(uninstall->isEnabled());
    uninstall->trigger();
    EXPECT_EQ(started, 1);
    controller->setUninstall({QStringLiteral("Remove Brackwen…"), [&started] { ++started; }});
    // setUninstall() leaves the present entries alone; the new title has to wait for aboutToShow.
    EXPECT_TRUE(entry(controller->menu(), QStringLiteral("Remove Brackwen…")) == nullptr) << "changed at the next opening";
    opened();
    EXPECT_TRUE(entry(controller->menu(), QStringLiteral("Remove Brackwen…")));
}

TEST_F(StatusItemFixture, HotKeysArePausedWhileTheMenuIsOpen)
{
    Hotkeys::registerHandler(services.hotkeys, [this](const AppAction& action) { router.perform(action); });
    make();
    const Shortcut area{Qt::Key_D, Hotkeys::altShift};
    ASSERT_TRUE(services.grabber.grabbed.contains(area));
    // The signals are sent one by one, as opened() would send both and hide the state in between.
    emit controller->menu().aboutToShow();
    EXPECT_FALSE(services.grabber.grabbed.contains(area));
    emit controller->menu().aboutToHide();
    EXPECT_TRUE(services.grabber.grabbed.contains(area));
}

TEST_F(StatusItemFixture, ARecordingShowsItsTimeAndAClickStopsIt)
{
    // With the icon switched off, its visibility further down can only come from the recording.
    services.settings.changeGeneral([](GeneralSettings& g) { g.showMenuBarIcon = false; });
    make();
    QSystemTrayIcon& tray = controller->trayIcon();
    EXPECT_FALSE(tray.isVisible());
    EXPECT_EQ(tray.contextMenu(), &controller->menu());
    const QImage idle = tray.icon().pixmap(64).toImage();

    using Phase = StatusItemController::Recording::Phase;
    controller->showRecording({Phase::recording, QStringLiteral("1:05")});
    EXPECT_TRUE(tray.isVisible()) << "shown while recording whatever the setting";
    // The menu is taken off the icon for the time of the recording, as a click then means stop.
    EXPECT_EQ(tray.contextMenu(), nullptr);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Stop Recording — 1:05"));
    const QImage recording = tray.icon().pixmap(64).toImage();
    EXPECT_NE(recording, idle);
    // Only the time differs from the picture before, 1:06 instead of 1:05, so any change in the
    // pixels comes from it.
    controller->showRecording({Phase::recording, QStringLiteral("1:06")});
    EXPECT_NE(tray.icon().pixmap(64).toImage(), recording) << "the time is drawn into the icon";
    controller->showRecording({Phase::paused, QStringLiteral("1:06")});
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Stop Recording — 1:06"));

    // The click is a stop for the recording controller.
    EXPECT_EQ(router.recordingStatus(), nullptr);
    emit tray.activated(QSystemTrayIcon::Trigger);
    // There was no status before the click, so one now shows that the request went through the
    // router; the log check below makes sure it was not turned down as unavailable.
    EXPECT_NE(router.recordingStatus(), nullptr);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Not available")).isEmpty());

    // An empty Recording means that none is running. Everything returns to the state before:
    // hidden by the setting, the menu attached, the same picture as at the start.
    controller->showRecording({});
    EXPECT_FALSE(tray.isVisible());
    EXPECT_EQ(tray.contextMenu(), &controller->menu());
    EXPECT_EQ(tray.icon().pixmap(64).toImage(), idle);
    // Unlike the menu's entries, the icon follows its setting at once, without an opening in
    // between.
    services.settings.changeGeneral([](GeneralSettings& g) { g.showMenuBarIcon = true; });
    EXPECT_TRUE(tray.isVisible());
}
