/*
 * Exports an edited movie by running one pump for the video and one for each sound track kept, all
 * feeding a single ExportWriter. The source is examined first, to settle the kept range and
 * whether each track is copied or encoded again; the pumps then open it themselves by path. The
 * writer starts once the pumps exist, and finishes only after all of them ended without failure.
 * The calling thread blocks until then, watching for failures.
 */
#include "Tarnwick/Platform/Media/LibavVideoExport.h"

#include "Tarnwick/Platform/Media/AudioPump.h"
#include "Tarnwick/Platform/Media/ExportWriter.h"
#include "Tarnwick/Platform/Media/MovieSource.h"
#include "Tarnwick/Platform/Media/SerialQueue.h"
#include "Tarnwick/Platform/Media/TrackCopyPump.h"
#include "Tarnwick/Platform/Media/VideoEncodePump.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace tarnwick {

namespace {

using Pumps = std::vector<std::unique_ptr<ExportPump>>;

// Runs every pump on a queue of its own and waits for all of them; meanwhile it looks every
// watchInterval for a failed reader or writer, and then stops every pump once.
std::optional<CaptureError> runPumps(const Pumps& pumps, ExportWriter& writer)
{
    std::mutex mutex;
    std::condition_variable ended;
    // Set to the full count before any pump starts, so one that ends early cannot bring it to zero
    // while others are still to be started.
    size_t running = pumps.size();
    {
        // The queues sit in an inner scope so that they are gone before the mutex and condition
        // variable their callbacks use, and before the failures are collected below.
        std::vector<std::unique_ptr<SerialQueue>> queues;
        for (const auto& pump : pumps) {
            queues.push_back(std::make_unique<SerialQueue>(QString::fromLatin1(VideoExporter::queueLabel)));
            pump->run(*queues.back(), [&] {
                std::lock_guard lock(mutex);
                --running;
                ended.notify_all();
            });
        }
        // Called while the pumps are working, so readerFailure() and failure() must be callable
        // from this thread at that time.
        const auto failing = [&] {
            return writer.failure().has_value()
                   || std::any_of(pumps.begin(), pumps.end(), [](const auto& pump) { return pump->readerFailure(); });
        };
        bool aborted = false;
        std::unique_lock lock(mutex);
        // wait_for() gives false only when the interval passed with pumps still running. Aborting
        // does not end the loop: each pump must still report its end.
        while (!ended.wait_for(lock, VideoExporter::watchInterval, [&] { return running == 0; })) {
            if (!aborted && failing()) {
                // The mutex is held here, so abort() must not call a pump's end callback on this
                // thread, which would lock it again.
                for (const auto& pump : pumps)
                    pump->abort();
                aborted = true;
            }
        }
    }
    // The specific errors come first, readers in pump order and then the writer; a pump that
    // merely says it failed gives the general error.
    for (const auto& pump : pumps) {
        if (auto failed = pump->readerFailure())
            return failed;
    }
    if (auto failed = writer.failure())
        return failed;
    if (std::any_of(pumps.begin(), pumps.end(), [](const auto& pump) { return pump->failed(); }))
        return CaptureError::encodingFailed();
    return std::nullopt;
}

} // namespace

std::optional<CaptureError> LibavVideoExport::exportMovie(const QString& source, const QString& destination,
                                                          const VideoEdit& edit, const VideoEncoding& encoding,
                                                          VideoExporter::FileType fileType)
{
    struct SoundTrack {
        int index = 0;
        bool copied = false;
    };
    std::vector<SoundTrack> soundTracks;
    int videoTrack = 0;
    std::optional<VideoExporter::Range> range;
    {
        // This scope closes the probing reader before anything is written. Its checks also come
        // before the old destination is removed, so an unusable source leaves that file in place.
        const CaptureResult<MovieSource> movie = MovieSource::open(source);
        if (!movie)
            return movie.error();
        if (!movie->videoStream())
            return CaptureError::encodingFailed();
        const std::optional<double> duration = movie->duration();
        if (!duration)
            return CaptureError::encodingFailed();
        range = VideoExporter::keptRange(*duration, edit);
        if (!range)
            return CaptureError::encodingFailed();
        videoTrack = *movie->videoStream();
        // Without compression and at the same volume, AAC sound is copied as it is stored:
        // encoding it again would lose quality and take most of the time.
        const bool sameSound = !encoding.asCompressed() && float(edit.gain) == 1.0f;
        if (edit.includesAudio) {
            for (const int track : movie->audioStreams()) {
                // Decided for each track: at gain 1 without compression an AAC track is copied
                // while one in another codec beside it is encoded; at gain 0.5 both are encoded.
                const bool aac = movie->context()->streams[track]->codecpar->codec_id == AV_CODEC_ID_AAC;
                soundTracks.push_back(SoundTrack{track, sameSound && aac});
            }
        }
    }
    QFile::remove(destination);
    const auto container
        = fileType == VideoExporter::FileType::mpeg4 ? MovieRewrap::Container::mp4 : MovieRewrap::Container::quickTime;
    std::optional<CaptureError> failure;
    {
        auto created = ExportWriter::create(destination, container);
        if (!created)
            return created.error();
        ExportWriter& writer = *created.value();
        const ExportPump::Range kept{range->start, range->end};
        // Declared after the writer, so the pumps that were given a reference to it are destroyed
        // first.
        Pumps pumps;
        auto video = encoding.asCompressed() ? VideoEncodePump::create(source, writer, kept, *encoding.asCompressed())
                                             : TrackCopyPump::create(source, videoTrack, writer, kept);
        if (!video)
            return video.error();
        pumps.push_back(std::move(video).value());
        for (const SoundTrack& track : soundTracks) {
            auto sound = track.copied ? TrackCopyPump::create(source, track.index, writer, kept)
                                      : AudioPump::create(source, track.index, writer, kept, float(edit.gain));
            if (!sound)
                return sound.error();
            pumps.push_back(std::move(sound).value());
        }
        // Each step runs only if the one before succeeded, so finish() is not called on a movie
        // whose pumps failed.
        failure = writer.start();
        if (!failure)
            failure = runPumps(pumps, writer);
        if (!failure)
            failure = writer.finish();
    }
    // A half-written movie is no use to anyone.
    if (failure)
        QFile::remove(destination);
    return failure;
}

} // namespace tarnwick
