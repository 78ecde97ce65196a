/*
 * Turns an edit into a usable time range and a destination name into a container type, and leaves
 * the export itself to the media plugin.
 */
#include "Tarnwick/Platform/Media/VideoExporter.h"

#include "Tarnwick/Platform/Media/MediaPlugin.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tarnwick {

std::optional<VideoExporter::Range> VideoExporter::keptRange(double duration, const VideoEdit& edit)
{
    // Written as a negation so that a length that is not a number is refused too.
    if (!(duration > 0))
        return std::nullopt;
    const double start = std::min(duration, std::max(0.0, std::isfinite(edit.start) ? edit.start : 0.0));
    const double wanted = std::isfinite(edit.end) ? edit.end : duration;
    // In a 10 s movie, an edit from -2 to 0 becomes 0 to 0.1. One starting at 9.95 is cut off at
    // 10, which leaves 0.05 s and so yields nothing.
    const double end = std::min(duration, std::max(wanted, start + minimumRange));
    // Rounding of the movie's own length must not refuse a range that ends exactly there.
    if (end - start < minimumRange - 1e-9)
        return std::nullopt;
    return Range{start, end};
}

VideoExporter::FileType VideoExporter::fileType(const QString& destination)
{
    return QFileInfo(destination).suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0
               ? FileType::mpeg4
               : FileType::quickTimeMovie;
}

std::optional<CaptureError> VideoExporter::exportMovie(const QString& source, const QString& destination,
                                                       const VideoEdit& edit, const VideoEncoding& encoding,
                                                       FileType fileType)
{
    // A plugin that cannot be loaded is reported as a failed export, carrying the plugin's own
    // description.
    const auto& opened = kestrin::FeaturePlugin::shared<MediaPlugin>();
    if (const auto* error = std::get_if<kestrin::PluginError>(&opened))
        return CaptureError::captureFailed(error->description);
    return std::get<const MediaPlugin*>(opened)->exportMovie(source, destination, edit, encoding, fileType);
}

} // namespace tarnwick
