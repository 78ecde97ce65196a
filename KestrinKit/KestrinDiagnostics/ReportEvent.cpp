/*
 * Builds report events and turns them into the JSON objects that go to the report server.
 * ReportEvent::make fills in identity, time and level, other code fills the remaining fields, and
 * toJson writes the result, calling Breadcrumb::toJson and the local helpers for the nested parts.
 * Optional parts are left out when they hold nothing, so a reader must take a missing key as "not
 * given". Nothing here changes an event after make or keeps state between calls.
 */
#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"

#include <QJsonArray>
#include <QUuid>

namespace kestrin {

namespace {

// Converts to UTC before formatting, so the text ends in "Z" and needs no local offset:
// 14:00:00.250 at +02:00 becomes 12:00:00.250Z.
QString timestampText(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject stacktraceJson(const Stacktrace& trace)
{
    QJsonArray frames;
    for (const StackFrame& frame : trace.frames) {
        QJsonObject item;
        if (!frame.function.isEmpty())
            item[QStringLiteral("function")] = frame.function;
        if (!frame.package.isEmpty())
            item[QStringLiteral("package")] = frame.package;
        // Address 0 means unknown and is left out. Others are written as hex text, 4096 as
        // "0x1000", so that all 64 bits survive a reader that holds JSON numbers as doubles.
        if (frame.instructionAddress != 0)
            item[QStringLiteral("instruction_addr")] = QStringLiteral("0x") + QString::number(frame.instructionAddress, 16);
        // A frame with nothing known is still appended, as an empty object, so the depth and order
        // of the trace stay true.
        frames.append(item);
    }
    return {{QStringLiteral("frames"), frames}};
}

QJsonObject exceptionJson(const ReportException& exception)
{
    QJsonObject item{
        {QStringLiteral("type"), exception.type},
        {QStringLiteral("value"), exception.value},
        {QStringLiteral("mechanism"),
         QJsonObject{{QStringLiteral("type"), exception.mechanismType}, {QStringLiteral("handled"), exception.handled}}},
    };
    // Tests for presence, not content: a trace without frames still yields a "stacktrace" with an
    // empty list.
    if (exception.stacktrace)
        item[QStringLiteral("stacktrace")] = stacktraceJson(*exception.stacktrace);
    return item;
}

} // namespace

QString levelText(ReportLevel level)
{
    switch (level) {
    case ReportLevel::debug:
        return QStringLiteral("debug");
    case ReportLevel::info:
        return QStringLiteral("info");
    case ReportLevel::warning:
        return QStringLiteral("warning");
    case ReportLevel::error:
        return QStringLiteral("error");
    case ReportLevel::fatal:
        return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default, so a compiler can warn when a new level lacks a case.
    return QStringLiteral("error");
}

QJsonObject Breadcrumb::toJson() const
{
    return {
        {QStringLiteral("timestamp"), timestampText(timestamp)},
        {QStringLiteral("level"), levelText(level)},
        {QStringLiteral("category"), category},
        {QStringLiteral("message"), message},
    };
}

ReportEvent ReportEvent::make(ReportLevel level)
{
    ReportEvent event;
    // Id128 leaves out braces and hyphens, which gives the 32 bare hex digits eventId promises.
    event.eventId = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = QDateTime::currentDateTimeUtc();
    event.level = level;
    return event;
}

QJsonObject ReportEvent::toJson() const
{
    QJsonObject json{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), timestampText(timestamp)},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), levelText(level)},
    };
    // An engaged but empty message is still written; only an absent one is skipped. The strings
    // further down are skipped when empty.
    if (message)
        json[QStringLiteral("message")] = QJsonObject{{QStringLiteral("formatted"), *message}};
    if (!fingerprint.isEmpty())
        json[QStringLiteral("fingerprint")] = QJsonArray::fromStringList(fingerprint);
    if (!tags.isEmpty()) {
        QJsonObject tagObject;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            tagObject[it.key()] = it.value();
        json[QStringLiteral("tags")] = tagObject;
    }
    if (!contexts.isEmpty())
        json[QStringLiteral("contexts")] = contexts;
    if (!extra.isEmpty())
        json[QStringLiteral("extra")] = extra;
    // Exceptions and breadcrumbs are each wrapped in an object under "values", in the order of
    // their vectors.
    if (!exceptions.empty()) {
        QJsonArray values;
        for (const ReportException& exception : exceptions)
            values.append(exceptionJson(exception));
        json[QStringLiteral("exception")] = QJsonObject{{QStringLiteral("values"), values}};
    }
    if (!breadcrumbs.empty()) {
        QJsonArray values;
        for (const Breadcrumb& crumb : breadcrumbs)
            values.append(crumb.toJson());
        json[QStringLiteral("breadcrumbs")] = QJsonObject{{QStringLiteral("values"), values}};
    }
    if (!environment.isEmpty())
        json[QStringLiteral("environment")] = environment;
    if (!release.isEmpty())
        json[QStringLiteral("release")] = release;
    return json;
}

} // namespace kestrin
