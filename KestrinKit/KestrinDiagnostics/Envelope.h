#pragma once

#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrin {

struct ReportAttachment {
    QString fileName;
    QString contentType;
    QByteArray data;

    bool operator==(const ReportAttachment&) const = default;
};

// The wire form of one report: a JSON header line, then each item as a JSON header line
// with its length followed by its payload. One event and at most one attachment.
class Envelope {
public:
    explicit Envelope(const ReportEvent& event, std::optional<ReportAttachment> attachment = std::nullopt);

    QByteArray bytes() const;

private:
    QByteArray m_eventId;
    QByteArray m_event;
    std::optional<ReportAttachment> m_attachment;
};

} // namespace kestrin
