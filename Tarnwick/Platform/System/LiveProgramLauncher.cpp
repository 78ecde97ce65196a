/*
 * Starts a program detached and logs a warning with its name when the start fails.
 */
#include "Tarnwick/Platform/System/LiveProgramLauncher.h"

#include "Tarnwick/Platform/System/AppLog.h"

#include <QProcess>

namespace tarnwick {

bool LiveProgramLauncher::launch(const QString& program, const QStringList& arguments)
{
    // True tells only that the process started, not how it ended.
    if (QProcess::startDetached(program, arguments))
        return true;
    AppLog(LogCategory::app).warn(QStringLiteral("Could not start %1").arg(program));
    return false;
}

} // namespace tarnwick
