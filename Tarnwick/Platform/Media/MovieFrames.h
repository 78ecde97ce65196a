#pragma once

#include "Tarnwick/Platform/Result.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace tarnwick {

// A picture of a movie and the time it is shown from, in seconds from the movie's start.
struct MoviePicture {
    QImage image;
    double time = 0;
    // Pictures decoded before this one and passed over unconverted (late in playback).
    int passedOver = 0;
};

// The pictures of one movie for a player: the one shown at any time, and the ones after it
// in order. Each reader opens its own; blocking, so used from one worker thread at a time.
class MovieFrames {
public:
    // The movie's first video track; `threads` 0: a few, fit for playback and quick answers.
    static CaptureResult<std::unique_ptr<MovieFrames>> open(const QString& movie, int threads = 0);

    virtual ~MovieFrames() = default;

    // Seconds; 0 when the movie does not say.
    virtual double duration() const = 0;
    virtual bool hasSound() const = 0;
    // As shown (a quarter turn swaps the sides).
    virtual QSize displaySize() const = 0;

    // Exactly the picture shown at `seconds`: the last one starting at or before it (the
    // first picture for earlier times), at most `bounds` large. A later time close ahead
    // decodes on from the last answer instead of seeking back to a key frame.
    virtual std::optional<MoviePicture> pictureAt(double seconds, QSize bounds) = 0;
    // A picture at most `tolerance` away from `seconds`: cheaper, for thumbnails.
    virtual std::optional<MoviePicture> pictureNear(double seconds, double tolerance, QSize bounds) = 0;
    // The picture after the last one answered; nothing at the end of the movie.
    virtual std::optional<MoviePicture> nextPicture(QSize bounds) = 0;
    // For playback that fell behind: the picture shown at `seconds`, decoding on from the last
    // answer (never back); the ones before it are decoded, as they must be, but not converted.
    // When the next picture starts after `seconds`, that one, as nextPicture() gives it.
    virtual std::optional<MoviePicture> catchUpTo(double seconds, QSize bounds) = 0;
};

} // namespace tarnwick
