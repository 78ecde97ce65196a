#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"

#include "Tarnwick/Core/RecordingGeometry.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

VideoEncoderSettings VideoEncoderSettings::make(int width, int height, const RecordingSettings& settings)
{
    // The settings offer 24, 30 and 60; anything stored beyond reason is held to that range.
    const int fps = int(std::clamp<qint64>(settings.framesPerSecond, 1, 240));
    VideoEncoderSettings result;
    const bool hevc = settings.codec == RecordingSettings::Codec::hevc;
    result.encoder = hevc ? "libx265" : "libx264";
    result.width = width;
    result.height = height;
    result.framesPerSecond = fps;
    result.bitRate = RecordingGeometry::bitRate(width, height, fps, bitsPerPixel(settings.quality));
    // At most every fps/2 frames and every half second: the same at a steady frame rate.
    result.maxKeyFrameInterval = fps < 2 ? 1 : std::max(1, int(std::floor(fps * maxKeyFrameIntervalDuration)));
    if (!hevc)
        result.profile = "high";
    return result;
}

} // namespace tarnwick
