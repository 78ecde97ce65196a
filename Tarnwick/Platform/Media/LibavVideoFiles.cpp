/*
 * Reads facts and thumbnails from movies, rewraps them into another container and turns them into
 * GIFs. The rewrapping methods use the reading ones to check their result. For a GIF, one thread
 * decodes and picks the picture for each frame time, a thread pool quantises several at once, and
 * the first thread writes them in order. The output path is cleared before a GIF is written and
 * again if writing fails.
 */
#include "Tarnwick/Platform/Media/LibavVideoFiles.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Platform/Media/GifTiming.h"
#include "Tarnwick/Platform/Media/GifWriter.h"
#include "Tarnwick/Platform/Media/MovieRewrap.h"
#include "Tarnwick/Platform/Media/VideoDecoder.h"

#include <QColorSpace>
#include <QFile>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>

namespace tarnwick {

namespace {

constexpr double thumbnailTime = 0.1;

// The size to scale a decoded picture to, before its turn, for a shown size.
QSize unturned(QSize shown, int rotation)
{
    return rotation % 180 == 0 ? shown : shown.transposed();
}

} // namespace

std::optional<QImage> LibavVideoFiles::thumbnail(const QString& movie, int maxPixels)
{
    // A single decoding thread is enough here, as only the few pictures up to thumbnailTime are
    // needed.
    auto opened = VideoDecoder::open(movie, 1);
    if (!opened || maxPixels < 1)
        return std::nullopt;
    VideoDecoder& decoder = *opened.value();
    decoder.seek(thumbnailTime);
    Libav::Frame held;
    while (const AVFrame* frame = decoder.next()) {
        const double time = decoder.time(*frame);
        // Keeps the last picture begun by 0.1: with pictures at 0.08 and 0.12 it is 0.08. A movie
        // that ends sooner gives its last picture, and one that starts later its first.
        if (held && time > thumbnailTime + 1e-6)
            break;
        held.reset(av_frame_clone(frame));
        if (!held || time >= thumbnailTime - 1e-6)
            break;
    }
    if (!held)
        return std::nullopt;
    const int rotation = decoder.source().rotation();
    // maxPixels limits each side, not the number of pixels in the whole picture.
    const QSize shown = fittedSize(decoder.source().displaySize(), QSize(maxPixels, maxPixels));
    QImage image = decoder.picture(*held, unturned(shown, rotation));
    if (image.isNull())
        return std::nullopt;
    // Opaque, so already premultiplied: the application's standard bitmap.
    image.reinterpretAsFormat(Bitmap::standardFormat);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

std::optional<QSize> LibavVideoFiles::pixelSize(const QString& movie)
{
    const CaptureResult<MovieSource> source = MovieSource::open(movie);
    // A movie with sound alone has no size and gives nothing here, although duration() may still
    // answer for it.
    if (!source || !source->videoStream() || source->naturalSize().isEmpty())
        return std::nullopt;
    return source->displaySize();
}

std::optional<double> LibavVideoFiles::duration(const QString& movie)
{
    const CaptureResult<MovieSource> source = MovieSource::open(movie);
    if (!source)
        return std::nullopt;
    return source->duration();
}

namespace {

// A copy replaces its source once it is made, so it must read back: it opens, has a length
// and a size, and a picture of it decodes. One that does not is removed.
std::optional<CaptureError> rewrap(const QString& source, const QString& destination,
                                   MovieRewrap::Container container)
{
    if (auto failed = MovieRewrap::run(source, destination, container))
        return failed;
    const std::optional<double> seconds = LibavVideoFiles::duration(destination);
    // The checks run from left to right and stop at the first that fails, so a picture is decoded
    // only when the length and size were found.
    if (seconds && *seconds > 0 && LibavVideoFiles::pixelSize(destination) && LibavVideoFiles::thumbnail(destination, 64))
        return std::nullopt;
    QFile::remove(destination);
    return CaptureError::writeFailed(QStringLiteral("The rewrapped movie cannot be read back"));
}

} // namespace

std::optional<CaptureError> LibavVideoFiles::repackage(const QString& source, const QString& destination)
{
    // The container is MP4 whatever the destination is called, whereas recover() chooses it from
    // the destination path.
    return rewrap(source, destination, MovieRewrap::Container::mp4);
}

std::optional<CaptureError> LibavVideoFiles::recover(const QString& source, const QString& destination)
{
    return rewrap(source, destination, MovieRewrap::containerFor(destination));
}

namespace {

// Quantises frames on a pool of its own, several at once, and hands them to the writer in
// order, with as many in flight as keep every core busy.
class GifPipeline {
public:
    GifPipeline(GifWriter& writer, const GifTiming& timing, GifWriter::Options options)
        : m_writer(writer),
          m_timing(timing),
          m_options(options)
    {
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        // Twice the threads, so that finished work and waiting work overlap. With 8 threads, up to
        // 16 pictures stay queued and the 17th push first waits for the oldest, which bounds the
        // memory held in pictures.
        m_limit = 2 * m_pool.maxThreadCount();
    }
    // Also reached on an early return after a failure or cancellation: the work already queued is
    // waited for, and its results are dropped unwritten.
    ~GifPipeline() { m_pool.waitForDone(); }

    std::optional<CaptureError> push(int index, QImage picture)
    {
        // The task gets its own copies of the picture and options and never touches the writer,
        // which is used only on the thread calling push() and drain(). QImage shares its pixels,
        // so the copy is cheap.
        m_queue.push_back({index, QtConcurrent::run(&m_pool, [picture = std::move(picture), options = m_options] {
                               return GifWriter::quantize(picture, options);
                           })});
        return m_queue.size() > size_t(m_limit) ? pop() : std::nullopt;
    }
    std::optional<CaptureError> drain()
    {
        while (!m_queue.empty()) {
            if (auto failed = pop())
                return failed;
        }
        return std::nullopt;
    }

private:
    // Takes the oldest picture, waiting if it is not ready, so the order of writing is the order
    // of pushing however the tasks finish.
    std::optional<CaptureError> pop()
    {
        // The binding holds a new pair, not a reference into the queue, so it outlives
        // pop_front().
        auto [index, future] = std::move(m_queue.front());
        m_queue.pop_front();
        const std::optional<GifWriter::Frame> frame = future.result();
        // A frame that cannot be quantised is left out, as one that cannot be decoded.
        return frame ? m_writer.add(*frame, m_timing.delayHundredths(index)) : std::nullopt;
    }

    GifWriter& m_writer;
    const GifTiming m_timing;
    const GifWriter::Options m_options;
    QThreadPool m_pool;
    int m_limit = 2;
    std::deque<std::pair<int, QFuture<std::optional<GifWriter::Frame>>>> m_queue;
};

std::optional<VideoFiles::GifFailure> writeFrames(VideoDecoder& decoder, GifWriter& writer, const GifTiming& timing,
                                                  const GifWriter::Options& options, QSize scaled,
                                                  const CancellationToken& cancel)
{
    GifPipeline pipeline(writer, timing, options);
    Libav::Frame held;
    QImage heldPicture;
    int next = 0;
    // Queues the held picture as GIF frame `next`. The index advances even when the picture could
    // not be converted, so later frames keep their own delays and the loops still end.
    const auto emitHeld = [&]() -> std::optional<VideoFiles::GifFailure> {
        if (cancel.isCancelled())
            return kestrin::OperationCancelled{};
        // Converted only when first needed and kept until another picture is held: pictures no
        // frame time falls on are never scaled, and a still stretch spanning many frames is scaled
        // once.
        if (heldPicture.isNull())
            heldPicture = decoder.picture(*held, scaled);
        if (!heldPicture.isNull()) {
            if (auto failed = pipeline.push(next, heldPicture))
                return *failed;
        }
        ++next;
        return std::nullopt;
    };
    // Frame i shows the picture on screen at its time: the last one that began by then.
    while (next < timing.frameCount) {
        if (cancel.isCancelled())
            return kestrin::OperationCancelled{};
        const AVFrame* frame = decoder.next();
        if (!frame)
            break;
        const double time = decoder.time(*frame);
        // A picture's arrival settles the frames before it. With frames at 0 and 0.1 and pictures
        // at 0, 0.08 and 0.12, the arrival of 0.12 gives 0.08 to the frame at 0.1. One starting
        // within a millisecond after a frame time counts as begun by then.
        while (next < timing.frameCount && timing.frameTime(next) < time - 1e-3) {
            // Frames due before the movie's first picture show that first picture.
            if (!held) {
                held.reset(av_frame_clone(frame));
                heldPicture = QImage();
            }
            if (auto failed = emitHeld())
                return failed;
        }
        held.reset(av_frame_clone(frame));
        heldPicture = QImage();
        if (!held)
            return CaptureError::encodingFailed();
    }
    // No later picture comes to settle the remaining frames, so the last one fills them up to
    // frameCount. With nothing decoded, none are written and exportGIF() reports the failure.
    while (held && next < timing.frameCount) {
        if (auto failed = emitHeld())
            return failed;
    }
    // The queue still holds the last pictures, which push() writes only when newer ones displace
    // them.
    if (auto failed = pipeline.drain())
        return *failed;
    return std::nullopt;
}

} // namespace

std::optional<LibavVideoFiles::GifFailure> LibavVideoFiles::exportGIF(const QString& movie, const QString& gif,
                                                             RecordingSettings::GIFQuality quality,
                                                             const CancellationToken& cancel)
{
    auto opened = VideoDecoder::open(movie);
    if (!opened)
        return opened.error();
    VideoDecoder& decoder = *opened.value();
    const std::optional<double> seconds = decoder.source().duration();
    // Written as a negation so that a length that is not a number is refused along with zero and
    // negative ones.
    if (!seconds || !(*seconds > 0) || decoder.source().displaySize().isEmpty())
        return CaptureError::encodingFailed();
    const GifTiming timing = GifTiming::make(*seconds, quality);
    const GifWriter::Options options = GifWriter::options(quality);
    const QSize shown = fittedSize(decoder.source().displaySize(), GifTiming::maxFrameSize(quality));

    QFile::remove(gif);
    std::optional<GifFailure> failure;
    {
        // The writer lives in this scope, so it is destroyed before a failed file is removed
        // below.
        auto created = GifWriter::create(gif, shown, options);
        if (!created) {
            failure = created.error();
        } else {
            GifWriter& writer = *created.value();
            // The writer was given the size as shown, but decoding needs the size before the turn;
            // for a quarter turn the two have their sides swapped.
            failure = writeFrames(decoder, writer, timing, options, unturned(shown, decoder.source().rotation()),
                                  cancel);
            if (!failure && writer.framesWritten() == 0)
                failure = CaptureError::encodingFailed();
            if (!failure) {
                if (auto finished = writer.finish())
                    failure = *finished;
            }
        }
    }
    if (failure)
        QFile::remove(gif);
    return failure;
}

} // namespace tarnwick
