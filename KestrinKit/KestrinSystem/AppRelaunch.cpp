/*
 * Restarts the program by handing its path, process id, poll limit and arguments to a detached
 * shell, then quitting.
 */
#include "KestrinKit/KestrinSystem/AppRelaunch.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace kestrin {

// kill -0 sends no signal, it only tests that the process exists. After shift 2, "$@" holds just
// the program's arguments, and the quotes keep those with spaces whole.
const char* const AppRelaunch::waiterScript =
    "pid=$1 polls=$2; shift 2; n=0; "
    "while kill -0 \"$pid\" 2>/dev/null; do "
    "[ \"$n\" -ge \"$polls\" ] && exit 1; sleep 0.1; n=$((n + 1)); "
    "done; exec \"$0\" \"$@\"";

void AppRelaunch::relaunch()
{
    QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(waiterScript),
                          QCoreApplication::applicationFilePath(), QString::number(QCoreApplication::applicationPid()),
                          QString::number(waiterPolls)};
    // Drops argv[0], as applicationFilePath() already fills the shell's $0.
    arguments += QCoreApplication::arguments().mid(1);
    QProcess waiter;
    waiter.setProgram(QStringLiteral("/bin/sh"));
    waiter.setArguments(arguments);
    waiter.setWorkingDirectory(QDir::currentPath());
    if (!waiter.startDetached()) {
        const PlatformError error{QStringLiteral("QProcess"), qint64(waiter.error()), std::nullopt};
        Log::error(QStringLiteral("Перезапуск не удался: ") + Log::describe(error), ReportPolicy::always);
        return;
    }
    QCoreApplication::quit();
}

} // namespace kestrin
