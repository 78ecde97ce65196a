/*
 * Reads the recording settings from JSON, writes them back and hashes them. Reading starts from a
 * default-constructed value and replaces it field by field, with each key spelled as in the
 * writer. The video editor's settings travel as a nested object, converted by their own type.
 */
#include "Tarnwick/Core/Settings/RecordingSettings.h"

#include "Tarnwick/Core/JsonReader.h"
#include "Tarnwick/Core/OptionalHash.h"

namespace tarnwick {

std::optional<RecordingSettings> RecordingSettings::fromJson(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const JsonReader json(stored.toObject());
    // Holds the defaults from the header, so each line below can pass the field's own current
    // value as its fallback. A new field needs a line here, in toJson() and in qHash().
    RecordingSettings s;
    s.afterRecording = json.value(u"afterRecording", s.afterRecording);
    s.format = json.value(u"format", s.format);
    s.codec = json.value(u"codec", s.codec);
    // The three choice() calls also pass the list of allowed numbers; here 24, 30 and 60, with 30
    // as the default.
    s.framesPerSecond = json.choice(u"framesPerSecond", frameRateChoices, s.framesPerSecond);
    s.quality = json.value(u"quality", s.quality);
    s.maxHeight = json.choice(u"maxHeight", maxHeightChoices, s.maxHeight);
    s.recordsSystemAudio = json.value(u"recordsSystemAudio", s.recordsSystemAudio);
    s.recordsMicrophone = json.value(u"recordsMicrophone", s.recordsMicrophone);
    // Read without a fallback, because an empty optional has a meaning of its own here.
    s.microphoneID = json.optionalString(u"microphoneID");
    s.mono = json.value(u"mono", s.mono);
    s.showsCursor = json.value(u"showsCursor", s.showsCursor);
    s.showsClicks = json.value(u"showsClicks", s.showsClicks);
    s.countdownSeconds = json.choice(u"countdownSeconds", countdownChoices, s.countdownSeconds);
    s.hideDesktopIcons = json.value(u"hideDesktopIcons", s.hideDesktopIcons);
    s.gifQuality = json.value(u"gifQuality", s.gifQuality);
    s.recordsGIF = json.value(u"recordsGIF", s.recordsGIF);
    // A bad embedded record resets only itself.
    s.editorSave = VideoSaveSettings::fromJson(json.object().value(u"editorSave")).value_or(s.editorSave);
    return s;
}

QJsonObject RecordingSettings::toJson() const
{
    QJsonObject json;
    json.insert(u"afterRecording", rawValue(afterRecording));
    json.insert(u"format", rawValue(format));
    json.insert(u"codec", rawValue(codec));
    json.insert(u"framesPerSecond", framesPerSecond);
    json.insert(u"quality", rawValue(quality));
    json.insert(u"maxHeight", maxHeight);
    json.insert(u"recordsSystemAudio", recordsSystemAudio);
    json.insert(u"recordsMicrophone", recordsMicrophone);
    // The key is left out when no microphone is chosen, so reading the object back gives an empty
    // optional again.
    if (microphoneID)
        json.insert(u"microphoneID", *microphoneID);
    json.insert(u"mono", mono);
    json.insert(u"showsCursor", showsCursor);
    json.insert(u"showsClicks", showsClicks);
    json.insert(u"countdownSeconds", countdownSeconds);
    json.insert(u"hideDesktopIcons", hideDesktopIcons);
    json.insert(u"gifQuality", rawValue(gifQuality));
    json.insert(u"recordsGIF", recordsGIF);
    json.insert(u"editorSave", editorSave.toJson());
    return json;
}

size_t qHash(const RecordingSettings& s, size_t seed)
{
    // Takes in the same fields that the defaulted operator== compares, so equal settings hash
    // alike. The embedded record is hashed with its own default seed first, and the result is then
    // mixed in under the caller's seed.
    return qHashMulti(seed, s.afterRecording, s.format, s.codec, s.framesPerSecond, s.quality, s.maxHeight,
                      s.recordsSystemAudio, s.recordsMicrophone, hashOptional(s.microphoneID), s.mono,
                      s.showsCursor, s.showsClicks, s.countdownSeconds, s.hideDesktopIcons, s.gifQuality,
                      s.recordsGIF, qHash(s.editorSave));
}

} // namespace tarnwick
