/*
 * Redacts user paths in an event's texts and shortens the message and the breadcrumbs. The
 * overload for a whole event drives the rest: it passes traces and crumbs to their own overloads
 * and walks the JSON of extra and contexts recursively. There is no shared state; each function
 * works on its own copy and returns the result.
 */
#include "KestrinKit/KestrinDiagnostics/ReportScrubber.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QJsonArray>

#include <algorithm>

namespace kestrin {

// `limit` must be at least 1, and the ellipsis comes on top of it. With limit 300, a text of 301
// units becomes 300 plus "…"; if the 300th unit is a high surrogate, 299 plus "…".
QString ReportScrubber::cut(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // Never split a character that takes two UTF-16 units.
    const int end = text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    return text.left(end) + QChar(0x2026);
}

ReportEvent ReportScrubber::scrub(ReportEvent event)
{
    // Redaction comes before the cut, since a path cut in half might no longer be recognised.
    if (event.message)
        event.message = cut(Log::redactingUserPaths(*event.message), messageLimit);
    for (ReportException& exception : event.exceptions) {
        exception.value = Log::redactingUserPaths(exception.value);
        if (exception.stacktrace)
            exception.stacktrace = scrub(std::move(*exception.stacktrace));
    }
    for (Breadcrumb& crumb : event.breadcrumbs)
        crumb = scrub(std::move(crumb));
    event.extra = redactingAll(event.extra);
    event.contexts = redactingAll(event.contexts);
    return event;
}

Stacktrace ReportScrubber::scrub(Stacktrace trace)
{
    for (StackFrame& frame : trace.frames) {
        frame.function = Log::redactingUserPaths(frame.function);
        frame.package = Log::redactingUserPaths(frame.package);
    }
    return trace;
}

Breadcrumb ReportScrubber::scrub(Breadcrumb crumb)
{
    crumb.message = cut(Log::redactingUserPaths(crumb.message), breadcrumbLimit);
    return crumb;
}

QJsonObject ReportScrubber::redactingAll(const QJsonObject& object)
{
    QJsonObject result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        result.insert(it.key(), redactingValue(it.value()));
    return result;
}

// Recurses through objects and arrays to the strings inside; numbers, booleans and null come back
// unchanged.
QJsonValue ReportScrubber::redactingValue(const QJsonValue& value)
{
    if (value.isString())
        return Log::redactingUserPaths(value.toString());
    if (value.isObject())
        return redactingAll(value.toObject());
    if (value.isArray()) {
        QJsonArray result;
        for (const QJsonValue& element : value.toArray())
            result.append(redactingValue(element));
        return result;
    }
    return value;
}

// One exception with the hang mechanism is enough. An event without exceptions is never a match.
bool ReportScrubber::isModalWaitHang(const ReportEvent& event, bool inModalLoop)
{
    return inModalLoop && std::any_of(event.exceptions.begin(), event.exceptions.end(), [](const ReportException& e) {
               return e.mechanismType == u"AppHang";
           });
}

} // namespace kestrin
