/*
 * Runs the uninstall from the menu item to the end of the process. start() brings the application
 * forward, measures the data on a worker thread, asks the user and hands the final plan to
 * proceed(). That one takes the system steps, removes the files on a worker, removes the settings
 * last and says farewell. An UninstallOutcome is passed from step to step and decides the closing
 * words. The effects go through Hooks, so the same flow can run with other callbacks.
 * Configuration and progress are process-wide, and configure() must have accepted a configuration
 * before start() does anything.
 */
#include "KestrinKit/KestrinSystem/Uninstaller.h"

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/SystemText.h"
#include "KestrinKit/KestrinSystem/UninstallConfirmation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <mutex>

#include <unistd.h>

namespace kestrin {

namespace {

// Shared by the whole process. `starting` covers the time from the menu choice to a refusal or
// cancel, so a second start() in between does nothing.
struct FlowState {
    std::optional<Uninstaller::Configuration> configuration;
    bool starting = false; // main thread
};

FlowState& flowState()
{
    static FlowState state;
    return state;
}

// Guards `uninstalling`, so that isUninstalling() can be asked from any thread. Only
// resetForTesting() clears the flag again.
std::mutex uninstallingLock;
bool uninstalling = false;

QString currentAppName()
{
    const std::optional<Uninstaller::Configuration>& configuration = flowState().configuration;
    return configuration ? configuration->appName : Log::appName();
}

// The empty folders that removing `path` left behind, up to the first one the rule refuses.
void removeEmptyParents(const QString& path, const HomeFolders& home, const UninstallFileOperations& files)
{
    QString folder = QFileInfo(path).path();
    // Climbs until a folder is refused by the rule or is not empty. With "~/.cache" as a base,
    // removing "~/.cache/vendor/app" tries "~/.cache/vendor" and stops at the base.
    while (UninstallPlan::isRemovable(folder, home) && files.removeEmptyDirectory(folder))
        folder = QFileInfo(folder).path();
}

void warnAboutRefusedFolders(const Uninstaller::Configuration& configuration, const UninstallPlan& preview)
{
    for (const QString& folder : configuration.dataFolders) {
        // `preview.data` holds cleaned paths, so the configured folder must be cleaned before the
        // lookup or a trailing slash would cause a false warning.
        if (preview.data.contains(QDir::cleanPath(folder)))
            continue;
        Log::warn(QStringLiteral("Удаление: папка «") + QFileInfo(folder).fileName()
                  + QStringLiteral("» не удаляется — вне папок XDG приложения или это общая стандартная папка"));
    }
}

// What the worker hands back to the main thread. The facts are used again for the final plan, so
// the package manager is asked only once.
struct Preview {
    UninstallPlan::AppFacts app;
    UninstallPlan plan;
    qint64 dataSize = 0;
};

QStringList reporterCaches(const Uninstaller::Configuration& configuration, const HomeFolders& home)
{
    if (!configuration.reporter)
        return {};
    return configuration.reporter->cacheFolders(home.cache, configuration.reporter->reporterBundleName());
}

// A message box sizes itself to its text; its title, the question itself, is longer and the
// window manager cut it in the middle ("Remove Brack… r? — Brackwen"). Room for the title as
// the window manager shows it (bold, the application's name after it) and its buttons.
void fitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    const QString shown = box.windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
    constexpr int titleBarButtons = 120;
    const int width = QFontMetrics(bold).horizontalAdvance(shown) + titleBarButtons;
    // A spacer of no height in a new last row across all columns: it forces the width and leaves
    // the look of the box alone.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void showMessage(QMessageBox::Icon icon, const QString& message, const QString& text, const QString& button)
{
    QMessageBox box(icon, message, message);
    box.setInformativeText(text);
    box.addButton(button, QMessageBox::AcceptRole);
    fitTitle(box);
    box.exec();
}

} // namespace

Uninstaller::Dialogs Uninstaller::Dialogs::live()
{
    Dialogs dialogs;
    dialogs.busy = [](const QString& appName, const QString& reason) {
        showMessage(QMessageBox::Information, confirmationMessage(appName), reason, systemText("Got it"));
    };
    // None means cancelled; otherwise the value says whether the data stays.
    dialogs.confirm = [](const Configuration& configuration, qint64 dataSize) {
        UninstallConfirmation question(confirmationMessage(configuration.appName),
                                       confirmationText(configuration, dataSize), keepDataNote(configuration.appName));
        return question.ask();
    };
    dialogs.farewell = [](const QString& message, const QString& text) {
        showMessage(QMessageBox::Information, message, text, systemText("OK"));
    };
    return dialogs;
}

Uninstaller::Hooks Uninstaller::Hooks::live(const Configuration& configuration)
{
    Hooks hooks;
    hooks.operations = UninstallOperations::live(configuration);
    hooks.dialogs = Dialogs::live();
    hooks.home = HomeFolders::current();
    // The path and the build folder are read now and captured by value, because start() calls this
    // on a worker thread.
    hooks.appFacts = [file = QCoreApplication::applicationFilePath(), buildDir = AppInfo::main().buildDir] {
        return UninstallPlan::AppFacts::probe(file, buildDir);
    };
    hooks.logFolder = Log::directory();
    hooks.activate = [] { return AppWindows::activate(); };
    hooks.returnToTray = &AppWindows::returnToMenuBarIfIdle;
    // With kept data the application quits in the ordinary way. _exit() instead skips destructors
    // and exit handlers, where settings could still be saved.
    hooks.end = [](bool keptData) {
        if (keptData)
            QCoreApplication::quit();
        else
            ::_exit(0); // the settings are gone: nothing may write them again on the way out
    };
    return hooks;
}

// Accepts a configuration only if its id is that of the running application. Either refusal also
// drops a configuration accepted earlier, so start() then does nothing.
void Uninstaller::configure(Configuration configuration)
{
    const QString running = AppInfo::main().bundleIdentifier;
    if (running.isEmpty()) {
        Log::warn(QStringLiteral("Удаление: у запущенной программы нет id приложения — пункт выключен"));
        flowState().configuration.reset();
        return;
    }
    if (running != configuration.bundleID) {
        Log::warn(QStringLiteral(
            "Удаление: id приложения в настройке удаления не совпадает с запущенным — пункт выключен"));
        flowState().configuration.reset();
        return;
    }
    flowState().configuration = std::move(configuration);
}

const std::optional<Uninstaller::Configuration>& Uninstaller::configuration()
{
    return flowState().configuration;
}

QString Uninstaller::menuTitle()
{
    return systemText("Uninstall %1…").arg(currentAppName());
}

void Uninstaller::start()
{
    if (!flowState().configuration)
        return;
    // The coroutine runs at once up to its first wait and carries on after this task object is
    // destroyed, so dropping the task does not cancel the uninstall.
    [[maybe_unused]] const auto running = start(Hooks::live(*flowState().configuration));
}

bool Uninstaller::isUninstalling()
{
    const std::lock_guard lock(uninstallingLock);
    return uninstalling;
}

void Uninstaller::setUninstalling()
{
    const std::lock_guard lock(uninstallingLock);
    uninstalling = true;
}

void Uninstaller::resetForTesting()
{
    flowState() = {};
    const std::lock_guard lock(uninstallingLock);
    uninstalling = false;
}

// Asks the application whether it is busy. On true the flow is already closed, with the user told,
// `starting` cleared and the window state handed back, so the caller must simply return. An empty
// reason counts as not busy.
bool Uninstaller::refusedAsBusy(const Configuration& configuration, const Hooks& hooks)
{
    const std::optional<QString> reason = configuration.busyReason ? configuration.busyReason() : std::nullopt;
    if (!reason || reason->isEmpty())
        return false;
    hooks.dialogs.busy(configuration.appName, *reason);
    flowState().starting = false;
    hooks.returnToTray();
    return true;
}

// The hooks are taken by value: they then live in the coroutine's frame and outlast the caller,
// which returns at the first wait.
QCoro::Task<> Uninstaller::start(Hooks hooks)
{
    FlowState& state = flowState();
    if (state.starting || isUninstalling() || !state.configuration)
        co_return;
    // Set before the first co_await, because the event loop runs during the wait and the menu item
    // can be chosen again.
    state.starting = true;
    // A copy, since configure() may replace or clear the shared one while this coroutine waits.
    const Configuration configuration = *state.configuration;

    // Tasks and futures are made apart from their co_await: g++ 12 can destroy a temporary
    // inside one twice.
    QCoro::Task<> activation = hooks.activate();
    co_await activation;
    if (refusedAsBusy(configuration, hooks))
        co_return;

    const QStringList caches = reporterCaches(configuration, hooks.home);
    // Asking the package manager and measuring the data both wait on the disk.
    QFuture<Preview> measuring = QtConcurrent::run(
        [configuration, caches, home = hooks.home, appFacts = hooks.appFacts, logFolder = hooks.logFolder,
         size = hooks.operations.files.size] {
            Preview result;
            result.app = appFacts();
            // Planned as if nothing were kept, since the user has not been asked yet. The data
            // folders measured below are the same for both answers.
            result.plan = UninstallPlan::make(configuration, home, result.app, false, logFolder, caches);
            for (const QString& folder : result.plan.data)
                result.dataSize += size(folder);
            return result;
        });
    // The event loop keeps running during the measuring, and the coroutine goes on in the thread
    // that waited, so the dialogs below open on the main thread.
    const Preview preview = co_await measuring;
    warnAboutRefusedFolders(configuration, preview.plan);

    const std::optional<bool> keepData = hooks.dialogs.confirm(configuration, preview.dataSize);
    if (!keepData) {
        state.starting = false;
        hooks.returnToTray();
        co_return;
    }
    // The application may have become busy while the question was open.
    if (refusedAsBusy(configuration, hooks))
        co_return;
    // Set after the last way out, so a cancelled or refused attempt never reports an uninstall.
    // `starting` stays true from here on.
    setUninstalling();

    // Planned again with the real answer, which decides about the data folders, the settings file
    // and the keychain list.
    const UninstallPlan plan =
        UninstallPlan::make(configuration, hooks.home, preview.app, *keepData, hooks.logFolder, caches);
    QCoro::Task<UninstallOutcome> proceeding = proceed(configuration, plan, hooks);
    co_await proceeding;
    hooks.end(plan.keepsData);
}

// The parameters are references and the body waits several times, so the caller must keep all
// three alive until the task is done. start() does so by holding them in its own frame while it
// waits.
QCoro::Task<UninstallOutcome> Uninstaller::proceed(const Configuration& configuration, const UninstallPlan& plan,
                                                   const Hooks& hooks)
{
    const UninstallOperations& operations = hooks.operations;
    if (configuration.prepare)
        configuration.prepare(plan.keepsData);
    // The order matters: reporting closes before its cache folders are removed, and the log file
    // closes after the system steps have been logged but before removeFiles() deletes its folder.
    operations.shutDownReports();
    UninstallOutcome outcome = performSystemSteps(plan, operations);
    operations.stopLog();
    QFuture<UninstallOutcome> removal = QtConcurrent::run(
        [plan, outcome, files = operations.files] { return removeFiles(plan, outcome, files); });
    outcome = co_await removal;
    // Saving again is only safe where nothing was removed: into kept data.
    if (configuration.prepare && plan.keepsData)
        configuration.prepare(true);
    // The settings go after all other files. When the data stays, the plan names no settings file
    // and this changes nothing.
    outcome = finish(plan, outcome, operations);

    // Told last, so that it can say whether every step succeeded.
    QCoro::Task<> activation = hooks.activate();
    co_await activation;
    const FarewellTexts texts = farewell(configuration, plan, outcome);
    hooks.dialogs.farewell(texts.message, texts.text);
    co_return outcome;
}

// Takes the steps that concern the desktop and not the application's folders, and starts the
// outcome that the later steps add to.
UninstallOutcome Uninstaller::performSystemSteps(const UninstallPlan& plan, const UninstallOperations& operations)
{
    Log::info(QStringLiteral("Удаление: начато (данные ")
              + (plan.keepsData ? QStringLiteral("оставляем") : QStringLiteral("удаляем")) + u')');
    operations.disableLoginItem();
    Log::info(QStringLiteral("Удаление: разрешений конфиденциальности на Linux нет — сбрасывать нечего"));
    QString keychain = QStringLiteral("Удаление: Связки ключей на Linux нет");
    if (!plan.keychainServices.isEmpty())
        keychain += QStringLiteral(" — службы не тронуты: ") + plan.keychainServices.join(QStringLiteral(", "));
    Log::info(keychain);

    UninstallOutcome outcome;
    // Only an executable of the user's own is moved. For the other locations appTrashed stays
    // false, and farewellSteps() tells the user what to do instead.
    if (plan.appLocation == UninstallPlan::AppLocation::installed) {
        if (const std::error_code error = operations.trash(plan.appBundle)) {
            Log::warn(QStringLiteral("Удаление: приложение не ушло в Корзину (") + Log::describe(error) + u')');
            // Shown at once, because the farewell for this case says that the app is already
            // selected in the file manager.
            operations.reveal(plan.appBundle);
        } else {
            outcome.appTrashed = true;
        }
    }
    Log::info(QStringLiteral("Удаление: приложение в Корзине: ")
              + (outcome.appTrashed ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" (")
              + UninstallPlan::caseName(plan.appLocation) + u')');
    return outcome;
}

// Runs on a worker thread. A path that is not there is skipped and counts neither as removed nor
// as failed, and a failure does not stop the remaining paths.
UninstallOutcome Uninstaller::removeFiles(const UninstallPlan& plan, UninstallOutcome outcome,
                                          const UninstallFileOperations& files)
{
    for (const QString& path : plan.remove) {
        if (!files.exists(path))
            continue;
        // Measured before the removal, since nothing is left to measure afterwards. It is added to
        // the total only when the removal succeeds.
        const qint64 bytes = files.size(path);
        if (const std::error_code error = files.remove(path)) {
            ++outcome.failedItems;
            outcome.failedPaths << path;
            Log::warn(QStringLiteral("Удаление: не удалилось (") + Log::describe(error) + u')');
            continue;
        }
        ++outcome.removedItems;
        outcome.removedBytes += bytes;
        removeEmptyParents(path, plan.home, files);
    }
    Log::info(QStringLiteral("Удаление: удалено %1 (%2 МБ), не удалилось %3")
                  .arg(outcome.removedItems)
                  .arg(outcome.removedBytes / 1'000'000)
                  .arg(outcome.failedItems));
    return outcome;
}

UninstallOutcome Uninstaller::finish(const UninstallPlan& plan, UninstallOutcome outcome,
                                     const UninstallOperations& operations)
{
    // None when the data stays, when there is no settings object, or when the rule refused its
    // file.
    if (!plan.defaultsDomain)
        return outcome;
    if (const std::error_code error = operations.removeDefaults(*plan.defaultsDomain)) {
        // A failure joins those of removeFiles(), so the farewell lists the settings file last. A
        // success is not added to removedItems.
        ++outcome.failedItems;
        outcome.failedPaths << *plan.defaultsDomain;
        Log::warn(QStringLiteral("Удаление: файл настроек не удалился (") + Log::describe(error) + u')');
        return outcome;
    }
    removeEmptyParents(*plan.defaultsDomain, plan.home, operations.files);
    return outcome;
}

QString Uninstaller::confirmationMessage(const QString& appName)
{
    return systemText("Remove %1 from this computer?").arg(appName);
}

QString Uninstaller::confirmationText(const Configuration& configuration, qint64 dataSize)
{
    QString data = configuration.dataDescription.value_or(systemText("its data"));
    // Without measured data the size is left out. With 2,500,000 bytes and no description the
    // phrase becomes "its data (2.5 MB)".
    if (dataSize >= 1)
        data += QStringLiteral(" (") + formatted(dataSize) + u')';
    QString text = systemText("This removes the app, its settings, %1 and its login item.").arg(data);
    if (configuration.keepsNote)
        text += QStringLiteral("\n\n") + *configuration.keepsNote;
    return text;
}

QString Uninstaller::keepDataNote(const QString& appName)
{
    return systemText("Then only the app and its login item go. Install %1 again and everything is back.").arg(appName);
}

// Sizes in decimal units, 1000 to the step, always with English number formatting. Values below
// 1000 are given in bytes.
QString Uninstaller::formatted(qint64 bytes)
{
    const QLocale locale(QStringLiteral("en"));
    if (bytes == 0)
        return systemText("Zero KB");
    if (bytes < 1000)
        return bytes == 1 ? systemText("1 byte") : systemText("%1 bytes").arg(locale.toString(bytes));
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // The limit is 999.5 and not 1000 because of rounding: 999,600 bytes would print as "1000 KB",
    // but one more step makes 0.9996, which prints as "1 MB". The second condition keeps the index
    // inside the table of six units.
    while (value >= 999.5 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    // Whole kilobytes, one decimal for megabytes, two beyond; no trailing zeros.
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    QString number = locale.toString(value, 'f', decimals);
    // Whole kilobytes are left alone, or "500" would lose its zeros. For 3,000,000 bytes "3.0"
    // becomes "3." and then "3"; for 1,250,000,000 bytes "1.25" stays.
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + u' ' + QLatin1String(units[unit]);
}

// What is left for the user to do: at most one step for the executable and one listing all the
// failed paths. An empty list means that nothing remains.
QStringList Uninstaller::farewellSteps(const Configuration& configuration, const UninstallPlan& plan,
                                       const UninstallOutcome& outcome)
{
    const QString& name = configuration.appName;
    QStringList steps;
    if (!outcome.appTrashed) {
        switch (plan.appLocation) {
        case UninstallPlan::AppLocation::installed:
            steps << systemText("Drag %1 to the Trash — the app is already selected in the file manager window.").arg(name);
            break;
        case UninstallPlan::AppLocation::buildTree:
            steps << systemText("%1 runs from its build folder. Delete the folder %2 by hand once you no longer need it.")
                         .arg(name, plan.appOwner);
            break;
        case UninstallPlan::AppLocation::systemPackage:
            // Both arguments go in with one arg() call, which fills both places of %2 and does not
            // search the inserted name for further markers.
            steps << systemText("%1 came with the package %2. Remove it with “sudo apt remove %2”.").arg(name, plan.appOwner);
            break;
        case UninstallPlan::AppLocation::readOnlyVolume:
            steps << systemText("%1 runs from a read-only file system. Delete its file %2 by hand where it came from.")
                         .arg(name, plan.appBundle);
            break;
        case UninstallPlan::AppLocation::protectedFolder:
            steps << systemText("%1 lies in a folder you may not change. Delete its file %2 as that folder’s owner (for "
                        "example with sudo).")
                         .arg(name, plan.appBundle);
            break;
        }
    }
    if (!outcome.failedPaths.isEmpty())
        steps << systemText("These could not be removed — delete them by hand:") + u'\n'
                + outcome.failedPaths.join(u'\n');
    return steps;
}

// Words the end by the remaining steps alone. An executable that could not go to the Trash leaves
// a step, so a packaged application ends with "Almost done" even when all its files were removed.
Uninstaller::FarewellTexts Uninstaller::farewell(const Configuration& configuration, const UninstallPlan& plan,
                                                 const UninstallOutcome& outcome)
{
    const QStringList steps = farewellSteps(configuration, plan, outcome);
    if (steps.isEmpty())
        return {systemText("Done — %1 is no longer on this computer").arg(configuration.appName), systemText("Thanks for trusting us!")};
    return {systemText("Almost done"), steps.join(QStringLiteral("\n\n"))};
}

} // namespace kestrin
