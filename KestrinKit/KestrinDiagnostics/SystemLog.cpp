/*
 * Writes one log message as a set of journal fields and hands it to syslog if the journal call
 * reports an error. Both ways share the same numeric level, but the category travels only as a
 * journal field.
 */
#include "KestrinKit/KestrinDiagnostics/SystemLog.h"

#include <QByteArray>

#include <mutex>

#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace kestrin {

namespace {

int priority(SystemLog::Type type)
{
    switch (type) {
    case SystemLog::Type::debug:
        return LOG_DEBUG;
    case SystemLog::Type::info:
        return LOG_INFO;
    case SystemLog::Type::warning:
        return LOG_WARNING;
    case SystemLog::Type::error:
        return LOG_ERR;
    }
    // Reached only by a value outside the enumerators, which is then logged as an error.
    return LOG_ERR;
}

// The result points into `text` without copying, so the array must stay alive and unchanged until
// the journal call returns.
iovec field(QByteArray& text)
{
    return {text.data(), size_t(text.size())};
}

void sendToSyslog(const QByteArray& identifier, int level, const QByteArray& message)
{
    // openlog() keeps the pointer it is given, so the identifier must outlive the process's
    // last syslog() call; the first identifier stays.
    static const QByteArray* const ident = new QByteArray(identifier);
    static std::once_flag opened;
    std::call_once(opened, [] { openlog(ident->constData(), LOG_PID, LOG_USER); });
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it is.
    syslog(level, "%s", message.constData());
}

} // namespace

void SystemLog::send(const QString& identifier, const QString& category, Type type, const QString& message)
{
    const int level = priority(type);
    QByteArray messageField = "MESSAGE=" + message.toUtf8();
    QByteArray priorityField = "PRIORITY=" + QByteArray::number(level);
    QByteArray identifierField = "SYSLOG_IDENTIFIER=" + identifier.toUtf8();
    QByteArray categoryField = "LOG_CATEGORY=" + category.toUtf8();
    const iovec fields[] = {field(messageField), field(priorityField), field(identifierField), field(categoryField)};
    // A negative result is an error code; zero or more ends the call here, so the message is not
    // logged twice.
    if (sd_journal_sendv(fields, int(std::size(fields))) >= 0)
        return;
    sendToSyslog(identifier.toUtf8(), level, message.toUtf8());
}

} // namespace kestrin
