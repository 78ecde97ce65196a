/*
 * Reads the screenshot settings from JSON, writes them back and hashes them. Reading fills a
 * default-constructed value field by field, repairs numbers that are out of range and falls back
 * on a key of older data for what happens after a capture. Writing uses the current keys only, so
 * settings that are read and saved again no longer depend on the old key.
 */
#include "Tarnwick/Core/Settings/ScreenshotSettings.h"

#include "Tarnwick/Core/JsonReader.h"
#include "Tarnwick/Core/OptionalHash.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// Keeps the quality within 0.1 to 1.0: 0 becomes 0.1 and 1.7 becomes 1.0. Every comparison with
// NaN is false, so std::clamp would return it unchanged; the fallback takes its place.
double checkedQuality(double quality, double fallback)
{
    // NaN would slip through a plain clamp.
    return std::isnan(quality) ? fallback : std::clamp(quality, 0.1, 1.0);
}

// Data from before "afterCapture" existed only said whether the editor opens.
AfterCaptureAction legacyAfterCapture(const JsonReader& json)
{
    const QStringView key = ScreenshotSettings::LegacyKeys::openEditorAfterCapture;
    // With neither key present the result is the same as the field's default.
    if (!json.contains(key))
        return AfterCaptureAction::openEditor;
    // A key that is present but does not read as true gives the thumbnail, so only true opens the
    // editor.
    return json.optionalBool(key) == true ? AfterCaptureAction::openEditor : AfterCaptureAction::showThumbnail;
}

} // namespace

std::optional<ScreenshotSettings> ScreenshotSettings::fromJson(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const JsonReader json(stored.toObject());
    ScreenshotSettings s;
    s.saveFolderPath = json.optionalString(u"saveFolderPath");
    s.saveFolderBookmark = json.optionalData(u"saveFolderBookmark");
    s.format = json.value(u"format", s.format);
    // The field still holds its default of 0.9 while both arguments are evaluated, so that is also
    // what NaN turns into.
    s.quality = checkedQuality(json.value(u"quality", s.quality), s.quality);
    s.scaleRetinaTo1x = json.value(u"scaleRetinaTo1x", s.scaleRetinaTo1x);
    s.addRetinaSuffix = json.value(u"addRetinaSuffix", s.addRetinaSuffix);
    s.convertToSRGB = json.value(u"convertToSRGB", s.convertToSRGB);
    s.fileNameTemplate = json.value(u"fileNameTemplate", s.fileNameTemplate);
    // A negative stored counter starts again at 0; -5 becomes 0, while 12 stays 12.
    s.fileCounter = std::max<qint64>(json.value(u"fileCounter", s.fileCounter), 0);
    s.askFileName = json.value(u"askFileName", s.askFileName);
    s.showCursor = json.value(u"showCursor", s.showCursor);
    s.showCrosshair = json.value(u"showCrosshair", s.showCrosshair);
    s.showMagnifier = json.value(u"showMagnifier", s.showMagnifier);
    s.windowShadow = json.value(u"windowShadow", s.windowShadow);
    s.cropNotch = json.value(u"cropNotch", s.cropNotch);
    s.timerSeconds = json.choice(u"timerSeconds", timerChoices, s.timerSeconds);
    s.copyToClipboard = json.value(u"copyToClipboard", s.copyToClipboard);
    s.saveToFile = json.value(u"saveToFile", s.saveToFile);
    s.playSound = json.value(u"playSound", s.playSound);
    s.shutterSound = json.value(u"shutterSound", s.shutterSound);
    // The old key only supplies the fallback, so a valid "afterCapture" wins when both are stored.
    // The fallback is worked out on each read, whether or not it is needed.
    s.afterCapture = json.value(u"afterCapture", legacyAfterCapture(json));
    s.ocrKeepLineBreaks = json.value(u"ocrKeepLineBreaks", s.ocrKeepLineBreaks);
    s.escapeClosesEditor = json.value(u"escapeClosesEditor", s.escapeClosesEditor);
    s.drawingStyle = json.value(u"drawingStyle", s.drawingStyle);
    return s;
}

QJsonObject ScreenshotSettings::toJson() const
{
    QJsonObject json;
    if (saveFolderPath)
        json.insert(u"saveFolderPath", *saveFolderPath);
    // JSON has no type for raw bytes, so the bookmark is stored as base64 text. Like the folder
    // path, it is left out when unset.
    if (saveFolderBookmark)
        json.insert(u"saveFolderBookmark", base64Text(*saveFolderBookmark));
    json.insert(u"format", rawValue(format));
    json.insert(u"quality", quality);
    json.insert(u"scaleRetinaTo1x", scaleRetinaTo1x);
    json.insert(u"addRetinaSuffix", addRetinaSuffix);
    json.insert(u"convertToSRGB", convertToSRGB);
    json.insert(u"fileNameTemplate", fileNameTemplate);
    json.insert(u"fileCounter", fileCounter);
    json.insert(u"askFileName", askFileName);
    json.insert(u"showCursor", showCursor);
    json.insert(u"showCrosshair", showCrosshair);
    json.insert(u"showMagnifier", showMagnifier);
    json.insert(u"windowShadow", windowShadow);
    json.insert(u"cropNotch", cropNotch);
    json.insert(u"timerSeconds", timerSeconds);
    json.insert(u"copyToClipboard", copyToClipboard);
    json.insert(u"saveToFile", saveToFile);
    json.insert(u"playSound", playSound);
    json.insert(u"shutterSound", rawValue(shutterSound));
    json.insert(u"afterCapture", rawValue(afterCapture));
    json.insert(u"ocrKeepLineBreaks", ocrKeepLineBreaks);
    json.insert(u"escapeClosesEditor", escapeClosesEditor);
    json.insert(u"drawingStyle", rawValue(drawingStyle));
    return json;
}

qint64 ScreenshotSettings::nextFileCounter() const
{
    // Leaves the stored counter as it is; the caller has to assign the result. 41 gives 42, and
    // the test comes before the addition because signed overflow is undefined behaviour.
    return fileCounter < std::numeric_limits<qint64>::max() ? fileCounter + 1 : fileCounter;
}

size_t qHash(const ScreenshotSettings& s, size_t seed)
{
    // operator== treats -0.0 and 0.0 as equal, so their hashes must match too; adding 0.0 turns
    // -0.0 into 0.0 and changes no other value.
    return qHashMulti(seed, hashOptional(s.saveFolderPath), hashOptional(s.saveFolderBookmark), s.format,
                      s.quality + 0.0 /* -0 hashes as 0 */, s.scaleRetinaTo1x, s.addRetinaSuffix, s.convertToSRGB,
                      s.fileNameTemplate, s.fileCounter, s.askFileName, s.showCursor, s.showCrosshair,
                      s.showMagnifier, s.windowShadow, s.cropNotch, s.timerSeconds, s.copyToClipboard,
                      s.saveToFile, s.playSound, s.shutterSound, s.afterCapture, s.ocrKeepLineBreaks,
                      s.escapeClosesEditor, s.drawingStyle);
}

} // namespace tarnwick
