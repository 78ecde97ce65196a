#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"

#include "KestrinKit/KestrinSettingsUI/SettingsSearchItem.h"
#include "Tarnwick/Core/Commands/MenuGroup.h"
#include "Tarnwick/Platform/Media/Microphones.h"
#include "Tarnwick/SettingsUI/SettingsGroup.h"
#include "Tarnwick/SettingsUI/SettingsSection.h"

#include <QDateTime>

namespace tarnwick {

class AppAction;
class HotkeyRegistry;
class LaunchAtLoginControlling;
class ProgramLaunching;
class SettingsStore;
class SoundPlaying;
struct ShortcutName;

// The source of every pane of the settings window: each pane is an ordered list of cards of
// rows, built anew on every read from the store as it is then. It keeps no state of its
// own; copies share the services. Main thread.
class SettingsCatalog {
public:
    using MicrophoneList = std::function<QList<tarnwick::Microphones::Device>()>;
    // Calls `changed` in `receiver`'s context whenever the list may have changed.
    using Follow = std::function<void(QObject* receiver, std::function<void()> changed)>;

    SettingsCatalog(SettingsStore& store, LaunchAtLoginControlling& launchAtLogin, SoundPlaying& sound,
                    HotkeyRegistry& hotkeys);

    SettingsStore& store() const { return *m_store; }
    LaunchAtLoginControlling& launchAtLogin() const { return *m_launchAtLogin; }
    SoundPlaying& sound() const { return *m_sound; }
    HotkeyRegistry& hotkeys() const { return *m_hotkeys; }

    // The microphones the Recording pane offers and how to hear of their changes; the sound
    // server's by default. Without `changes` the list is taken as fixed.
    void setMicrophones(MicrophoneList microphones, Follow changes = {})
    {
        m_microphones = std::move(microphones);
        m_microphoneChanges = std::move(changes);
    }
    // Calls `changed` in `receiver`'s context after every change the panes are read from: the
    // store's settings and the microphones.
    void follow(QObject* receiver, std::function<void()> changed) const;
    // Whether error reports are set up in this build (the consent row); none by default.
    void setReportsConfigured(std::function<bool()> configured) { m_reportsConfigured = std::move(configured); }
    // The About pane's switch for automatic update checks, where the build can check at all.
    struct AutomaticUpdateChecks {
        QString title;
        QString hint;
        kestrin::Binding<bool> isOn;
        // Why this build cannot check at all; empty when it can.
        std::function<QString()> whyOff{};
    };
    void setAutomaticUpdateChecks(std::optional<AutomaticUpdateChecks> checks) { m_updateChecks = std::move(checks); }
    const std::optional<AutomaticUpdateChecks>& automaticUpdateChecks() const { return m_updateChecks; }
    // What starts the desktop's keyboard-shortcut settings; none: the program is started for
    // real. It outlives the catalog and its pages.
    void setProgramLauncher(ProgramLaunching* launcher) { m_launcher = launcher; }
    // The moment the file-name preview shows; the present by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    QList<SettingsGroup> general() const;
    QList<SettingsGroup> menu() const;
    QList<SettingsGroup> screenshots() const;
    QList<SettingsGroup> capture() const;
    QList<SettingsGroup> recording() const;
    QList<SettingsGroup> quickAccess() const;
    QList<SettingsGroup> history() const;
    QList<SettingsGroup> text() const;
    QList<SettingsGroup> shortcuts() const;
    // The pane of a section; About has none.
    QList<SettingsGroup> groups(SettingsSection section) const;

    // One entry per row of every pane, in section order, built from the panes as they are now.
    QList<kestrin::SettingsSearchItem> searchItems() const;

    // The footer of "After capture" when a capture would reach nothing but the history.
    std::optional<QString> afterCaptureWarning() const;

    static QString retentionLabel(qint64 days);
    static QString autoCloseLabel(qint64 seconds);
    static QString heightLabel(qint64 height);
    static QString frameRateLabel(qint64 rate);
    static QString countdownLabel(qint64 seconds);
    static QString timerLabel(qint64 seconds);
    static QString groupTitle(MenuGroup group);

private:
    SettingsRow recorder(const AppAction& action) const;
    SettingsRow recorder(const QString& title, const ShortcutName& name) const;
    // Where the desktop has a keyboard-shortcut page of its own: the row that opens it.
    std::optional<SettingsRow> systemShortcutsRow() const;

    SettingsStore* m_store;
    LaunchAtLoginControlling* m_launchAtLogin;
    SoundPlaying* m_sound;
    HotkeyRegistry* m_hotkeys;
    std::optional<AutomaticUpdateChecks> m_updateChecks;
    MicrophoneList m_microphones;
    Follow m_microphoneChanges;
    std::function<bool()> m_reportsConfigured;
    std::function<QDateTime()> m_now;
    ProgramLaunching* m_launcher = nullptr;
};

} // namespace tarnwick
