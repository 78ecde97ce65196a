/*
 * Collects error messages and log lines and passes them to a ReportClient while reporting is on.
 * setEnabled() leads to turnOn(), which starts the client and publishes its scope, or to
 * turnOff(). A message goes through report(), where the gate and a count per kind decide, then on
 * the main thread through send(), which adds app state, contexts and the log's tail; log lines go
 * through breadcrumb() straight to the scope. closeClient() moves itself to the main thread, while
 * the scope, the address, the counts and the uninstall flag each have a lock for use from other
 * threads.
 */
#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"

#include "KestrinKit/KestrinDiagnostics/Dsn.h"
#include "KestrinKit/KestrinDiagnostics/ModalLoopWatch.h"
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"
#include "KestrinKit/KestrinDiagnostics/ReportScope.h"
#include "KestrinKit/KestrinDiagnostics/ReportScrubber.h"
#include "KestrinKit/KestrinDiagnostics/SystemInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace kestrin {

namespace {

QJsonObject json(const ErrorReporter::Details& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object[it.key()] = it.value();
    return object;
}

// The added slash keeps /a/build2 from counting as inside /a/build.
bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

ReportLevel levelOfWord(const QString& word)
{
    if (word == u"ERROR")
        return ReportLevel::error;
    if (word == u"WARN")
        return ReportLevel::warning;
    return ReportLevel::info;
}

} // namespace

ErrorReporter::ErrorReporter(AppInfo app)
    : m_app(std::move(app))
{
    m_previousBreadcrumbSink = Log::setBreadcrumbSink(
        [this](const QString& level, const QString& message) { breadcrumb(level, message); });
    m_previousReportSink = Log::setReportSink([this](const QString& message, const QString& group, Policy policy) {
        report(message, Level::error, group, {}, policy);
    });
}

// The sinks hold this, so the earlier ones are put back first: log calls must stop reaching this
// object before the scope and the client are taken down.
ErrorReporter::~ErrorReporter()
{
    Log::setReportSink(std::move(m_previousReportSink));
    Log::setBreadcrumbSink(std::move(m_previousBreadcrumbSink));
    {
        const std::lock_guard lock(m_scopeLock);
        m_scope.reset();
    }
    m_client.reset();
}

// Just stores the address: a running client is not restarted, and setEnabled() reads it at its
// next call.
void ErrorReporter::configure(const QString& dsn)
{
    const std::lock_guard lock(m_dsnLock);
    m_dsn = dsn;
}

std::optional<QString> ErrorReporter::storedDsn() const
{
    const std::lock_guard lock(m_dsnLock);
    return m_dsn;
}

bool ErrorReporter::isConfigured() const
{
    const auto dsn = storedDsn();
    return dsn && !dsn->isEmpty();
}

bool ErrorReporter::isEnabled() const
{
    return m_gate.current() == Gate::Switch::on;
}

QString ErrorReporter::environment() const
{
    return environment(m_app, QCoreApplication::applicationFilePath());
}

QString ErrorReporter::environment(const AppInfo& app, const QString& executablePath)
{
    const bool development = app.bundleIdentifier.endsWith(QLatin1String(".dev")) || isDevPath(executablePath, app.buildDir);
    return development ? QStringLiteral("development") : QStringLiteral("production");
}

bool ErrorReporter::isDevPath(const QString& executablePath, const QString& buildDir)
{
    if (executablePath.isEmpty() || buildDir.isEmpty())
        return false;
    if (isInside(QDir::cleanPath(executablePath), QDir::cleanPath(buildDir)))
        return true;
    // The same tree reached through a symbolic link.
    const QString realPath = QFileInfo(executablePath).canonicalFilePath();
    const QString realBuild = QFileInfo(buildDir).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; without the checks two missing
    // paths would compare equal and count as a development build.
    return !realPath.isEmpty() && !realBuild.isEmpty() && isInside(realPath, realBuild);
}

bool ErrorReporter::isClosedForUninstall() const
{
    const std::lock_guard lock(m_uninstallLock);
    return m_closedForUninstall;
}

bool ErrorReporter::isMainThread() const
{
    return QThread::currentThread() == m_mainThread.thread();
}

void ErrorReporter::setEnabled(bool on)
{
    if (isClosedForUninstall())
        return;
    const std::optional<QString> dsn = storedDsn();
    if (on && dsn && !dsn->isEmpty()) {
        if (Dsn::parse(*dsn)) {
            turnOn(*dsn);
            return;
        }
        Log::warnOnce(QStringLiteral("Адрес сервиса отчётов об ошибках не читается — отчёты не отправляются"));
    } else if (on) {
        Log::warnOnce(QStringLiteral("В приложении нет адреса сервиса отчётов об ошибках — отчёты не отправляются"));
    }
    // Also reached with on set, when the address is missing or unreadable: after the warning,
    // reporting is switched off.
    turnOff();
}

void ErrorReporter::turnOn(const QString& dsn)
{
    const auto ticket = m_gate.beginTurningOn();
    if (!ticket)
        return;
    ModalLoopWatch::start();
    std::unique_ptr<ReportClient> client = ReportClient::start(clientOptions(dsn));
    if (!client) {
        m_gate.turnOff();
        return;
    }
    // Context and tags are set before the scope is published and held reports are sent, so the
    // first event already has them.
    client->setContext(QStringLiteral("mac"), json(SystemInfo::collect()));
    client->setTag(QStringLiteral("chip"), SystemInfo::chip());
    client->setTag(QStringLiteral("ram_gb"), SystemInfo::ramGB());
    const auto held = m_gate.finishTurningOn(*ticket);
    if (!held)
        return; // overtaken: the client closes here
    {
        const std::lock_guard lock(m_scopeLock);
        m_scope = client->scope();
    }
    m_client = std::move(client);
    Log::info(QStringLiteral("Отчёты об ошибках включены"));
    // These were turned away before the count in report(), so they go through it again and are
    // counted now, with maxPerKind as the limit.
    for (const Pending& pending : *held)
        report(pending.message, pending.level, pending.group, pending.extra, Policy::always);
}

void ErrorReporter::turnOff()
{
    // The gate returns the state it left. If turning on was still under way, m_client is not set
    // yet and turnOn() drops its own client.
    if (m_gate.turnOff() != Gate::Switch::on)
        return;
    closeClient();
    Log::info(QStringLiteral("Отчёты об ошибках выключены"));
}

// Sets the flag before closing the gate, so a later setEnabled() cannot open it again. Unlike
// turnOff() it writes no log line.
void ErrorReporter::shutDownForUninstall()
{
    {
        const std::lock_guard lock(m_uninstallLock);
        m_closedForUninstall = true;
    }
    if (m_gate.turnOff() == Gate::Switch::on)
        closeClient();
}

void ErrorReporter::closeClient()
{
    // The client's timer and threads belong to the main thread.
    if (!isMainThread()) {
        // Runs this method again on the main thread; with m_mainThread as context, Qt drops the
        // call if that object is gone by then.
        QMetaObject::invokeMethod(&m_mainThread, [this] { closeClient(); }, Qt::QueuedConnection);
        return;
    }
    {
        const std::lock_guard lock(m_scopeLock);
        m_scope.reset();
    }
    m_client.reset();
}

bool ErrorReporter::flush(std::chrono::milliseconds timeout)
{
    if (m_gate.current() != Gate::Switch::on || !m_client)
        return false;
    return m_client->flush(timeout);
}

QString ErrorReporter::reporterBundleName() const
{
    return reporterBundleName(m_app);
}

QString ErrorReporter::reporterBundleName(const AppInfo& app)
{
    QString name = app.bundleName.isEmpty() ? QStringLiteral("Unknown") : app.bundleName;
    return name.replace(QLatin1Char('/'), QLatin1Char('-'));
}

// Lists paths without checking that they exist; a folder whose name cannot be formed is left out.
QStringList ErrorReporter::cacheFolders(const QString& caches, const QString& appName) const
{
    QStringList folders;
    if (const auto folder = crashDataFolder(caches, appName))
        folders << *folder;
    if (const auto folder = endpointFolder(caches))
        folders << *folder;
    return folders;
}

std::optional<QString> ErrorReporter::crashDataFolder(const QString& caches, const QString& appName)
{
    const QString name = QString(appName).replace(QLatin1Char('/'), QLatin1Char('-'));
    // Unknown is what reporterBundleName() gives an app without a name. The names . and .. would
    // lead to the shared folder itself or its parent instead of one app's own folder.
    if (name.isEmpty() || name == u"Unknown" || name == u"." || name == u"..")
        return std::nullopt;
    return QDir(caches).filePath(QLatin1String(crashDataFolderName) + QLatin1Char('/') + name);
}

std::optional<QString> ErrorReporter::endpointFolder(const QString& caches) const
{
    const auto hash = dsnHash(storedDsn());
    if (!hash)
        return std::nullopt;
    return QDir(caches).filePath(QLatin1String(dataFolderName) + QLatin1Char('/') + *hash);
}

// The folder name of an endpoint: 40 hex digits of SHA-1 over the encoded address. Changing what
// is hashed gives the same endpoint another folder, away from what the old one holds.
std::optional<QString> ErrorReporter::dsnHash(const std::optional<QString>& dsn)
{
    if (!dsn)
        return std::nullopt;
    const QString text = dsn->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

ReportOptions ErrorReporter::clientOptions(const QString& dsn) const
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    ReportOptions options;
    options.dsn = dsn;
    options.environment = environment();
    options.release = m_app.bundleIdentifier + QLatin1Char('@') + m_app.shortVersion + QLatin1Char('+') + m_app.buildNumber;
    options.maxBreadcrumbs = maxBreadcrumbs;
    options.maxQueuedItems = maxQueuedItems;
    options.hangTimeout = hangTimeout;
    options.queueFolder = endpointFolder(caches).value_or(QString());
    options.crashFolder = crashDataFolder(caches, reporterBundleName()).value_or(QString());
    options.captureCrashes = !options.crashFolder.isEmpty();
    // The modal state is read when the hook runs, not now. Neither hook holds this, so they do not
    // depend on the reporter's lifetime.
    options.beforeSend = [](ReportEvent event) { return filterEvent(std::move(event), ModalLoopWatch::isInModalLoop()); };
    options.beforeBreadcrumb = [](Breadcrumb crumb) { return ReportScrubber::scrub(std::move(crumb)); };
    return options;
}

QString ErrorReporter::foldedMessage(const QString& message)
{
    static const QRegularExpression number(QStringLiteral("\\d+([.,]\\d+)?"));
    // "Took 3.5 s, 12 files" becomes "Took # s, # files", so messages that differ just in numbers
    // share a kind. The cut comes after folding, so the length of a number does not shift it.
    return QString(message).replace(number, QStringLiteral("#")).left(kindMessageLength);
}

QString ErrorReporter::kind(const QString& group, const QString& message)
{
    return group + QLatin1Char('|') + foldedMessage(message);
}

void ErrorReporter::report(const QString& message, Level level, const QString& group, const Details& extra,
                           Policy policy)
{
    if (policy == Policy::never)
        return;
    Pending pending{message, level, group, extra};
    if (!m_gate.admit(pending))
        return;
    const QString reportKind = kind(group, message);
    const int limit = policy == Policy::oncePerLaunch ? 1 : maxPerKind;
    {
        const std::lock_guard lock(m_countLock);
        // A new kind starts at 0. With a limit of 1 the first call finds 0, counts and sends; the
        // second finds 1 and returns. The lock ends before send(), whose callbacks may log and so
        // come back into report().
        int& sent = m_sentPerKind[reportKind];
        if (sent >= limit)
            return;
        ++sent;
    }
    if (isMainThread())
        send(pending);
    else
        QMetaObject::invokeMethod(&m_mainThread, [this, pending] { send(pending); }, Qt::QueuedConnection);
}

void ErrorReporter::send(const Pending& pending)
{
    if (!m_client)
        return; // switched off since it was counted
    const Details appState = m_appState ? m_appState() : Details();
    const QMap<QString, Details> extraContexts = m_extraContexts ? m_extraContexts() : QMap<QString, Details>();
    // Brings the file up to date first, so the tail includes the latest lines.
    Log::flush();
    const std::optional<QString> tail = Log::tail(Log::fileURL(m_app), tailLines, Log::tailWindow);

    EventScope scope;
    scope.level = pending.level == Level::error ? ReportLevel::error : ReportLevel::warning;
    // Built from the redacted message: no folder name may leave the machine, not even here.
    scope.fingerprint = QStringList{pending.group, foldedMessage(Log::redactingUserPaths(pending.message))};
    scope.tags.insert(QStringLiteral("where"), pending.group);
    if (!appState.isEmpty()) {
        if (appState.contains(QStringLiteral("activeEngine")))
            scope.tags.insert(QStringLiteral("engine"), appState.value(QStringLiteral("activeEngine")));
        scope.contexts.insert(QStringLiteral("app"), json(appState));
    }
    if (!pending.extra.isEmpty())
        scope.contexts.insert(QStringLiteral("details"), json(pending.extra));
    // Inserted last, so an extra context named app or details replaces the one set above.
    for (auto it = extraContexts.cbegin(); it != extraContexts.cend(); ++it)
        scope.contexts.insert(it.key(), json(it.value()));
    if (tail) {
        scope.attachment = ReportAttachment{Log::appName(m_app).toLower() + QStringLiteral(".log"),
                                            QStringLiteral("text/plain"), tail->toUtf8()};
    }
    // Redacted before the cut, since a path cut in half might no longer be recognised.
    const QString text = ReportScrubber::cut(Log::redactingUserPaths(pending.message), ReportScrubber::messageLimit);
    m_client->captureMessage(text, scope);
}

void ErrorReporter::breadcrumb(const QString& levelWord, const QString& message)
{
    if (m_gate.current() != Gate::Switch::on)
        return;
    std::shared_ptr<ReportScope> scope;
    {
        const std::lock_guard lock(m_scopeLock);
        // The copy keeps the scope alive while the crumb is added outside the lock, even if
        // closeClient() clears the member meanwhile.
        scope = m_scope;
    }
    if (scope)
        scope->addBreadcrumb(Breadcrumb{QDateTime::currentDateTimeUtc(), levelOfWord(levelWord), QStringLiteral("log"), message});
}

std::optional<ReportEvent> ErrorReporter::filterEvent(ReportEvent event, bool inModalLoop)
{
    // The hang check comes first: an event it matches is dropped as a whole, the rest are
    // scrubbed.
    if (ReportScrubber::isModalWaitHang(event, inModalLoop)) {
        Log::info(QStringLiteral("Отчёт о «зависании» не отправлен: открыто модальное окно, оно ждёт нажатия"));
        return std::nullopt;
    }
    return ReportScrubber::scrub(std::move(event));
}

} // namespace kestrin
