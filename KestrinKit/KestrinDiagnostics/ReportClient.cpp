/*
 * Collects messages, hangs and an earlier launch's crash as events, and sends them by way of a
 * queue. A captured event first gets the shared scope, the environment and the release, then
 * passes the beforeSend filter, is pushed to the queue as an envelope, and the transport is told
 * to deliver. Tags and contexts are also mirrored to a snapshot file in the crash folder, from
 * which the next launch rebuilds the scope of a crash. A leftover crash therefore has to be
 * handled before this launch writes its own snapshot.
 */
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"

#include "KestrinKit/KestrinDiagnostics/CrashFile.h"
#include "KestrinKit/KestrinDiagnostics/CrashHandler.h"
#include "KestrinKit/KestrinDiagnostics/Envelope.h"
#include "KestrinKit/KestrinDiagnostics/HangWatchdog.h"
#include "KestrinKit/KestrinDiagnostics/RegularFile.h"
#include "KestrinKit/KestrinDiagnostics/ReportQueue.h"
#include "KestrinKit/KestrinDiagnostics/ReportTransport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace kestrin {

namespace {

QJsonObject tagsJson(const QMap<QString, QString>& tags)
{
    QJsonObject json;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        json[it.key()] = it.value();
    return json;
}

// Empty when there is no snapshot to be had; the crash then goes out with this launch's.
QJsonObject readScopeSnapshot(const QString& path)
{
    // Far more than tags and contexts ever take.
    constexpr qint64 maxBytes = 1024 * 1024;
    const RegularFile file = RegularFile::openForReading(path);
    // A file that did not open has size 0 and passes the size test, but read() then gives nothing.
    // One over the limit is not read at all, since cut JSON would not parse.
    const std::optional<QByteArray> bytes = file.size() <= maxBytes ? file.read(0, maxBytes) : std::nullopt;
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

} // namespace

std::unique_ptr<ReportClient> ReportClient::start(ReportOptions options)
{
    const auto dsn = Dsn::parse(options.dsn);
    if (!dsn)
        return nullptr;
    return std::unique_ptr<ReportClient>(new ReportClient(std::move(options), *dsn));
}

ReportClient::ReportClient(ReportOptions options, const Dsn& dsn)
    : m_options(std::move(options))
    , m_scope(std::make_shared<ReportScope>(m_options.maxBreadcrumbs, m_options.beforeBreadcrumb))
    , m_queue(std::make_unique<ReportQueue>(m_options.queueFolder, m_options.maxQueuedItems))
    , m_transport(std::make_unique<ReportTransport>(dsn, *m_queue, QString::fromLatin1(clientName)))
{
    if (!m_options.crashFolder.isEmpty()) {
        // Must come before writeScopeSnapshot(), which replaces the scope file the old crash still
        // needs, and before the new handler is given the same crash path. The queue and transport
        // it delivers through already exist, as the initializer list made them.
        sendLeftoverCrash();
        if (m_options.captureCrashes && QDir().mkpath(m_options.crashFolder)) {
            writeScopeSnapshot();
            m_crashHandler = CrashHandler::install(QDir(m_options.crashFolder).filePath(QLatin1String(crashFileName)));
        }
    }
    // The callback holds a bare `this`. The watchdog is the last member declared and so the first
    // destroyed, while the scope, queue and transport that onHang() uses are still there.
    if (m_options.hangTimeout)
        m_watchdog = std::make_unique<HangWatchdog>(*m_options.hangTimeout, [this](auto) { onHang(); });
    // Needed even when nothing was captured yet, for envelopes that an earlier launch left in the
    // queue.
    m_transport->deliverSoon();
}

ReportClient::~ReportClient() = default;

void ReportClient::setTag(const QString& key, const QString& value)
{
    m_scope->setTag(key, value);
    // Written again at each change, because a crash record is matched with the scope as the file
    // last held it.
    writeScopeSnapshot();
}

void ReportClient::setContext(const QString& name, const QJsonObject& context)
{
    m_scope->setContext(name, context);
    writeScopeSnapshot();
}

void ReportClient::addBreadcrumb(Breadcrumb crumb)
{
    // Breadcrumbs are not part of the snapshot, so no file is written here.
    m_scope->addBreadcrumb(std::move(crumb));
}

std::optional<QString> ReportClient::captureMessage(const QString& message, const EventScope& scope)
{
    ReportEvent event = ReportEvent::make(scope.level);
    event.message = message;
    event.fingerprint = scope.fingerprint;
    event.tags = scope.tags;
    event.contexts = scope.contexts;
    return captureEvent(std::move(event), scope.attachment);
}

std::optional<QString> ReportClient::captureEvent(ReportEvent event, std::optional<ReportAttachment> attachment)
{
    m_scope->applyTo(event);
    // Set after the scope is applied, so the values from the options win.
    event.environment = m_options.environment;
    event.release = m_options.release;
    return deliver(std::move(event), std::move(attachment));
}

std::optional<QString> ReportClient::deliver(ReportEvent event, std::optional<ReportAttachment> attachment)
{
    if (m_options.beforeSend) {
        // The filter takes the event over and may hand back a changed one, so from here on only
        // what it returned is used, its eventId included.
        auto kept = m_options.beforeSend(std::move(event));
        if (!kept)
            return std::nullopt;
        event = std::move(*kept);
    }
    // Queued before the transport is woken; when the push fails the event is given up and the
    // caller gets no id.
    if (!m_queue->push(Envelope(event, std::move(attachment)).bytes()))
        return std::nullopt;
    m_transport->deliverSoon();
    return event.eventId;
}

bool ReportClient::flush(std::chrono::milliseconds timeout)
{
    // The main thread waits here on purpose; that is no hang.
    if (m_watchdog)
        m_watchdog->setSuspended(true);
    const bool delivered = m_transport->flush(timeout);
    if (m_watchdog)
        m_watchdog->setSuspended(false);
    return delivered;
}

void ReportClient::writeScopeSnapshot() const
{
    // The constructor installs no crash handler under either condition, so there would be no crash
    // for the snapshot to describe.
    if (!m_options.captureCrashes || m_options.crashFolder.isEmpty())
        return;
    const QJsonObject snapshot{
        {QStringLiteral("environment"), m_options.environment},
        {QStringLiteral("release"), m_options.release},
        {QStringLiteral("tags"), tagsJson(m_scope->tags())},
        {QStringLiteral("contexts"), m_scope->contexts()},
    };
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a process
    // that dies midway leaves the former snapshot whole.
    QSaveFile file(QDir(m_options.crashFolder).filePath(QLatin1String(scopeFileName)));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// A crash record belongs to the launch that wrote it: it goes out with that launch's
// scope, not with this one's.
void ReportClient::sendLeftoverCrash()
{
    const QDir folder(m_options.crashFolder);
    const QString crashPath = folder.filePath(QLatin1String(crashFileName));
    const RegularFile crashFile = RegularFile::openForReading(crashPath);
    if (crashFile.error() == RegularFile::Error::missing)
        return;
    // A record over the limit is read only up to it and then trimmed: "ab\ncd" keeps "ab\n" (last
    // line feed at 2, plus 1), and one without any line feed becomes empty (-1 + 1).
    std::optional<QByteArray> record = crashFile.read(0, CrashFile::maxBytes);
    // A cut record ends with a whole line.
    if (record && crashFile.size() > CrashFile::maxBytes)
        record->truncate(record->lastIndexOf('\n') + 1);
    // A FIFO, a device or a link in the record's place goes too: the crash handler writes
    // its new record there.
    if (record || crashFile.error() == RegularFile::Error::notRegular)
        QFile::remove(crashPath);
    // Parsed after the removal, so a record that yields no event is dropped instead of being tried
    // again at each launch.
    auto event = record ? CrashFile::parse(*record) : std::nullopt;
    if (!event)
        return;
    const QJsonObject snapshot = readScopeSnapshot(folder.filePath(QLatin1String(scopeFileName)));
    // Only the environment and the release fall back to this launch's values when the snapshot
    // lacks them; without a snapshot no tags are added and the contexts become empty.
    event->environment = snapshot.value(QStringLiteral("environment")).toString(m_options.environment);
    event->release = snapshot.value(QStringLiteral("release")).toString(m_options.release);
    const QJsonObject tags = snapshot.value(QStringLiteral("tags")).toObject();
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it)
        event->tags.insert(it.key(), it.value().toString());
    event->contexts = snapshot.value(QStringLiteral("contexts")).toObject();
    // Goes straight to deliver(), since captureEvent() would mix in this launch's scope and
    // overwrite the environment and release just restored.
    deliver(std::move(*event));
}

void ReportClient::onHang()
{
    ReportEvent event = ReportEvent::make(ReportLevel::error);
    ReportException exception;
    exception.type = QStringLiteral("App Hanging");
    // hangTimeout can be dereferenced here because the watchdog that calls this is made only when
    // it is set.
    exception.value = QStringLiteral("App hanging for at least %1 ms.").arg(m_options.hangTimeout->count());
    exception.mechanismType = QStringLiteral("AppHang");
    event.exceptions.push_back(std::move(exception));
    captureEvent(std::move(event));
}

} // namespace kestrin
