#include "KestrinKit/KestrinDiagnostics/Envelope.h"

#include <QJsonDocument>

namespace kestrin {

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

Envelope::Envelope(const ReportEvent& event, std::optional<ReportAttachment> attachment)
    : m_eventId(event.eventId.toUtf8())
    , m_event(compact(event.toJson()))
    , m_attachment(std::move(attachment))
{
}

QByteArray Envelope::bytes() const
{
    QByteArray out = compact({{QStringLiteral("event_id"), QString::fromUtf8(m_eventId)}});
    out += '\n';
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
