/*
 * Puts a handler in front of Qt's message output that passes each message to the handler it
 * replaced and then copies it, unless it is a debug message, to the application log. The
 * forwarding flag is per thread, so one thread's logging does not hold back another's messages.
 */
#include "Quillmere/QtMessageLog.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QString>
#include <QtGlobal>

namespace quillmere::QtMessageLog {

namespace {

QtMessageHandler previous = nullptr;
// A message that the log itself causes must not come back into it.
thread_local bool forwarding = false;

QString line(const QMessageLogContext& context, const QString& message)
{
    // Qt's "default" category is left out: "[qt] text", but "[qt] net: text" for a category "net".
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    return QStringLiteral("[qt] ") + (category == u"default" ? QString() : category + QStringLiteral(": ")) + message;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previous)
        previous(type, context, message);
    if (forwarding)
        return;
    forwarding = true;
    switch (type) {
    case QtDebugMsg:
        break;
    case QtInfoMsg:
        kestrin::Log::info(line(context, message));
        break;
    case QtWarningMsg:
    case QtCriticalMsg:
        kestrin::Log::warn(line(context, message));
        break;
    case QtFatalMsg:
        kestrin::Log::error(line(context, message), kestrin::ReportPolicy::always);
        // Qt ends the process once a fatal message's handler returns, so the log is written out
        // now.
        kestrin::Log::flush();
        break;
    }
    forwarding = false;
}

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previous = qInstallMessageHandler(handle);
}

} // namespace quillmere::QtMessageLog
