#pragma once

#include "Tarnwick/Core/Settings/RecordingSettings.h"

#include <QSize>

#include <vector>

namespace tarnwick {

// Which moments of a movie become GIF frames, and how long each is shown.
struct GifTiming {
    static constexpr int maxFrames = 900;

    double framesPerSecond = 1;
    int frameCount = 1;

    // The quality's frame rate, lowered to a whole number so that the movie gives at most
    // maxFrames frames; a movie too long even for 2 frames per second is spread over exactly
    // maxFrames frames. At least one frame. `seconds` must be above 0.
    static GifTiming make(double seconds, RecordingSettings::GIFQuality quality);
    // The largest frame of the quality: its width limit, and four times that as height.
    static QSize maxFrameSize(RecordingSettings::GIFQuality quality);

    // Frame i is the movie at i / framesPerSecond.
    double frameTime(int i) const { return i / framesPerSecond; }
    // GIF delays are whole hundredths of a second: frame i shows from ceil(100 i / r) to
    // ceil(100 (i + 1) / r), so the rounding spreads (7, 7, 6 at 15 per second) and the
    // animation keeps the movie's pace.
    int delayHundredths(int i) const;
};

} // namespace tarnwick
