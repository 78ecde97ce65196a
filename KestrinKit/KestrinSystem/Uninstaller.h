#pragma once

#include "KestrinKit/KestrinSystem/HomeFolders.h"
#include "KestrinKit/KestrinSystem/UninstallConfiguration.h"
#include "KestrinKit/KestrinSystem/UninstallOperations.h"
#include "KestrinKit/KestrinSystem/UninstallOutcome.h"
#include "KestrinKit/KestrinSystem/UninstallPlan.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrin {

// Lets the application remove itself: asks the user (optionally keeping the user's data),
// clears its login item, removes its folders and settings, moves its executable to the
// Trash where that is the user's to do, says what is left to do by hand and ends the
// process. Knows nothing of the application's features: the application describes itself
// once through configure(). Main thread, except isUninstalling().
class Uninstaller {
public:
    Uninstaller() = delete;

    using Configuration = UninstallConfiguration;

    // The questions and the farewell; live() shows them as modal dialogs.
    struct Dialogs {
        std::function<void(const QString& appName, const QString& reason)> busy;
        // The kept-data choice, or none when the user cancelled.
        std::function<std::optional<bool>(const Configuration& configuration, qint64 dataSize)> confirm;
        std::function<void(const QString& message, const QString& text)> farewell;

        static Dialogs live();
    };

    // Everything a flow touches outside itself; live() is the real desktop.
    struct Hooks {
        UninstallOperations operations;
        Dialogs dialogs;
        HomeFolders home;
        std::function<UninstallPlan::AppFacts()> appFacts; // runs off the main thread
        std::optional<QString> logFolder;
        std::function<QCoro::Task<>()> activate;
        std::function<void()> returnToTray;
        // Ends the process: the ordinary quit when the data stays, else at once.
        std::function<void(bool keptData)> end;

        static Hooks live(const Configuration& configuration);
    };

    // Stores the configuration unless its bundle identifier is not the running
    // application's; then the uninstaller stays unconfigured (logged).
    static void configure(Configuration configuration);
    static const std::optional<Configuration>& configuration();
    // "Uninstall <app name>…".
    static QString menuTitle();
    // Starts the flow and returns at once. Does nothing while a flow is starting, once an
    // uninstall runs, or without a configuration.
    static void start();
    // The flow with the given hooks; the checks above run before the first suspension.
    static QCoro::Task<> start(Hooks hooks);
    // Set once the user confirmed and nothing was busy; never cleared. Any thread.
    static bool isUninstalling();

    // After the confirmation: prepare, shut reports down, the system steps, stop the log,
    // remove the files (off the main thread), prepare again when the data stays, the
    // settings file last, then the farewell with what happened.
    static QCoro::Task<UninstallOutcome> proceed(const Configuration& configuration, const UninstallPlan& plan,
                                                 const Hooks& hooks);
    static UninstallOutcome performSystemSteps(const UninstallPlan& plan, const UninstallOperations& operations);
    // Any thread.
    static UninstallOutcome removeFiles(const UninstallPlan& plan, UninstallOutcome outcome,
                                        const UninstallFileOperations& files);
    static UninstallOutcome finish(const UninstallPlan& plan, UninstallOutcome outcome,
                                   const UninstallOperations& operations);

    static QString confirmationMessage(const QString& appName);
    static QString confirmationText(const Configuration& configuration, qint64 dataSize);
    static QString keepDataNote(const QString& appName);
    // Decimal units ("2.5 MB").
    static QString formatted(qint64 bytes);
    // What is left for the user to do; none when every step succeeded.
    static QStringList farewellSteps(const Configuration& configuration, const UninstallPlan& plan,
                                     const UninstallOutcome& outcome);
    struct FarewellTexts {
        QString message;
        QString text;
        bool operator==(const FarewellTexts&) const = default;
    };
    static FarewellTexts farewell(const Configuration& configuration, const UninstallPlan& plan,
                                  const UninstallOutcome& outcome);

    // Tests only: an uninstall never ends in the process that ran it.
    static void resetForTesting();

private:
    static bool refusedAsBusy(const Configuration& configuration, const Hooks& hooks);
    static void setUninstalling();
};

} // namespace kestrin
