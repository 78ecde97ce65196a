#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Settings/ScreenshotSettings.h"

#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

// How the files made of a capture are named, from its record and the screenshot settings.
namespace tarnwick::CaptureNaming {

// The file-name template rendered with the capture's date (in `zone`), app, window title
// (else its source name) and the number the next counted save will use.
QString baseName(const CaptureItem& item, const ScreenshotSettings& settings, const QTimeZone& zone);
// "@2x", "@3x" ... for a capture of scale 2 or more when the settings ask for it, else "".
QString suffix(const CaptureItem& item, const ScreenshotSettings& settings);
// What follows the last dot of the file's name; "" when there is none.
QString extension(const QUrl& file);
// A recording: base name and its movie's extension; a picture: base name, suffix and the
// extension of the settings' format.
QString suggestedFileName(const CaptureItem& item, const ScreenshotSettings& settings, const QTimeZone& zone);
// The capture's id as its folder names show it: upper case, without braces.
QString idText(const QUuid& id);

} // namespace tarnwick::CaptureNaming
