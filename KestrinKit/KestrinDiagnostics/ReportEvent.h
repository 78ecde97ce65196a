#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrin {

// Severity of an event or a breadcrumb, as the report server names it.
enum class ReportLevel { debug, info, warning, error, fatal };

QString levelText(ReportLevel level);

struct Breadcrumb {
    QDateTime timestamp;
    ReportLevel level = ReportLevel::info;
    QString category;
    QString message;

    bool operator==(const Breadcrumb&) const = default;
    QJsonObject toJson() const;
};

// One frame of a native backtrace: the module it lies in and, when known, the symbol.
struct StackFrame {
    QString function;
    QString package;
    quint64 instructionAddress = 0;

    bool operator==(const StackFrame&) const = default;
};

struct Stacktrace {
    std::vector<StackFrame> frames; // caller first, the crashing frame last

    bool operator==(const Stacktrace&) const = default;
};

struct ReportException {
    QString type;
    QString value;
    QString mechanismType; // "signal", "terminate", "AppHang"
    bool handled = true;
    std::optional<Stacktrace> stacktrace;

    bool operator==(const ReportException&) const = default;
};

// Everything one report says; the client turns it into the event item of an envelope.
struct ReportEvent {
    QString eventId; // 32 lower-case hex digits
    QDateTime timestamp;
    ReportLevel level = ReportLevel::error;
    std::optional<QString> message;
    QStringList fingerprint;
    QMap<QString, QString> tags;
    QJsonObject contexts; // context name -> object
    QJsonObject extra;
    std::vector<ReportException> exceptions;
    std::vector<Breadcrumb> breadcrumbs;
    QString environment;
    QString release;

    bool operator==(const ReportEvent&) const = default;

    // A new event with a fresh id, stamped now.
    static ReportEvent make(ReportLevel level);
    QJsonObject toJson() const;
};

} // namespace kestrin
