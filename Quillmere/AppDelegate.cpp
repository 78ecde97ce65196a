#include "Quillmere/AppDelegate.h"

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinChangelog/WhatsNew.h"
#include "KestrinKit/KestrinChangelog/WhatsNewTracker.h"
#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/ReportsConsent.h"
#include "KestrinKit/KestrinDiagnostics/ReportsTestCommands.h"
#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/Uninstaller.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "KestrinKit/KestrinUpdates/Updates.h"
#include "Quillmere/ActionRouter.h"
#include "Quillmere/ErrorReports.h"
#include "Quillmere/StatusItemController.h"
#include "Quillmere/TerminationSignal.h"
#include "Quillmere/TrayIconShown.h"
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/System/BrackwenUninstall.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"
#include "Tarnwick/TextCapture/TextCaptureController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <csignal>

namespace quillmere {

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

const QString newsWaitForTheTour = QStringLiteral("What's New waits until the welcome tour is finished");

QString orQuestionMark(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("?") : value;
}

} // namespace

AppDelegate::AppDelegate() : m_reporter(std::make_unique<kestrin::ErrorReporter>()) { }

AppDelegate::~AppDelegate() = default;

QString AppDelegate::version()
{
    const kestrin::AppInfo& info = kestrin::AppInfo::main();
    return orQuestionMark(info.shortVersion) + QStringLiteral(" (") + orQuestionMark(info.buildNumber)
        + QLatin1Char(')');
}

bool AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    m_services = std::make_unique<LiveServices>();
    Dependencies dependencies = m_services->dependencies();
    SettingsStore& settings = dependencies.settings;

    m_reporter->configure(kestrin::AppInfo::main().reportDSN);
    dependencies.reportsConfigured = [reporter = m_reporter.get()] { return reporter->isConfigured(); };
    ErrorReports::configure(*m_reporter, settings, dependencies.permissions);
    if (kestrin::ReportsTestCommands::run(arguments, *m_reporter)) {
        m_services.reset();
        return false;
    }

    m_consent = std::make_unique<kestrin::ReportsConsent>(
        *m_reporter, kestrin::ReportsConsent::WindowHooks{[] { [[maybe_unused]] auto task = kestrin::AppWindows::activate(); },
                                                          &kestrin::AppWindows::returnToMenuBarIfIdle});
    m_consent->follow(&settings, &SettingsStore::generalChanged,
                      [store = QPointer<SettingsStore>(&settings)] { return store && store->general().sendErrorReports; });
    CaptureLibrary::removeTemporaryFiles(CaptureLibrary::defaultTemporaryRoot());
    quitGracefullyOnTerminate();

    m_router = std::make_unique<ActionRouter>(dependencies, [] { QCoreApplication::quit(); });
    m_dependencies.emplace(dependencies);
    kestrin::WhatsNew& whatsNew = m_router->whatsNew();
    whatsNew.setPresent([](QWidget* window) { kestrin::AppWindows::show(window); });
    whatsNew.rememberIfFresh(newsTracker());
    m_statusItem = std::make_unique<StatusItemController>(*m_router, dependencies.permissions, settings,
                                                          dependencies.hotkeys);
    Hotkeys::registerHandler(dependencies.hotkeys, [router = m_router.get()](const AppAction& action) {
        router->perform(action);
    });
    m_router->startHistoryCleanUp();
    // The text reader process reads the recogniser's sample a few seconds from now, and leaves
    // a quiet minute later: nothing of it stays in this process.
    m_router->textCapture().warmUp();
    // The selection overlay is readied once the launch has settled (the tray icon embedded):
    // the first capture hot key then shows it as quickly as later ones.
    QTimer::singleShot(1s, m_router.get(), [router = m_router.get()] {
        router->prepareCapture();
        router->prepareRecording();
    });
    // Recordings that an earlier run left in "Recordings in progress" come into the history;
    // their movies are read and copied on the thread pool, and the library logs the outcome.
    [[maybe_unused]] auto recovering = dependencies.library.recoverUnfinishedRecordings();
    // "Annotate Last Capture" and "Pin Last Capture" reach the newest capture of an earlier run.
    [[maybe_unused]] auto restoring = dependencies.library.restoreLastItem();

    AppLog{}.info(QStringLiteral("Launched ") + version() + QStringLiteral(". Screen capture granted: ")
                  + (dependencies.permissions.isScreenCaptureGranted() ? QStringLiteral("true") : QStringLiteral("false")));

    askForConsentOrShowNews(dependencies);
    startUpdateChecks();
    configureUninstaller();
    return true;
}

void AppDelegate::quitGracefullyOnTerminate()
{
    m_terminateSignal = TerminationSignal::install();
    if (!m_terminateSignal) {
        AppLog{}.warn(QStringLiteral("SIGTERM and SIGINT cannot be caught: they end the process without the quit step"));
        return;
    }
    connect(m_terminateSignal.get(), &TerminationSignal::received, this, [](int signal) {
        AppLog{}.info(QStringLiteral("Quitting on ") + QString::fromLatin1(signal == SIGINT ? "SIGINT" : "SIGTERM"));
        QCoreApplication::quit();
    });
}

void AppDelegate::askForConsentOrShowNews(const Dependencies& dependencies)
{
    if (m_router->isOnboardingNeeded()) {
        // The tray icon first: building and painting the tour would hold up its embedding.
        TrayIconShown::then(m_statusItem->trayIcon(), 1s, m_router.get(),
                            [router = m_router.get()] { router->perform(AppAction::showOnboarding()); });
        AppLog{}.info(newsWaitForTheTour);
        return;
    }
    SettingsStore& settings = dependencies.settings;
    const GeneralSettings& general = settings.general();
    const bool asks = m_consent->askOnceIfNeeded(
        general.onboardingFinished, general.errorReportsAsked, 2s, [store = QPointer<SettingsStore>(&settings)](bool answer) {
            if (!store)
                return;
            store->changeGeneral([](GeneralSettings& g) { g.errorReportsAsked = true; });
            store->changeGeneral([answer](GeneralSettings& g) { g.sendErrorReports = answer; });
        });
    if (asks)
        return;
    // The welcome tour comes first, also while it is not finished; the news wait for a later launch.
    if (!general.onboardingFinished) {
        AppLog{}.info(newsWaitForTheTour);
        return;
    }
    QTimer::singleShot(1s, m_router.get(), [this] {
        m_router->whatsNew().showIfUpdated(ActionRouter::bundledChangelog(), newsTracker());
    });
}

kestrin::WhatsNewTracker AppDelegate::newsTracker() const
{
    return kestrin::WhatsNewTracker{&m_dependencies->defaults, kestrin::WhatsNewTracker::standardKey};
}

// An update found while a recording runs waits until the recording is handed on.
void AppDelegate::startUpdateChecks()
{
    kestrin::Updates& updates = m_router->updates();
    updates.setIsBusy([router = QPointer<ActionRouter>(m_router.get())] { return router && router->isRecordingActive(); });
    updates.start();
}

// Every open editor is saved here, before the uninstaller removes anything; a recording in
// progress makes it wait.
void AppDelegate::configureUninstaller()
{
    BrackwenUninstall::Sources sources = uninstallSources(*m_router);
    sources.reporter = m_reporter.get();
    sources.defaults = &m_dependencies->defaults;
    BrackwenUninstall::configure(std::move(sources));
    m_statusItem->setUninstall({kestrin::Uninstaller::menuTitle(), [] { kestrin::Uninstaller::start(); }});
}

BrackwenUninstall::Sources AppDelegate::uninstallSources(ActionRouter& router)
{
    BrackwenUninstall::Sources sources;
    sources.saveEditors = [router = QPointer<ActionRouter>(&router)] {
        if (router)
            router->saveEditors();
    };
    // The same question as the update checks ask: the recorder alone does not know of the
    // set-up, the countdown or the storing.
    sources.isRecording = [router = QPointer<ActionRouter>(&router)] { return router && router->isRecordingActive(); };
    return sources;
}

void AppDelegate::applicationWillTerminate()
{
    if (m_router)
        m_router->saveEditors();
    m_reporter->flush(3s);
    if (m_dependencies)
        m_dependencies->defaults.flush();
    // Work still running on the pool (a capture being encoded or stored) ends while the
    // services it uses are still there.
    QThreadPool::globalInstance()->waitForDone();
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (!m_router)
        return;
    m_router->perform(AppAction::pin(PinCommand::unlockAll()));
    m_router->perform(AppAction::openSettings());
}

void AppDelegate::open(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            if (m_router)
                m_router->perform(AppAction::editor(EditorCommand::openFile(url)));
        } else {
            AppLog{}.info(QStringLiteral("Unknown ") + url.scheme() + QStringLiteral(" link ignored"));
        }
    }
}

} // namespace quillmere
