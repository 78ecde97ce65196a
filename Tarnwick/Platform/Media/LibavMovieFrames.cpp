/*
 * Answers requests for movie pictures by time, from one decoder that runs forward between seeks.
 * The requests share two held frames: m_shown, the last one passed to answer(), and m_ahead, the
 * one after it when a search had to decode past its target. Frames are pulled through decodeNext()
 * and end in answer(), which scales the picture and records the new position. Nothing here locks
 * that state, so calls must not overlap.
 */
#include "Tarnwick/Platform/Media/LibavMovieFrames.h"

#include "Tarnwick/Core/Images/Bitmap.h"

#include <QColorSpace>

namespace tarnwick {

namespace {

// Pictures stamped this close to a time count as starting at it.
constexpr double timeSlack = 1e-4;

// Swaps the sides for a quarter turn: a picture shown at 1080x1920 with rotation 90 is scaled to
// 1920x1080 first.
QSize unturned(QSize shown, int rotation)
{
    return rotation % 180 == 0 ? shown : shown.transposed();
}

} // namespace

LibavMovieFrames::LibavMovieFrames(std::unique_ptr<VideoDecoder> decoder) : m_decoder(std::move(decoder)) { }

CaptureResult<std::unique_ptr<MovieFrames>> LibavMovieFrames::open(const QString& movie, int threads)
{
    auto opened = VideoDecoder::open(movie, threads > 0 ? threads : defaultThreads);
    if (!opened)
        return opened.error();
    return std::unique_ptr<MovieFrames>(new LibavMovieFrames(std::move(opened).value()));
}

double LibavMovieFrames::duration() const
{
    return m_decoder->source().duration().value_or(0);
}

bool LibavMovieFrames::hasSound() const
{
    return !m_decoder->source().audioStreams().empty();
}

QSize LibavMovieFrames::displaySize() const
{
    return m_decoder->source().displaySize();
}

Libav::Frame LibavMovieFrames::decodeNext()
{
    // Moving out empties m_ahead, so the held frame is given once and the next call goes on to the
    // decoder.
    if (m_ahead)
        return std::move(m_ahead);
    const AVFrame* frame = m_decoder->next();
    return frame ? Libav::Frame(av_frame_clone(frame)) : Libav::Frame();
}

void LibavMovieFrames::seekBefore(double seconds)
{
    // Both frames belong to the old position; a leftover m_ahead would come out of decodeNext()
    // before the pictures at the new one.
    m_shown.reset();
    m_ahead.reset();
    m_decoder->seek(seconds);
}

std::optional<MoviePicture> LibavMovieFrames::answer(Libav::Frame frame, QSize bounds)
{
    // m_shown is left alone here, so nextPicture() past the end keeps the last position.
    if (!frame)
        return std::nullopt;
    const VideoDecoder& decoder = *m_decoder;
    const QSize shown = fittedSize(decoder.source().displaySize(), bounds);
    QImage image = m_decoder->picture(*frame, unturned(shown, decoder.source().rotation()));
    const double time = decoder.time(*frame);
    // Recorded even when the conversion failed, because the decoder has moved past this frame
    // either way.
    m_shown = std::move(frame);
    if (image.isNull())
        return std::nullopt;
    // Opaque, so already premultiplied: the application's standard bitmap.
    image.reinterpretAsFormat(Bitmap::standardFormat);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return MoviePicture{std::move(image), time};
}

bool LibavMovieFrames::reachesOnward(double seconds) const
{
    if (!m_shown)
        return false;
    const double shown = m_decoder->time(*m_shown);
    if (shown > seconds + timeSlack)
        return false;
    // A seek lands on the key frame before the time: no nearer than the last answer unless
    // a key frame lies between them.
    if (const std::optional<double> key = m_decoder->keyFrameBefore(seconds))
        return *key <= shown + timeSlack;
    // Without an index, from 3.0 a request for 3.9 decodes on, and one for 4.0 seeks.
    return seconds - shown < decodeAheadSeconds;
}

std::optional<MoviePicture> LibavMovieFrames::pictureAt(double seconds, QSize bounds)
{
    const VideoDecoder& decoder = *m_decoder;
    if (!reachesOnward(seconds))
        seekBefore(seconds);
    // The last picture starting at or before the time; the first one when none does.
    Libav::Frame best = std::move(m_shown);
    while (Libav::Frame next = decodeNext()) {
        // With pictures at 0, 0.04 and 0.08, a request for 0.05 keeps 0.04 and holds back 0.08 for
        // the next call.
        if (best && decoder.time(*next) > seconds + timeSlack) {
            m_ahead = std::move(next);
            break;
        }
        best = std::move(next);
        if (decoder.time(*best) > seconds + timeSlack)
            break;
    }
    return answer(std::move(best), bounds);
}

std::optional<MoviePicture> LibavMovieFrames::pictureNear(double seconds, double tolerance, QSize bounds)
{
    seekBefore(seconds);
    Libav::Frame best;
    while (Libav::Frame next = decodeNext()) {
        const double time = m_decoder->time(*next);
        if (best && time > seconds + timeSlack) {
            m_ahead = std::move(next);
            break;
        }
        best = std::move(next);
        // The first picture within the tolerance ends the search: for 10 with tolerance 0.5, a
        // picture at 9.52 is taken without decoding up to 10.
        if (time >= seconds - tolerance)
            break;
    }
    return answer(std::move(best), bounds);
}

std::optional<MoviePicture> LibavMovieFrames::nextPicture(QSize bounds)
{
    return answer(decodeNext(), bounds);
}

std::optional<MoviePicture> LibavMovieFrames::catchUpTo(double seconds, QSize bounds)
{
    Libav::Frame best = decodeNext();
    int passed = 0;
    // Never seeks, and does not answer m_shown again. At 0.10 with 0.04, 0.08 and 0.12 to come, it
    // answers 0.08, holds 0.12 and counts one picture passed over.
    while (best && m_decoder->time(*best) < seconds) {
        Libav::Frame next = decodeNext();
        if (!next)
            break;
        if (m_decoder->time(*next) > seconds + timeSlack) {
            m_ahead = std::move(next);
            break;
        }
        best = std::move(next);
        ++passed;
    }
    std::optional<MoviePicture> picture = answer(std::move(best), bounds);
    if (picture)
        picture->passedOver = passed;
    return picture;
}

} // namespace tarnwick
