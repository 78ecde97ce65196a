/*
 * Gives the program that loads this module a table of plain function pointers, through which it
 * reaches the recorder and the movie functions. The entry has C linkage and default visibility so
 * that it can be looked up by its unmangled name.
 */
#include "Tarnwick/Platform/Media/LibavMovieFrames.h"
#include "Tarnwick/Platform/Media/LibavMovieSound.h"
#include "Tarnwick/Platform/Media/LibavVideoExport.h"
#include "Tarnwick/Platform/Media/LibavVideoFiles.h"
#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"
#include "Tarnwick/Platform/Media/MediaPlugin.h"

// The module brackwen-media's one entry.
extern "C" __attribute__((visibility("default"))) const void* brackwen_media_plugin()
{
    using namespace tarnwick;
    // Built on the first call and kept in static storage, so the returned pointer holds while the
    // module stays loaded.
    static const MediaPlugin plugin{
        .version = MediaPlugin::name.version,
        .screenRecorder = [](XcbConnection& x) -> std::unique_ptr<ScreenRecording> {
            return std::make_unique<LiveScreenRecorder>(x);
        },
        .thumbnail = LibavVideoFiles::thumbnail,
        .pixelSize = LibavVideoFiles::pixelSize,
        .duration = LibavVideoFiles::duration,
        .repackage = LibavVideoFiles::repackage,
        .recover = LibavVideoFiles::recover,
        .exportGIF = LibavVideoFiles::exportGIF,
        .exportMovie = LibavVideoExport::exportMovie,
        .openFrames = LibavMovieFrames::open,
        .openSound = LibavMovieSound::open,
    };
    return &plugin;
}
