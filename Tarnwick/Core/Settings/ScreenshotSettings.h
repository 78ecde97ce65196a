#pragma once

#include "Tarnwick/Core/Captures/AfterCaptureAction.h"
#include "Tarnwick/Core/Settings/CaptureSound.h"
#include "Tarnwick/Core/Settings/DrawingStyle.h"
#include "Tarnwick/Core/Images/ImageFormat.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// Everything that governs a still capture and what follows it. Stored as one JSON object
// whose keys are the field names; reading is tolerant field by field.
struct ScreenshotSettings {
    // Keys only older versions wrote: read, never written.
    struct LegacyKeys {
        static constexpr QStringView openEditorAfterCapture = u"openEditorAfterCapture";
    };

    static constexpr std::array<qint64, 3> timerChoices{3, 5, 10};

    std::optional<QString> saveFolderPath;
    std::optional<QByteArray> saveFolderBookmark;
    ImageFormat format = ImageFormat::jpeg;
    double quality = 0.9;
    bool scaleRetinaTo1x = true;
    bool addRetinaSuffix = false;
    bool convertToSRGB = true;
    QString fileNameTemplate = QStringLiteral("Screenshot {date} at {time}");
    qint64 fileCounter = 0;
    bool askFileName = false;
    bool showCursor = false;
    bool showCrosshair = true;
    bool showMagnifier = true;
    bool windowShadow = true;
    bool cropNotch = true;
    qint64 timerSeconds = 5;
    bool copyToClipboard = true;
    bool saveToFile = true;
    bool playSound = true;
    CaptureSound shutterSound = CaptureSound::screenCapture;
    AfterCaptureAction afterCapture = AfterCaptureAction::openEditor;
    bool ocrKeepLineBreaks = true;
    bool escapeClosesEditor = true;
    DrawingStyle drawingStyle = DrawingStyle::pencil;

    static ScreenshotSettings defaultValue() { return {}; }

    // Fails only when the stored value is not a JSON object.
    static std::optional<ScreenshotSettings> fromJson(const QJsonValue& stored);
    QJsonObject toJson() const;

    // The counter value the next file name uses; it stops at the largest value instead of wrapping.
    qint64 nextFileCounter() const;

    friend bool operator==(const ScreenshotSettings&, const ScreenshotSettings&) = default;
};

size_t qHash(const ScreenshotSettings& settings, size_t seed = 0);

} // namespace tarnwick
