#pragma once

#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/VideoDecoder.h"

namespace tarnwick {

// MovieFrames over FFmpeg's decoder. It keeps the picture last answered and the one decoded
// after it, so that playback and short moves forward go on decoding where they are.
class LibavMovieFrames final : public MovieFrames {
public:
    // How far ahead of the last answer pictureAt() decodes on instead of seeking, in a movie
    // without an index of its key frames (with one, it decodes on up to the next key frame).
    static constexpr double decodeAheadSeconds = 1.0;

    // Decoding threads when the caller leaves it open. A frame thread decodes pictures ahead,
    // so each answer waits for as many pictures past it, and starting the threads delays the
    // first picture badly on a busy machine; two keep 1080p at 60 per second playing.
    static constexpr int defaultThreads = 2;

    static CaptureResult<std::unique_ptr<MovieFrames>> open(const QString& movie, int threads);

    double duration() const override;
    bool hasSound() const override;
    QSize displaySize() const override;
    std::optional<MoviePicture> pictureAt(double seconds, QSize bounds) override;
    std::optional<MoviePicture> pictureNear(double seconds, double tolerance, QSize bounds) override;
    std::optional<MoviePicture> nextPicture(QSize bounds) override;
    std::optional<MoviePicture> catchUpTo(double seconds, QSize bounds) override;

private:
    explicit LibavMovieFrames(std::unique_ptr<VideoDecoder> decoder);
    // The next decoded picture, the one held back first.
    Libav::Frame decodeNext();
    // Whether decoding on from the last answer reaches `seconds` no slower than a seek.
    bool reachesOnward(double seconds) const;
    // Seeks to the key frame before `seconds`; the held pictures are dropped.
    void seekBefore(double seconds);
    std::optional<MoviePicture> answer(Libav::Frame frame, QSize bounds);

    std::unique_ptr<VideoDecoder> m_decoder;
    Libav::Frame m_shown;  // the last picture answered
    Libav::Frame m_ahead;  // decoded after it, not yet answered
};

} // namespace tarnwick
