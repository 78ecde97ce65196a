/*
 * Converts the video editor's save settings to and from the JSON object nested in the recording
 * settings, and hashes them.
 */
#include "Tarnwick/Core/Settings/VideoSaveSettings.h"

#include "Tarnwick/Core/JsonReader.h"
#include "Tarnwick/Core/OptionalHash.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"

namespace tarnwick {

std::optional<VideoSaveSettings> VideoSaveSettings::fromJson(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const JsonReader json(stored.toObject());
    VideoSaveSettings s;
    s.replaces = json.value(u"replaces", s.replaces);
    s.compresses = json.value(u"compresses", s.compresses);
    s.codec = json.value(u"codec", s.codec);
    // Shares the list with recording, though the default here is 1080 and not 0. The list's header
    // includes this type's header, so it can only be included in this source file.
    s.maxHeight = json.choice(u"maxHeight", RecordingSettings::maxHeightChoices, s.maxHeight);
    s.quality = json.value(u"quality", s.quality);
    s.format = json.optionalEnum<RecordingFileFormat>(u"format");
    return s;
}

QJsonObject VideoSaveSettings::toJson() const
{
    QJsonObject json;
    json.insert(u"replaces", replaces);
    json.insert(u"compresses", compresses);
    json.insert(u"codec", rawValue(codec));
    json.insert(u"maxHeight", maxHeight);
    json.insert(u"quality", rawValue(quality));
    // Written only once chosen; a missing key reads back as an empty optional, which keeps "not
    // chosen" distinct from mp4.
    if (format)
        json.insert(u"format", rawValue(*format));
    return json;
}

size_t qHash(const VideoSaveSettings& s, size_t seed)
{
    return qHashMulti(seed, s.replaces, s.compresses, s.codec, s.maxHeight, s.quality, hashOptional(s.format));
}

} // namespace tarnwick
