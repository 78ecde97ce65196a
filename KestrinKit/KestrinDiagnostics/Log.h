#pragma once

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/LogDescribable.h"
#include "KestrinKit/KestrinDiagnostics/PlatformError.h"
#include "KestrinKit/KestrinDiagnostics/ReportPolicy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <source_location>
#include <system_error>

namespace kestrin {

// The one log of the application. Every line goes to the log file (appended on the worker
// thread "kestrinkit.log"), to the systemd journal, and to the breadcrumb sink; an error
// line can in addition become an error report through the report sink. A log call never
// blocks on the disk and never fails its caller.
//
// Feature code logs through tarnwick::AppLog, which prefixes a category.
class Log {
public:
    Log() = delete;

    // Called on the logging thread with the level text ("INFO", "WARN", "ERROR") and the
    // message, for every line.
    using BreadcrumbSink = std::function<void(const QString& level, const QString& message)>;
    // Called on the logging thread by error() unless the policy is `never`: the message as
    // given, the group ("<module>/<file>:<line>") and the policy.
    using ReportSink = std::function<void(const QString& message, const QString& group, ReportPolicy policy)>;

    // The error reporter registers itself here; an empty function unregisters.
    // Each answers the sink it replaces.
    static BreadcrumbSink setBreadcrumbSink(BreadcrumbSink sink);
    static ReportSink setReportSink(ReportSink sink);

    static void info(const QString& message);
    static void warn(const QString& message);
    // Like warn(), but only for the first call with this exact text in the process's life.
    static void warnOnce(const QString& message);
    static void error(const QString& message, ReportPolicy report,
                      std::source_location where = std::source_location::current());

    // The error's own text for log lines.
    template <LogDescribable E>
    static QString describe(const E& error)
    {
        return QString(logDescription(error));
    }
    static QString describe(const PlatformError& error);
    static QString describe(const std::error_code& error);

    // Waits until every line handed to the log so far is in the file. Never call it from
    // the log's own worker thread.
    static void flush();
    // Waits for the pending lines, then stops writing to the file for good (the journal
    // and the breadcrumbs go on). The uninstaller calls it before removing directory().
    static void stopWriting();

    // "$XDG_STATE_HOME/<app name>" (~/.local/state/Brackwen).
    static QString directory(const AppInfo& info = AppInfo::main());
    // directory() + "/" + the app name in lower case + ".log".
    static QString fileURL(const AppInfo& info = AppInfo::main());
    // The bundle name, or the process name when there is none.
    static QString appName(const AppInfo& info = AppInfo::main());
    // The journal's SYSLOG_IDENTIFIER: the bundle identifier, else appName().
    static QString subsystem(const AppInfo& info = AppInfo::main());

    // flush(), then the last lines of fileURL() within the last 96,000 bytes, redacted.
    static std::optional<QString> tail(int lines);
    // The last `lines` pieces (split at line feeds) of the last `window` bytes of the file,
    // without the cut first line, with user paths redacted. None when the file cannot be read.
    static std::optional<QString> tail(const QString& file, int lines, quint64 window);

    // The text with the user's home folder, every "/home/<name>" and every "/Users/<name>"
    // (but "/Users/Shared") replaced by "~", whatever follows the name ("'/home/bob',"
    // becomes "'~',"). A name runs on through letters, digits and "_.@$+-", so "/home/bob"
    // is not taken out of "/home/bobby", which goes whole. Every text that leaves the
    // machine goes through it.
    static QString redactingUserPaths(const QString& text);
    static QString redactingUserPaths(const QString& text, const QStringList& homeFolders);
    // This process's home folders ($HOME, the user database's entry, their canonical
    // forms), longest first.
    static QStringList homeFolders();

    // "<module folder>/<file name>" of a source path: never a full path, so that report
    // groups carry no folder names.
    static QString fileID(const char* sourcePath);

    static constexpr quint64 tailWindow = 96'000;
};

} // namespace kestrin
