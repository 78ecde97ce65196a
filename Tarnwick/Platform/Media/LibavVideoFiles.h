/*
 * Stateless functions that inspect, rewrite and convert movie files. Their signatures match the
 * function pointers in MediaPlugin, whose table takes their addresses directly, so a parameter or
 * return type changed here has to change there as well.
 */
#pragma once

#include "Tarnwick/Platform/Media/VideoFiles.h"

namespace tarnwick {

// What VideoFiles does, with FFmpeg, giflib and libimagequant, in the media plugin.
struct LibavVideoFiles {
    using GifFailure = VideoFiles::GifFailure;

    static std::optional<QImage> thumbnail(const QString& movie, int maxPixels);
    static std::optional<QSize> pixelSize(const QString& movie);
    static std::optional<double> duration(const QString& movie);
    static std::optional<CaptureError> repackage(const QString& source, const QString& destination);
    static std::optional<CaptureError> recover(const QString& source, const QString& destination);
    static std::optional<GifFailure> exportGIF(const QString& movie, const QString& gif,
                                               RecordingSettings::GIFQuality quality, const CancellationToken& cancel);
};

} // namespace tarnwick
