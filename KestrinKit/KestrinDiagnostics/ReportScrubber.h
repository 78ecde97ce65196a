#pragma once

#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kestrin {

// Takes personal data out of an event before it leaves: every text of the message, the
// exceptions, the stack frames, the breadcrumbs, the extra data and the contexts goes
// through the log's user-path redaction. Tags and the fingerprint are left alone.
class ReportScrubber {
public:
    ReportScrubber() = delete;

    static constexpr int messageLimit = 500;
    static constexpr int breadcrumbLimit = 300;

    // The text's first `limit` characters and "…" when it is longer, else the text.
    static QString cut(const QString& text, int limit);

    static ReportEvent scrub(ReportEvent event);
    static Stacktrace scrub(Stacktrace trace);
    // Redacted and cut to breadcrumbLimit; never dropped.
    static Breadcrumb scrub(Breadcrumb crumb);
    static QJsonObject redactingAll(const QJsonObject& object);
    static QJsonValue redactingValue(const QJsonValue& value);

    // A hang report taken while a modal window waits for the user.
    static bool isModalWaitHang(const ReportEvent& event, bool inModalLoop);
};

} // namespace kestrin
