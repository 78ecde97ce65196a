// A stand-in application for the relaunch tests. Its first argument is a journal file:
// each instance appends "start <pid> <arguments>", the first one then relaunches itself
// and appends "quit <pid>" once its event loop has ended; a relaunched one just exits.
#include "KestrinKit/KestrinSystem/AppRelaunch.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {

void append(const QString& journal, const QString& line)
{
    QFile file(journal);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString journal = arguments.first();
    const bool first = QFile(journal).size() == 0;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    append(journal, QStringLiteral("start ") + pid + QLatin1Char(' ') + arguments.join(QLatin1Char('|')));
    if (!first)
        return 0;
    QTimer::singleShot(0, [] { kestrin::AppRelaunch::relaunch(); });
    const int status = app.exec();
    append(journal, QStringLiteral("quit ") + pid);
    return status;
}
