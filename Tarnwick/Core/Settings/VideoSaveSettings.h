#pragma once

#include "Tarnwick/Core/Settings/RecordingEnums.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace tarnwick {

// How the video editor's Save saves; remembered inside RecordingSettings as "editorSave".
struct VideoSaveSettings {
    bool replaces = true; // false saves a separate file
    bool compresses = false; // false keeps the video's encoding
    RecordingCodec codec = RecordingCodec::h264;
    qint64 maxHeight = 1080; // 0 keeps the full size
    RecordingQuality quality = RecordingQuality::standard;
    std::optional<RecordingFileFormat> format; // set once the user has chosen a container

    // Fails only when the stored value is not a JSON object.
    static std::optional<VideoSaveSettings> fromJson(const QJsonValue& stored);
    QJsonObject toJson() const;

    friend bool operator==(const VideoSaveSettings&, const VideoSaveSettings&) = default;
};

size_t qHash(const VideoSaveSettings& settings, size_t seed = 0);

} // namespace tarnwick
