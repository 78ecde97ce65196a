#pragma once

#include "Tarnwick/Core/Settings/VideoSaveSettings.h"

#include <QSize>
#include <QString>

namespace tarnwick {

// The words that describe the video editor's save settings, in the save-mode menu, on the
// Save button and in the compression sheet.
namespace SaveSettingsTexts {

// 2160 "4K (2160p)", another height "1440p", 0 "Like the recording".
QString heightLabel(qint64 maxHeight);
// As heightLabel(), but 0 reads "at full size".
QString compressionLabel(const VideoSaveSettings& settings);
// "Replace, no compression", "New file, compressed 1080p".
QString summary(const VideoSaveSettings& settings);
// "standard quality", "high quality", "maximum quality".
QString qualityName(const VideoSaveSettings& settings);
// "Compressed — 1080p, standard quality".
QString compressedChoice(const VideoSaveSettings& settings);

// The expected size in bytes of `seconds` of a video of `pixelSize` saved with the
// settings' height and quality, taken at 30 frames per second.
qint64 estimatedBytes(const VideoSaveSettings& settings, QSize pixelSize, double seconds);
// "About 60.5 MB".
QString estimate(const VideoSaveSettings& settings, QSize pixelSize, double seconds);

} // namespace SaveSettingsTexts

} // namespace tarnwick
