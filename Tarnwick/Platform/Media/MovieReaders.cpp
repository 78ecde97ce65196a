/*
 * Opens a movie's pictures and its sound through one media plugin that both calls share. Each open
 * asks media() for the plugin first and returns its error when there is none; otherwise the
 * plugin's own answer is passed on unchanged.
 */
#include "Tarnwick/Platform/Media/MediaPlugin.h"
#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/MovieSound.h"

namespace tarnwick {

namespace {

std::variant<const MediaPlugin*, CaptureError> media()
{
    const auto& shared = kestrin::FeaturePlugin::shared<MediaPlugin>();
    if (const auto* opened = std::get_if<const MediaPlugin*>(&shared))
        return *opened;
    // Not a plugin pointer, so the variant holds the PluginError.
    return CaptureError::captureFailed(std::get<kestrin::PluginError>(shared).description);
}

} // namespace

CaptureResult<std::unique_ptr<MovieFrames>> MovieFrames::open(const QString& movie, int threads)
{
    const auto plugin = media();
    if (const auto* error = std::get_if<CaptureError>(&plugin))
        return *error;
    return std::get<const MediaPlugin*>(plugin)->openFrames(movie, threads);
}

CaptureResult<std::unique_ptr<MovieSound>> MovieSound::open(const QString& movie)
{
    const auto plugin = media();
    if (const auto* error = std::get_if<CaptureError>(&plugin))
        return *error;
    return std::get<const MediaPlugin*>(plugin)->openSound(movie);
}

} // namespace tarnwick
