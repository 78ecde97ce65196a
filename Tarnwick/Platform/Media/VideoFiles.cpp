/*
 * Passes every request about a movie file to the shared media plugin, which is looked up anew
 * through media() on each call. Without the plugin, the queries answer nothing and the operations
 * that write files return the error made by unavailable().
 */
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include "Tarnwick/Platform/Media/MediaPlugin.h"

namespace tarnwick {

namespace {

// The media plugin, or nothing when it cannot be had (kestrin::FeaturePlugin logs why).
const MediaPlugin* media()
{
    const auto* opened = std::get_if<const MediaPlugin*>(&kestrin::FeaturePlugin::shared<MediaPlugin>());
    return opened ? *opened : nullptr;
}

// Meant for use after media() gave null: it turns the stored plugin error into a CaptureError,
// with an empty text when no error is stored.
CaptureError unavailable()
{
    const auto* error = std::get_if<kestrin::PluginError>(&kestrin::FeaturePlugin::shared<MediaPlugin>());
    return CaptureError::captureFailed(error ? error->description : QString());
}

} // namespace

std::optional<QImage> VideoFiles::thumbnail(const QString& movie, int maxPixels)
{
    return media() ? media()->thumbnail(movie, maxPixels) : std::nullopt;
}

std::optional<QSize> VideoFiles::pixelSize(const QString& movie)
{
    return media() ? media()->pixelSize(movie) : std::nullopt;
}

std::optional<double> VideoFiles::duration(const QString& movie)
{
    return media() ? media()->duration(movie) : std::nullopt;
}

std::optional<CaptureError> VideoFiles::repackage(const QString& source, const QString& destination)
{
    // An empty result means success here, unlike in the queries above, so a missing plugin has to
    // be returned as an error.
    return media() ? media()->repackage(source, destination) : unavailable();
}

std::optional<CaptureError> VideoFiles::recover(const QString& source, const QString& destination)
{
    return media() ? media()->recover(source, destination) : unavailable();
}

std::optional<VideoFiles::GifFailure> VideoFiles::exportGIF(const QString& movie, const QString& gif,
                                                            RecordingSettings::GIFQuality quality,
                                                            const CancellationToken& cancel)
{
    // Reported as the CaptureError alternative, which keeps it distinct from a cancelled export.
    if (!media())
        return unavailable();
    return media()->exportGIF(movie, gif, quality, cancel);
}

} // namespace tarnwick
