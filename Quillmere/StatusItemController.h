#pragma once

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Commands/MenuItem.h"

#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace tarnwick {
class HotkeyRegistry;
class PermissionChecking;
class SettingsStore;
} // namespace tarnwick

namespace quillmere {

class ActionRouter;

// The application's tray icon and its menu, its only permanent presence. The menu is
// rebuilt each time it opens, from the user's menu layout, with every entry's shortcut;
// entries of features this version lacks are shown disabled. The global hot keys are
// paused while it is open. A left click opens it too.
//
// While a recording runs or is paused the icon shows the record (pause) symbol and the
// elapsed time, opens no menu, and a click stops the recording. Main thread.
class StatusItemController final : public QObject {
    Q_OBJECT

public:
    // What the tray shows of a recording.
    struct Recording {
        enum class Phase { none, recording, paused };
        Phase phase = Phase::none;
        QString elapsedText;
        bool operator==(const Recording&) const = default;
    };
    // The uninstaller's entry: its title and what starts it; disabled while it has none.
    struct Uninstall {
        QString title;
        std::function<void()> start;
    };

    StatusItemController(ActionRouter& router, tarnwick::PermissionChecking& permissions,
                         tarnwick::SettingsStore& settings, tarnwick::HotkeyRegistry& hotkeys);
    ~StatusItemController() override;

    // Every change of the recording's phase and elapsed time; the router tells them.
    void showRecording(const Recording& recording);
    // What the tray shows of the router's recording.
    static Recording recordingOf(const ActionRouter& router);
    void setUninstall(Uninstall uninstall);

    // "Uninstall Brackwen…" with the application's name.
    static QString defaultUninstallTitle();

    QSystemTrayIcon& trayIcon() { return m_tray; }
    QMenu& menu() { return m_menu; }
    const Recording& recording() const { return m_recording; }

    // Fills the menu afresh; runs whenever it is about to open.
    void rebuildMenu();

signals:
    // The menu was built and is about to be seen.
    void menuShown();

private:
    void addEntry(QMenu& menu, tarnwick::MenuItem item);
    QAction* addAction(QMenu& menu, const tarnwick::AppAction& action, bool enabled = true,
                       const QKeySequence& key = {});
    void addSections(QMenu& menu, const QList<QList<tarnwick::MenuItem>>& sections, bool withPins);
    bool addPinCommands(QMenu& menu);
    void clearMenu(QMenu& menu);
    void run(const tarnwick::AppAction& action);
    void activated(QSystemTrayIcon::ActivationReason reason);
    void updateVisibility();
    void updateIcon();
    bool isRecording() const { return m_recording.phase != Recording::Phase::none; }

    ActionRouter& m_router;
    tarnwick::PermissionChecking& m_permissions;
    tarnwick::SettingsStore& m_settings;
    tarnwick::HotkeyRegistry& m_hotkeys;
    QMenu m_menu;
    QSystemTrayIcon m_tray;
    QIcon m_idleIcon;
    Recording m_recording;
    Uninstall m_uninstall;
};

} // namespace quillmere
