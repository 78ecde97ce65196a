#pragma once

#include "Tarnwick/Core/Captures/CaptureMode.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>
#include <QUuid>

#include <optional>

namespace tarnwick {

// The stored description of one capture: "meta.json" in its history folder. The JSON keys
// are the field names, so renaming a field changes the file format.
struct CaptureRecord {
    // `mode` of an image brought in from a file or the pasteboard, and of a recording.
    static constexpr QLatin1StringView importedMode{"import"};
    static constexpr QLatin1StringView recordingMode{"recording"};

    QUuid id;
    QDateTime date;
    QString mode;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    double scale = 1;
    std::optional<QString> appName;
    std::optional<QString> windowTitle;
    std::optional<QString> savedFile;
    std::optional<QString> sourceName;
    std::optional<QString> fileName;
    std::optional<double> duration;

    // The capture's main file inside its history folder.
    QString historyFileName() const;
    // Nothing for imports, recordings and any text that names no mode.
    std::optional<CaptureMode> captureMode() const;
    bool isImported() const { return mode == importedMode; }
    bool isRecording() const { return mode == recordingMode; }

    // Required keys always, optional keys only when present (never null).
    QJsonObject toJson() const;
    // Fails as a whole on a missing or ill-typed required key, or on an optional key that is
    // present, not null, and of the wrong type; `error` then says which key.
    static std::optional<CaptureRecord> fromJson(const QJsonObject& object, QString* error = nullptr);

    // QDateTime compares instants; doubles compare numerically.
    friend bool operator==(const CaptureRecord&, const CaptureRecord&) = default;
};

size_t qHash(const CaptureRecord& record, size_t seed = 0);

// The date form of "meta.json": ISO-8601 in UTC with milliseconds ("2026-12-12T10:27:28.123Z").
QString captureDateText(const QDateTime& date);
// ISO-8601 with or without fractional seconds, with "Z" or a numeric offset; nothing otherwise.
// A date before year 1 or after year 9999 in UTC reads as the nearest one inside, so that
// whatever is read can be written back.
std::optional<QDateTime> captureDateFromText(QStringView text);

} // namespace tarnwick
