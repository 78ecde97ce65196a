#pragma once

#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"
#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/MovieSound.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/Media/VideoExporter.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <memory>

namespace tarnwick {

class XcbConnection;

// Recording, reading and writing movies and GIFs through FFmpeg (with its codecs), giflib
// and libimagequant: the module brackwen-media, opened the first time a movie is recorded,
// read or written. VideoFiles, VideoExporter and LazyScreenRecorder call it.
struct MediaPlugin {
    static constexpr kestrin::PluginName name{"brackwen-media.so", "brackwen_media_plugin", 2};

    int version;
    // A LiveScreenRecorder.
    std::unique_ptr<ScreenRecording> (*screenRecorder)(XcbConnection& x);
    // As VideoFiles and VideoExporter::exportMovie() describe them.
    std::optional<QImage> (*thumbnail)(const QString& movie, int maxPixels);
    std::optional<QSize> (*pixelSize)(const QString& movie);
    std::optional<double> (*duration)(const QString& movie);
    std::optional<CaptureError> (*repackage)(const QString& source, const QString& destination);
    std::optional<CaptureError> (*recover)(const QString& source, const QString& destination);
    std::optional<VideoFiles::GifFailure> (*exportGIF)(const QString& movie, const QString& gif,
                                                       RecordingSettings::GIFQuality quality,
                                                       const CancellationToken& cancel);
    std::optional<CaptureError> (*exportMovie)(const QString& source, const QString& destination,
                                               const VideoEdit& edit, const VideoEncoding& encoding,
                                               VideoExporter::FileType fileType);
    // As MovieFrames::open() and MovieSound::open() describe them.
    CaptureResult<std::unique_ptr<MovieFrames>> (*openFrames)(const QString& movie, int threads);
    CaptureResult<std::unique_ptr<MovieSound>> (*openSound)(const QString& movie);
};

} // namespace tarnwick
