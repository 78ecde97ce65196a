#pragma once

#include "KestrinKit/KestrinDiagnostics/Dsn.h"
#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"
#include "KestrinKit/KestrinDiagnostics/ReportScope.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrin {

class CrashHandler;
class HangWatchdog;
class ReportQueue;
class ReportTransport;

struct ReportOptions {
    QString dsn;
    QString environment;
    QString release;
    int maxBreadcrumbs = 150;
    int maxQueuedItems = 100;
    // Main loop silent this long: an "AppHang" event. Nothing: no watchdog.
    std::optional<std::chrono::milliseconds> hangTimeout = std::chrono::milliseconds(5000);
    bool captureCrashes = true;
    // Unsent envelopes of this endpoint.
    QString queueFolder;
    // The crash file of the running process and the scope it was written under.
    QString crashFolder;
    // Runs before any event is queued; nothing drops the event.
    std::function<std::optional<ReportEvent>(ReportEvent)> beforeSend;
    // Runs before any breadcrumb is kept.
    std::function<Breadcrumb(Breadcrumb)> beforeBreadcrumb;
};

// A small crash and error report client speaking the envelope protocol of the report
// server. Living means started: it sends what an earlier launch left (queued envelopes,
// a crash record), catches crashes and hangs, and queues every captured event on disk
// before sending it. Made and destroyed on the main thread; the rest may be called from
// any thread.
class ReportClient {
public:
    static constexpr auto clientName = "kestrin.native/1.0";
    static constexpr auto crashFileName = "pending.crash";
    static constexpr auto scopeFileName = "scope.json";

    // Nothing when the endpoint cannot be read.
    static std::unique_ptr<ReportClient> start(ReportOptions options);
    ~ReportClient();
    ReportClient(const ReportClient&) = delete;
    ReportClient& operator=(const ReportClient&) = delete;

    void setTag(const QString& key, const QString& value);
    void setContext(const QString& name, const QJsonObject& context);
    void addBreadcrumb(Breadcrumb crumb);
    // The trail lives as long as anyone holds it, so it may be fed from any thread while
    // the client itself goes away on the main thread.
    std::shared_ptr<ReportScope> scope() const { return m_scope; }

    // The event's id, or nothing when the filter dropped it or it could not be queued.
    std::optional<QString> captureMessage(const QString& message, const EventScope& scope);

    // Sends what is queued and waits, at most `timeout`. True when all of it was delivered.
    bool flush(std::chrono::milliseconds timeout);

private:
    ReportClient(ReportOptions options, const Dsn& dsn);
    // With the global scope, the environment and the release joined in.
    std::optional<QString> captureEvent(ReportEvent event, std::optional<ReportAttachment> attachment = std::nullopt);
    void sendLeftoverCrash();
    void writeScopeSnapshot() const;
    std::optional<QString> deliver(ReportEvent event, std::optional<ReportAttachment> attachment = std::nullopt);
    void onHang();

    const ReportOptions m_options;
    std::shared_ptr<ReportScope> m_scope;
    std::unique_ptr<ReportQueue> m_queue;
    std::unique_ptr<ReportTransport> m_transport;
    std::unique_ptr<CrashHandler> m_crashHandler;
    std::unique_ptr<HangWatchdog> m_watchdog;
};

} // namespace kestrin
