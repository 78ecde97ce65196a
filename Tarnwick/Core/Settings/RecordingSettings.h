#pragma once

#include "Tarnwick/Core/Settings/RecordingEnums.h"
#include "Tarnwick/Core/Settings/VideoSaveSettings.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// The settings group of screen recording, with the video editor's way of saving embedded.
struct RecordingSettings {
    // Its own order, unlike AfterCaptureAction: the editor comes first.
    enum class AfterRecording { openEditor, showThumbnail, nothing };
    using FileFormat = RecordingFileFormat;
    using Codec = RecordingCodec;
    using Quality = RecordingQuality;
    enum class GIFQuality { low, medium, high };

    // Each in the order offered to the user.
    static constexpr std::array<qint64, 3> frameRateChoices{24, 30, 60};
    static constexpr std::array<qint64, 5> maxHeightChoices{0, 2160, 1440, 1080, 720}; // 0: the screen's own size
    static constexpr std::array<qint64, 4> countdownChoices{0, 3, 5, 10};

    AfterRecording afterRecording = AfterRecording::openEditor;
    FileFormat format = FileFormat::mp4;
    Codec codec = Codec::h264;
    qint64 framesPerSecond = 30;
    Quality quality = Quality::high;
    qint64 maxHeight = 0;
    bool recordsSystemAudio = true;
    bool recordsMicrophone = true;
    std::optional<QString> microphoneID; // none: the system's default microphone
    bool mono = false;
    bool showsCursor = true;
    bool showsClicks = true;
    qint64 countdownSeconds = 3;
    bool hideDesktopIcons = false;
    GIFQuality gifQuality = GIFQuality::medium;
    bool recordsGIF = false;
    VideoSaveSettings editorSave;

    static RecordingSettings defaultValue() { return {}; }

    // Fails only when the stored value is not a JSON object.
    static std::optional<RecordingSettings> fromJson(const QJsonValue& stored);
    QJsonObject toJson() const;

    friend bool operator==(const RecordingSettings&, const RecordingSettings&) = default;
};

template <>
struct EnumTraits<RecordingSettings::AfterRecording> {
    static constexpr std::array cases{
        std::pair{RecordingSettings::AfterRecording::openEditor, std::string_view("openEditor")},
        std::pair{RecordingSettings::AfterRecording::showThumbnail, std::string_view("showThumbnail")},
        std::pair{RecordingSettings::AfterRecording::nothing, std::string_view("nothing")},
    };
};

template <>
struct EnumTraits<RecordingSettings::GIFQuality> {
    static constexpr std::array cases{
        std::pair{RecordingSettings::GIFQuality::low, std::string_view("low")},
        std::pair{RecordingSettings::GIFQuality::medium, std::string_view("medium")},
        std::pair{RecordingSettings::GIFQuality::high, std::string_view("high")},
    };
};

// Largest GIF width in pixels.
constexpr qint64 maxWidth(RecordingSettings::GIFQuality quality)
{
    switch (quality) {
    case RecordingSettings::GIFQuality::low:
        return 480;
    case RecordingSettings::GIFQuality::medium:
        return 720;
    case RecordingSettings::GIFQuality::high:
        return 1080;
    }
    return 720;
}

// GIF frame rate: 10, 15, 20.
constexpr qint64 framesPerSecond(RecordingSettings::GIFQuality quality)
{
    return 10 + 5 * qint64(caseIndex(quality));
}

size_t qHash(const RecordingSettings& settings, size_t seed = 0);

} // namespace tarnwick
