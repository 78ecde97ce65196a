#include "KestrinKit/KestrinDiagnostics/Log.h"

#include "KestrinKit/KestrinDiagnostics/LogWriter.h"
#include "KestrinKit/KestrinDiagnostics/RegularFile.h"
#include "KestrinKit/KestrinDiagnostics/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace kestrin {

namespace {

SystemLog::Type systemLogType(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return SystemLog::Type::info;
    case LogLevel::warn:
        return SystemLog::Type::warning;
    case LogLevel::error:
        return SystemLog::Type::error;
    }
    return SystemLog::Type::error;
}

// Process-wide state of the log, made on first use and kept until the process ends (never
// destroyed, so that logging from anywhere during shutdown stays safe).
struct LogState {
    // The file follows $XDG_STATE_HOME at every line; in a running application it never
    // changes, and each test's fresh home gets its own log file.
    LogWriter writer{[] { return Log::fileURL(); }, {},
                     [](LogLevel level, const QString& message) {
                         SystemLog::send(Log::subsystem(), QStringLiteral("app"), systemLogType(level), message);
                     }};

    std::mutex sinksMutex;
    std::shared_ptr<const Log::BreadcrumbSink> breadcrumbSink;
    std::shared_ptr<const Log::ReportSink> reportSink;

    std::mutex saidMutex;
    QSet<QString> said;

    std::mutex homeMutex;
    QString homeForFolders;
    QStringList homeFolders;
};

// Long enough for any healthy disk; a hung one loses the last lines instead of hanging the exit.
constexpr std::chrono::seconds kExitFlushLimit{5};

LogState& state()
{
    static LogState* const instance = [] {
        auto* made = new LogState;
        // Lines still on their way when the process ends would otherwise be lost: the worker
        // is never joined. The application object goes first in a normal quit; exit() without
        // it (or lines logged after it) still reaches the second hook.
        qAddPostRoutine([] { state().writer.flush(kExitFlushLimit); });
        std::atexit([] { state().writer.flush(kExitFlushLimit); });
        return made;
    }();
    return *instance;
}

template <typename Sink>
std::shared_ptr<const Sink> currentSink(const std::shared_ptr<const Sink>& slot)
{
    std::lock_guard lock(state().sinksMutex);
    return slot;
}

template <typename Sink>
Sink replaceSink(std::shared_ptr<const Sink>& slot, Sink sink)
{
    auto replacement = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(state().sinksMutex);
    std::swap(slot, replacement);
    return replacement ? *replacement : Sink();
}

void write(LogLevel level, const QString& message)
{
    LogState& log = state();
    if (const auto sink = currentSink(log.breadcrumbSink))
        (*sink)(levelText(level), message);
    log.writer.write(level, message);
}

QString userDatabaseHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

QStringList makeHomeFolders(const QString& home)
{
    static const QString databaseHome = userDatabaseHome();
    QStringList folders;
    for (const QString& candidate : {home, databaseHome}) {
        for (QString folder : {candidate, QFileInfo(candidate).canonicalFilePath()}) {
            while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
                folder.chop(1);
            // "/" as a home (system accounts) would swallow every path.
            if (folder.startsWith(QLatin1Char('/')) && folder.size() > 1 && !folders.contains(folder))
                folders.append(folder);
        }
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return folders;
}

// The characters a user's folder name is made of. In running text a name ends at anything
// else (white space, "/", quotes, commas, colons, brackets), and dots that end a sentence
// are not part of it: "'/home/bob'," and "saved in /home/bob." both name /home/bob.
const QLatin1String kNameCharacters("\\p{L}\\p{M}\\p{N}_.@$+\\-");

// Matches, without taking anything, where a name may end.
QString nameEnd()
{
    return QStringLiteral("(?=\\.*(?:[^%1]|$))").arg(kNameCharacters);
}

// A user's folder name under /home or /Users: it does not begin with a dot.
QString userName()
{
    return QStringLiteral("(?!\\.)[%1]+?%2").arg(kNameCharacters, nameEnd());
}

bool endsFolderName(const QString& text, qsizetype at)
{
    static const QRegularExpression end(nameEnd());
    return end.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

// Every occurrence of the folder that is not the start of a longer name ("/home/bob" in
// "/home/bobby" is another user's folder), with the text around it kept.
QString replacingFolder(const QString& text, const QString& folder)
{
    QString result;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(folder); at >= 0; at = text.indexOf(folder, at + 1)) {
        if (at < from || !endsFolderName(text, at + folder.size()))
            continue;
        result += QStringView(text).mid(from, at - from);
        result += QLatin1Char('~');
        from = at + folder.size();
    }
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

Log::BreadcrumbSink Log::setBreadcrumbSink(BreadcrumbSink sink)
{
    return replaceSink(state().breadcrumbSink, std::move(sink));
}

Log::ReportSink Log::setReportSink(ReportSink sink)
{
    return replaceSink(state().reportSink, std::move(sink));
}

void Log::info(const QString& message)
{
    write(LogLevel::info, message);
}

void Log::warn(const QString& message)
{
    write(LogLevel::warn, message);
}

void Log::warnOnce(const QString& message)
{
    bool first = false;
    {
        std::lock_guard lock(state().saidMutex);
        if (!state().said.contains(message)) {
            state().said.insert(message);
            first = true;
        }
    }
    if (first)
        warn(message);
}

void Log::error(const QString& message, ReportPolicy report, std::source_location where)
{
    write(LogLevel::error, message);
    if (report == ReportPolicy::never)
        return;
    if (const auto sink = currentSink(state().reportSink)) {
        const QString group = fileID(where.file_name()) + QLatin1Char(':') + QString::number(where.line());
        (*sink)(message, group, report);
    }
}

QString Log::describe(const PlatformError& error)
{
    QString text = error.domain + QLatin1Char('#') + QString::number(error.code);
    if (error.underlying)
        text += QStringLiteral(" (") + error.underlying->domain + QLatin1Char('#')
            + QString::number(error.underlying->code) + QLatin1Char(')');
    return text;
}

QString Log::describe(const std::error_code& error)
{
    return describe(PlatformError::from(error));
}

void Log::flush()
{
    state().writer.flush();
}

void Log::stopWriting()
{
    state().writer.stopWriting();
}

QString Log::directory(const AppInfo& info)
{
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QLatin1Char('/') + appName(info);
}

QString Log::fileURL(const AppInfo& info)
{
    return directory(info) + QLatin1Char('/') + appName(info).toLower() + QStringLiteral(".log");
}

QString Log::appName(const AppInfo& info)
{
    if (!info.bundleName.isEmpty())
        return info.bundleName;
    return QString::fromLocal8Bit(program_invocation_short_name);
}

QString Log::subsystem(const AppInfo& info)
{
    return info.bundleIdentifier.isEmpty() ? appName(info) : info.bundleIdentifier;
}

std::optional<QString> Log::tail(int lines)
{
    flush();
    return tail(fileURL(), lines, tailWindow);
}

std::optional<QString> Log::tail(const QString& file, int lines, quint64 window)
{
    const RegularFile input = RegularFile::openForReading(file);
    const qint64 end = input.size();
    const qint64 start = quint64(end) < window ? 0 : end - qint64(window);
    const std::optional<QByteArray> read = input.read(start, end - start);
    if (!read)
        return std::nullopt;
    QByteArray bytes = *read;
    if (start != 0) {
        // The first line read is usually cut.
        const qsizetype feed = bytes.indexOf('\n');
        if (feed >= 0)
            bytes.remove(0, feed + 1);
    }
    const QStringList pieces = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    const qsizetype keep = std::min<qsizetype>(std::max(lines, 0), pieces.size());
    return redactingUserPaths(pieces.mid(pieces.size() - keep).join(QLatin1Char('\n')));
}

QString Log::redactingUserPaths(const QString& text)
{
    return redactingUserPaths(text, homeFolders());
}

QString Log::redactingUserPaths(const QString& text, const QStringList& homeFolders)
{
    static const QRegularExpression homeUser(QStringLiteral("/home/") + userName());
    static const QRegularExpression usersUser(QStringLiteral("/Users/(?!Shared%1)%2").arg(nameEnd(), userName()));

    const bool holdsHome = std::any_of(homeFolders.begin(), homeFolders.end(),
                                       [&](const QString& home) { return text.contains(home); });
    if (!holdsHome && !text.contains(QLatin1String("/home/")) && !text.contains(QLatin1String("/Users/")))
        return text;

    QString result = text;
    for (const QString& home : homeFolders)
        result = replacingFolder(result, home);
    result.replace(homeUser, QStringLiteral("~"));
    result.replace(usersUser, QStringLiteral("~"));
    return result;
}

QStringList Log::homeFolders()
{
    // $HOME is read at every call; the rest is worked out again only when it changes.
    const QString home = QDir::homePath();
    LogState& log = state();
    std::lock_guard lock(log.homeMutex);
    if (log.homeFolders.isEmpty() || home != log.homeForFolders) {
        log.homeFolders = makeHomeFolders(home);
        log.homeForFolders = home;
    }
    return log.homeFolders;
}

QString Log::fileID(const char* sourcePath)
{
    const QString path = QString::fromUtf8(sourcePath);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    if (lastSlash <= 0)
        return path.mid(lastSlash + 1);
    const qsizetype folderSlash = path.lastIndexOf(QLatin1Char('/'), lastSlash - 1);
    return path.mid(folderSlash + 1);
}

} // namespace kestrin
