/*
 * Keeps the tray icon and its menu in step with the application's state. Outside a recording the
 * icon opens a menu that is rebuilt each time it is about to show; during one the menu is detached
 * and a click stops the recording. Router signals lead through showRecording() to the icon, its
 * tooltip and its visibility. Menu entries are made in addAction() and lead back through run() to
 * the router, apart from the uninstall entry, which calls its own function.
 */
#include "Quillmere/StatusItemController.h"

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinSystem/MenuBackground.h"
#include "Quillmere/ActionRouter.h"
#include "Quillmere/TrayIcons.h"
#include "Tarnwick/Core/Commands/MenuLayout.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"
#include "Tarnwick/Recording/RecordingStatus.h"
#include "Tarnwick/SharedUI/ActionTitles.h"
#include "Tarnwick/SharedUI/ClosureMenuItem.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>

namespace quillmere {

using namespace tarnwick;

namespace {

QColor textColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

bool isThumbnailCommand(MenuItem item)
{
    return item == MenuItem::saveAllThumbnails || item == MenuItem::closeAllThumbnails
        || item == MenuItem::toggleThumbnails;
}

} // namespace

StatusItemController::StatusItemController(ActionRouter& router, PermissionChecking& permissions,
                                           SettingsStore& settings, HotkeyRegistry& hotkeys)
    : m_router(router), m_permissions(permissions), m_settings(settings), m_hotkeys(hotkeys),
      m_idleIcon(TrayIcons::idle(textColor()))
{
    m_uninstall.title = defaultUninstallTitle();
    m_tray.setIcon(m_idleIcon);
    m_tray.setToolTip(kestrin::AppInfo::main().bundleName);
    m_tray.setContextMenu(&m_menu);
    m_menu.setToolTipsVisible(true);
    kestrin::MenuBackground::keepOpaque(m_menu);
    // Rebuilding on each opening lets the entries follow the cards, pins and permission of that
    // moment. The hot keys paused here are resumed by the aboutToHide handler, so the two must
    // stay paired.
    connect(&m_menu, &QMenu::aboutToShow, this, [this] {
        rebuildMenu();
        Hotkeys::setPaused(m_hotkeys, true);
        emit menuShown();
    });
    connect(&m_menu, &QMenu::aboutToHide, this, [this] { Hotkeys::setPaused(m_hotkeys, false); });
    connect(&m_tray, &QSystemTrayIcon::activated, this, &StatusItemController::activated);
    connect(&m_settings, &SettingsStore::generalChanged, this, &StatusItemController::updateVisibility);
    connect(&m_router, &ActionRouter::recordingChanged, this, [this] { showRecording(recordingOf(m_router)); });
    rebuildMenu();
    updateVisibility();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        AppLog{}.warn(QStringLiteral("No system tray is running: the tray icon shows once one starts; the hot keys work"));
}

StatusItemController::~StatusItemController()
{
    // The entries are released from the hot keys while both the menu and the registry reference
    // can still be used.
    clearMenu(m_menu);
}

QString StatusItemController::defaultUninstallTitle()
{
    return QCoreApplication::translate("Quillmere", "Uninstall %1…").arg(kestrin::AppInfo::main().bundleName);
}

void StatusItemController::setUninstall(Uninstall uninstall)
{
    // The menu is not rebuilt here: a new title or start function shows in the entry the next time
    // the menu opens.
    m_uninstall = std::move(uninstall);
    if (m_uninstall.title.isEmpty())
        m_uninstall.title = defaultUninstallTitle();
}

StatusItemController::Recording StatusItemController::recordingOf(const ActionRouter& router)
{
    const RecordingStatus* status = router.recordingStatus();
    if (!status)
        return {};
    // Only a running or paused recording has a time to show and a click that stops it; the
    // set-up and the storing keep the menu.
    switch (status->phase()) {
    case RecordingPhase::recording:
        return {Recording::Phase::recording, status->elapsedText()};
    case RecordingPhase::paused:
        return {Recording::Phase::paused, status->elapsedText()};
    case RecordingPhase::idle:
    case RecordingPhase::starting:
    case RecordingPhase::finishing:
        break;
    }
    return {};
}

void StatusItemController::showRecording(const Recording& recording)
{
    if (recording == m_recording)
        return;
    // Menu and visibility change only on the way into or out of a recording. A pause, or a time
    // going from 0:05 to 0:06, just redraws the icon.
    const bool wasRecording = isRecording();
    m_recording = recording;
    if (isRecording() != wasRecording) {
        // While recording a click stops it: there is no menu to open.
        m_tray.setContextMenu(isRecording() ? nullptr : &m_menu);
        updateVisibility();
    }
    updateIcon();
}

void StatusItemController::updateIcon()
{
    if (!isRecording()) {
        m_tray.setIcon(m_idleIcon);
        m_tray.setToolTip(kestrin::AppInfo::main().bundleName);
        return;
    }
    const bool paused = m_recording.phase == Recording::Phase::paused;
    m_tray.setIcon(TrayIcons::recording(paused, m_recording.elapsedText, textColor()));
    m_tray.setToolTip(ActionTitles::title(AppAction::recording(RecordingCommand::stop)) + QStringLiteral(" — ")
                      + m_recording.elapsedText);
}

void StatusItemController::updateVisibility()
{
    // A recording shows the icon even when the settings hide it, since a click on it is what stops
    // the recording.
    m_tray.setVisible(m_settings.general().showMenuBarIcon || isRecording());
}

void StatusItemController::activated(QSystemTrayIcon::ActivationReason reason)
{
    // With the menu detached, a plain click and a context click both mean stop; other kinds, such
    // as a double click, are ignored.
    if (isRecording()) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            run(AppAction::recording(RecordingCommand::stop));
        return;
    }
    // The tray opens its context menu by itself on a context click; a plain click has to open it
    // here.
    if (reason == QSystemTrayIcon::Trigger)
        m_menu.popup(QCursor::pos());
}

void StatusItemController::run(const AppAction& action)
{
    m_router.perform(action);
}

void StatusItemController::clearMenu(QMenu& menu)
{
    const QList<QAction*> actions = menu.actions();
    for (QAction* action : actions) {
        // Undoes the link made by showShortcut() in addAction(), and must come before clear()
        // deletes the entry.
        Hotkeys::stopShowingShortcut(m_hotkeys, action);
        // QMenu::clear() does not delete submenus. Without this step each rebuild would leave
        // another "more" menu behind as a child of the main one. Its own entries are released
        // first, by the recursive call.
        if (QMenu* submenu = action->menu()) {
            clearMenu(*submenu);
            menu.removeAction(action);
            delete submenu;
        }
    }
    menu.clear();
}

void StatusItemController::rebuildMenu()
{
    clearMenu(m_menu);
    if (!m_permissions.isScreenCaptureGranted()) {
        addAction(m_menu, AppAction::showOnboarding());
        m_menu.addSeparator();
    }
    const MenuLayout::Sections sections = MenuLayout::split(m_settings.general().hiddenMenuItems);
    // Records that the text and pins section was reached, even if no pin command was added there.
    // When that section is not among those shown, the commands follow the last section instead, so
    // pins can still be unlocked and closed.
    bool pinsShown = false;
    for (const QList<MenuItem>& section : sections.shown) {
        for (MenuItem item : section)
            addEntry(m_menu, item);
        // first() needs a section with at least one item.
        if (group(section.first()) == MenuGroup::textAndPins) {
            addPinCommands(m_menu);
            pinsShown = true;
        }
        m_menu.addSeparator();
    }
    // The order of the test matters: addPinCommands() runs only if its place has not been passed,
    // and the separator follows only if it added something.
    if (!pinsShown && addPinCommands(m_menu))
        m_menu.addSeparator();
    if (!sections.more.isEmpty()) {
        auto* more = new QMenu(ClosureMenuItem::menuText(ActionTitles::moreMenu()), &m_menu);
        // Separators go between sections only: three sections get two, and none ends the submenu.
        for (qsizetype i = 0; i < sections.more.size(); ++i) {
            if (i > 0)
                more->addSeparator();
            for (MenuItem item : sections.more[i])
                addEntry(*more, item);
        }
        m_menu.addMenu(more);
        m_menu.addSeparator();
    }
    addAction(m_menu, AppAction::showWhatsNew());
    addAction(m_menu, AppAction::checkForUpdates());
    addAction(m_menu, AppAction::openSettings(), true, ActionRouter::windowKey(AppAction::openSettings()));
    m_menu.addSeparator();
    // The function is looked up at the click, not copied into the entry.
    QAction* uninstall = ClosureMenuItem::make(m_uninstall.title, [this] {
        if (m_uninstall.start)
            m_uninstall.start();
    }, m_menu);
    uninstall->setEnabled(bool(m_uninstall.start));
    m_menu.addAction(uninstall);
    addAction(m_menu, AppAction::quit(), true, ActionRouter::windowKey(AppAction::quit()));
}

void StatusItemController::addEntry(QMenu& menu, MenuItem item)
{
    // This covers only what depends on the cards of the moment; addAction() also asks the router
    // whether the action can be performed at all.
    bool enabled = true;
    if (isThumbnailCommand(item))
        enabled = m_router.hasCards();
    else if (item == MenuItem::restoreThumbnail)
        enabled = m_router.canRestoreCard();
    QAction* entry = addAction(menu, action(item), enabled);
    if (item == MenuItem::desktopIcons) {
        // Qt flips the check mark itself on a click; the next rebuild sets it again from the real
        // state of the desktop.
        entry->setCheckable(true);
        entry->setChecked(m_router.dependencies().desktop.isHidden());
    }
}

// Returns whether anything was added, which tells rebuildMenu() if a separator is needed. Locked
// pins and open pins are asked about separately, so none, one or both of the commands may appear.
bool StatusItemController::addPinCommands(QMenu& menu)
{
    bool added = false;
    if (m_router.hasLockedPins()) {
        addAction(menu, AppAction::pin(PinCommand::unlockAll()));
        added = true;
    }
    if (m_router.hasPins()) {
        addAction(menu, AppAction::pin(PinCommand::closeAll()));
        added = true;
    }
    return added;
}

QAction* StatusItemController::addAction(QMenu& menu, const AppAction& action, bool enabled, const QKeySequence& key)
{
    // The action is captured by value: callers pass temporaries, which are gone long before the
    // click.
    QAction* entry = ClosureMenuItem::make(ActionTitles::title(action), [this, action] { run(action); }, menu);
    entry->setShortcutVisibleInContextMenu(true);
    const bool can = m_router.canPerform(action);
    entry->setEnabled(enabled && can);
    // A greyed entry that will never work says why.
    if (!can)
        entry->setToolTip(m_router.whyNot(action));
    // A key passed in is fixed, as for settings and quit. Otherwise the entry is handed to the hot
    // keys, and clearMenu() has to take it back.
    if (!key.isEmpty())
        entry->setShortcut(key);
    else
        Hotkeys::showShortcut(m_hotkeys, action, entry);
    menu.addAction(entry);
    return entry;
}

} // namespace quillmere
