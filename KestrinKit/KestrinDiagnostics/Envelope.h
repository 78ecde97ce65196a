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

    // Whether the bytes read as an envelope: a header object, then at least one item, each
    // a header object with a "type" and a payload of the length it states (or up to the
    // next line feed). A queue file that fails this was cut short or damaged.
    static bool isWellFormed(const QByteArray& bytes);

private:
    QByteArray m_eventId;
    QByteArray m_event;
    std::optional<ReportAttachment> m_attachment;
};

} // namespace kestrin
