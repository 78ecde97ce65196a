#pragma once

#include "Quillmere/Dependencies.h"
#include "Tarnwick/Platform/System/BrackwenUninstall.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace kestrin {
struct WhatsNewTracker;
class ErrorReporter;
class ReportsConsent;
} // namespace kestrin

namespace quillmere {

class ActionRouter;
class StatusItemController;
class TerminationSignal;

// Starts the application in a fixed order (services, error reports, clean-up of shared
// copies, the termination signals, the router, the tray icon, the hot keys, background
// work, the launch line), and handles quit, a second start and files opened with it.
// Lives as long as the process. Main thread.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    AppDelegate();
    ~AppDelegate() override;

    // The launch; false when a trial switch of the error reports ended it early (nothing
    // else is started then, and the trial quits the application itself).
    bool applicationDidFinishLaunching(const QStringList& arguments);
    // The quit step, once the event loop has ended (Quit, SIGTERM, SIGINT).
    void applicationWillTerminate();
    // The user started Brackwen again without files: the way back when the tray icon is
    // hidden.
    void applicationShouldHandleReopen();
    // Files open in the editor; other links are logged and dropped.
    void open(const QList<QUrl>& urls);

    // "0.1.0 (1)"; "?" for a part that is missing.
    static QString version();

    ActionRouter* router() const { return m_router.get(); }
    // What the uninstaller asks of the application: to save the open editors, and whether a
    // recording is active (set-up, countdown and storing too). Both hold the router weakly.
    static tarnwick::BrackwenUninstall::Sources uninstallSources(ActionRouter& router);
    StatusItemController* statusItem() const { return m_statusItem.get(); }

private:
    void quitGracefullyOnTerminate();
    void askForConsentOrShowNews(const Dependencies& dependencies);
    // Where the version whose news were seen is kept.
    kestrin::WhatsNewTracker newsTracker() const;
    void startUpdateChecks();
    void configureUninstaller();

    std::unique_ptr<kestrin::ErrorReporter> m_reporter;
    std::unique_ptr<LiveServices> m_services;
    std::optional<Dependencies> m_dependencies;
    std::unique_ptr<kestrin::ReportsConsent> m_consent;
    std::unique_ptr<ActionRouter> m_router;
    std::unique_ptr<StatusItemController> m_statusItem;
    std::unique_ptr<TerminationSignal> m_terminateSignal;
};

} // namespace quillmere
