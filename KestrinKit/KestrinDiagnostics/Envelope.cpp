/*
 * Writes a report as lines of JSON and raw payloads, and checks bytes read back for the same
 * layout. The constructor fixes the event's JSON, bytes() puts a header with the length ahead of
 * each payload, and isWellFormed() walks that chain with nextLine() and objectOf(), moving one
 * shared position forward. Payloads with a length are skipped and not parsed, so they may hold
 * line feeds.
 */
#include "KestrinKit/KestrinDiagnostics/Envelope.h"

#include <QJsonDocument>

namespace kestrin {

namespace {

// Compact JSON has no line feeds, which keeps each header on one line.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The line from `at` up to the next line feed (or the end); `at` moves past that feed.
QByteArrayView nextLine(QByteArrayView bytes, qsizetype& at)
{
    const qsizetype feed = bytes.indexOf('\n', at);
    const qsizetype end = feed < 0 ? bytes.size() : feed;
    const QByteArrayView line = bytes.sliced(at, end - at);
    at = feed < 0 ? bytes.size() : feed + 1;
    return line;
}

std::optional<QJsonObject> objectOf(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

Envelope::Envelope(const ReportEvent& event, std::optional<ReportAttachment> attachment)
    : m_eventId(event.eventId.toUtf8())
    , m_event(compact(event.toJson()))
    , m_attachment(std::move(attachment))
{
}

bool Envelope::isWellFormed(const QByteArray& bytes)
{
    qsizetype at = 0;
    if (!objectOf(nextLine(bytes, at)))
        return false;
    int items = 0;
    while (at < bytes.size()) {
        const std::optional<QJsonObject> header = objectOf(nextLine(bytes, at));
        if (!header || !header->value(QStringLiteral("type")).isString())
            return false;
        const QJsonValue length = header->value(QStringLiteral("length"));
        if (length.isUndefined()) {
            nextLine(bytes, at);
        } else {
            const double size = length.toDouble(-1);
            // A length that is not a number reads as -1 and is refused, as are fractions and
            // lengths beyond the bytes left: with 10 left, 7 passes, 7.5 and 11 do not. This keeps
            // the position within the bytes.
            if (size < 0 || size != qint64(size) || size > double(bytes.size() - at))
                return false;
            at += qsizetype(size);
            // The feed after a payload is not part of its length; the last item may do without it.
            if (at < bytes.size() && bytes.at(at) == '\n')
                ++at;
        }
        ++items;
    }
    return items > 0;
}

QByteArray Envelope::bytes() const
{
    QByteArray out = compact({{QStringLiteral("event_id"), QString::fromUtf8(m_eventId)}});
    out += '\n';
    // The length counts UTF-8 bytes and not characters, as the reader skips by bytes.
    out += compact({{QStringLiteral("type"), QStringLiteral("event")}, {QStringLiteral("length"), m_event.size()}});
    out += '\n';
    out += m_event;
    out += '\n';
    if (m_attachment) {
        out += compact({
            {QStringLiteral("type"), QStringLiteral("attachment")},
            {QStringLiteral("length"), m_attachment->data.size()},
            {QStringLiteral("filename"), m_attachment->fileName},
            {QStringLiteral("content_type"), m_attachment->contentType},
            {QStringLiteral("attachment_type"), QStringLiteral("event.attachment")},
        });
        out += '\n';
        out += m_attachment->data;
        out += '\n';
    }
    return out;
}

} // namespace kestrin
