/*
 * Picks a GIF's frame rate and count from the movie's length, then derives each delay from the
 * same rate.
 */
#include "Tarnwick/Platform/Media/GifTiming.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

GifTiming GifTiming::make(double seconds, RecordingSettings::GIFQuality quality)
{
    GifTiming timing;
    const double perSecond = double(tarnwick::framesPerSecond(quality));
    const double wholeRate = std::trunc(maxFrames / seconds);
    timing.framesPerSecond = wholeRate >= 2 ? std::min(perSecond, wholeRate) : maxFrames / seconds;
    // The tiny addition keeps a product just below a whole number from losing a frame. A
    // 1000-second movie gets 0.9 per second and 900 frames.
    const double count = std::floor(seconds * timing.framesPerSecond + 1e-9);
    timing.frameCount = int(std::clamp(count, 1.0, double(maxFrames)));
    return timing;
}

QSize GifTiming::maxFrameSize(RecordingSettings::GIFQuality quality)
{
    const int width = int(maxWidth(quality));
    return QSize(width, 4 * width);
}

int GifTiming::delayHundredths(int i) const
{
    const auto at = [this](int frame) { return std::llround(std::ceil(100.0 * frame / framesPerSecond - 1e-9)); };
    return int(std::max<long long>(1, at(i + 1) - at(i)));
}

} // namespace tarnwick
