/*
 * Searches /proc for a child process. The kernel lists children per thread of the parent, so each
 * thread's list is read until a command line matches.
 */
#include "tests/support/ChildProcesses.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace brackwen::testing {

std::optional<qint64> childWithArgument(qint64 pid, const QByteArray& argument)
{
    for (QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot); tasks.hasNext();) {
        QFile children(tasks.next() + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().simplified().split(' ')) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child)));
            // An empty list still splits into one empty entry, whose path would lead to the
            // kernel's own /proc/cmdline.
            if (!child.isEmpty() && commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(argument))
                return child.toLongLong();
        }
    }
    return std::nullopt;
}

} // namespace brackwen::testing
