#pragma once

#include "Tarnwick/Platform/Media/VideoExporter.h"

namespace tarnwick {

// VideoExporter::exportMovie() with FFmpeg, in the media plugin.
struct LibavVideoExport {
    static std::optional<CaptureError> exportMovie(const QString& source, const QString& destination,
                                                   const VideoEdit& edit, const VideoEncoding& encoding,
                                                   VideoExporter::FileType fileType);
};

} // namespace tarnwick
