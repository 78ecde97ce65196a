#pragma once

#include "Tarnwick/Platform/Result.h"

#include <QString>

#include <memory>
#include <vector>

namespace tarnwick {

// The first sound track of a movie, decoded for playback as interleaved 32-bit float stereo
// at 48 kHz whatever it was stored as. Blocking: one worker thread at a time.
class MovieSound {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    // Fails for a movie without sound.
    static CaptureResult<std::unique_ptr<MovieSound>> open(const QString& movie);

    virtual ~MovieSound() = default;

    // The next read() starts exactly at `seconds`; false when the movie cannot seek.
    virtual bool seek(double seconds) = 0;
    // The next samples; empty at the end of the track.
    virtual std::vector<float> read() = 0;
};

} // namespace tarnwick
