#pragma once

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"
#include "KestrinKit/KestrinDiagnostics/ReportGate.h"
#include "KestrinKit/KestrinDiagnostics/ReportPolicy.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrin {

class ReportClient;
class ReportScope;
struct ReportOptions;

// How the application sends error reports: it keeps the report endpoint, switches the
// report client on and off as the user's consent says, holds reports at the consent gate
// until the user has decided, limits how many of each kind leave per launch, and composes
// each report on the main thread. While it lives it is the log's report and breadcrumb
// sink. Made and destroyed on the main thread; report() and breadcrumb() may be called
// from any thread.
class ErrorReporter {
public:
    using Policy = ReportPolicy;
    enum class Level { warning, error };
    using Details = QMap<QString, QString>;

    // A report held at the gate while consent is undecided.
    struct Pending {
        QString message;
        Level level = Level::error;
        QString group;
        Details extra;

        bool operator==(const Pending&) const = default;
    };
    using Gate = ReportGate<Pending>;

    using AppStateProvider = std::function<Details()>;
    using ContextsProvider = std::function<QMap<QString, Details>()>;

    static constexpr int maxPerKind = 3;
    static constexpr std::size_t gateCapacity = 20;
    static constexpr int kindMessageLength = 120;
    static constexpr int tailLines = 300;
    static constexpr int maxBreadcrumbs = 150;
    static constexpr int maxQueuedItems = 100;
    static constexpr std::chrono::milliseconds hangTimeout{5000};
    // Parent folders of the client's data under the user's cache folder.
    static constexpr auto crashDataFolderName = "kestrin-crashes";
    static constexpr auto dataFolderName = "kestrin-reports";

    explicit ErrorReporter(AppInfo app = AppInfo::main());
    ~ErrorReporter();
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // Stores the endpoint; starts nothing.
    void configure(const QString& dsn);
    bool isConfigured() const;
    bool isEnabled() const;
    Gate::Switch gateSwitch() const { return m_gate.current(); }

    // "development" for a ".dev" bundle identifier or a program run from its build tree.
    QString environment() const;
    static QString environment(const AppInfo& app, const QString& executablePath);
    static bool isDevPath(const QString& executablePath, const QString& buildDir);

    // The consent switch. Main thread.
    void setEnabled(bool on);
    // Delivers what the client has queued, waiting at most `timeout`. True only when
    // reporting is on and everything reached the endpoint. Main thread.
    bool flush(std::chrono::milliseconds timeout);
    // Reporting stays off for the rest of the process.
    void shutDownForUninstall();

    // The bundle name with "/" as "-", or "Unknown".
    QString reporterBundleName() const;
    static QString reporterBundleName(const AppInfo& app);
    // The client's folders of this application under `caches`: none, one or two.
    QStringList cacheFolders(const QString& caches, const QString& appName) const;
    // The 40 hex digits of the SHA-1 of the endpoint's URL text; nothing without one.
    static std::optional<QString> dsnHash(const std::optional<QString>& dsn);

    // Each is called once per report, on the main thread.
    void setAppState(AppStateProvider provider) { m_appState = std::move(provider); }
    void setExtraContexts(ContextsProvider provider) { m_extraContexts = std::move(provider); }

    // Decides on the caller's thread; sends on the main thread (at once when called there).
    void report(const QString& message, Level level, const QString& group, const Details& extra, Policy policy);
    // One log line, kept as a breadcrumb while reporting is on.
    void breadcrumb(const QString& levelWord, const QString& message);

    // What counts as the same report: the group, "|" and the folded message.
    static QString kind(const QString& group, const QString& message);
    // Numbers (with an optional decimal part) folded to "#", then cut to 120 characters.
    static QString foldedMessage(const QString& message);

    // The client's event filter: hangs during a modal wait are dropped, the rest scrubbed.
    static std::optional<ReportEvent> filterEvent(ReportEvent event, bool inModalLoop);

private:
    bool isMainThread() const;
    std::optional<QString> storedDsn() const;
    bool isClosedForUninstall() const;
    void turnOn(const QString& dsn);
    void turnOff();
    void closeClient();
    static std::optional<QString> crashDataFolder(const QString& caches, const QString& appName);
    std::optional<QString> endpointFolder(const QString& caches) const;
    ReportOptions clientOptions(const QString& dsn) const;
    void send(const Pending& pending);

    const AppInfo m_app;
    QObject m_mainThread; // receives work scheduled on the main thread

    mutable std::mutex m_dsnLock;
    std::optional<QString> m_dsn;
    mutable std::mutex m_uninstallLock;
    bool m_closedForUninstall = false;
    Gate m_gate{gateCapacity};
    std::mutex m_countLock;
    QHash<QString, int> m_sentPerKind;

    AppStateProvider m_appState;
    ContextsProvider m_extraContexts;
    std::unique_ptr<ReportClient> m_client; // main thread only
    mutable std::mutex m_scopeLock;
    std::shared_ptr<ReportScope> m_scope; // the client's trail, fed from any thread

    Log::BreadcrumbSink m_previousBreadcrumbSink;
    Log::ReportSink m_previousReportSink;
};

} // namespace kestrin
