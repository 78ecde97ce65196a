#pragma once

#include "KestrinKit/KestrinUpdates/UpdateCheck.h"
#include "KestrinKit/KestrinUpdates/UpdateOffer.h"
#include "KestrinKit/KestrinUpdates/UpdatesConfiguration.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrin {

class UpdatePresenting;
class UserDefaults;

// The application's update checks. A check the user asks for always ends in a window: the
// update, "up to date" or what went wrong. Automatic checks (off unless the user or the
// build turns them on) run once a day and show only an update; one found while the
// application is busy (recording) waits until it is idle. Nothing runs without both the
// feed address and a 32-byte key, none while the application uninstalls itself, and
// nothing is installed: a verified package is handed to the desktop when the user agrees.
// Main thread.
class Updates final : public QObject {
    Q_OBJECT

public:
    static inline const QString feedOverrideKey = QStringLiteral("kestrinkit.updates.feedURL");
    static inline const QString automaticChecksKey = QStringLiteral("kestrinkit.updates.automaticChecks");
    static inline const QString lastCheckKey = QStringLiteral("kestrinkit.updates.lastCheckTime");

    struct Hooks {
        // Whether the application is busy (a recording): a found update then waits.
        std::function<bool()> isBusy{};
        std::function<bool()> isUninstalling{};
        std::function<QDateTime()> now{};
    };

    Updates(UpdatesConfiguration configuration, UserDefaults& defaults, UpdatePresenting& presenter, Hooks hooks,
            QObject* parent = nullptr);
    Updates(UpdatesConfiguration configuration, UserDefaults& defaults, UpdatePresenting& presenter);
    ~Updates() override;

    static QString menuTitle();
    static QString settingsTitle();
    static QString settingsHint();

    void setIsBusy(std::function<bool()> isBusy) { m_hooks.isBusy = std::move(isBusy); }

    // Turns the checks on when the feed address and the key are both there and the key is
    // 32 bytes; otherwise logs why they stay off, for this process. Once on, stays on.
    bool start();
    bool isStarted() const { return m_started; }
    // Why the checks are off in this build, in the user's words; empty when they can run or
    // before start() was asked.
    QString whyOff() const;
    // False while off or while a check runs.
    bool canCheckForUpdates() const { return m_started && !m_checking; }
    bool isChecking() const { return m_checking; }
    // A check the user asked for; its result is shown whatever it is.
    void checkForUpdates();
    // Shows an update held back while the application was busy.
    void appBecameIdle();

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    // The user's stored choice, else the build's.
    static bool persistedAutomaticChecks(const UserDefaults& defaults, bool configuredDefault);

    // How long until the next automatic check; none when none is scheduled.
    std::optional<std::chrono::milliseconds> nextAutomaticCheckIn() const;
    bool isWaiting() const { return m_held.has_value(); }
    // The feed address in use: the override from the defaults, else the built-in one.
    QUrl feedURL() const;

signals:
    // A check ended, whatever its outcome (tests and the menu's state follow it).
    void checkFinished();

private:
    QCoro::Task<> check(bool byUser);
    void present(const UpdateOffer& offer);
    void scheduleAutomaticCheck(std::chrono::milliseconds atLeast = std::chrono::milliseconds(0));
    std::optional<QDateTime> lastCheck() const;
    QDateTime now() const;

    UpdatesConfiguration m_configuration;
    UserDefaults& m_defaults;
    UpdatePresenting& m_presenter;
    Hooks m_hooks;
    QByteArray m_key;
    // The GETs of a check, through the module brackwen-network, which the first check opens.
    UpdateCheck::Fetch fetch();

    // The network access manager, made by the first check, a child of this object.
    QObject* m_network = nullptr;
    QTimer m_automatic;
    // When the automatic check is due, on the injected clock.
    std::optional<QDateTime> m_automaticDue;
    bool m_started = false;
    bool m_startAsked = false;
    bool m_checking = false;
    // The user asked while an automatic check ran: that check's outcome is shown.
    bool m_userWaits = false;
    std::optional<UpdateOffer> m_held;
};

} // namespace kestrin
