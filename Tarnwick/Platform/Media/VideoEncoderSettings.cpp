#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"

#include "Tarnwick/Core/Geometry/RecordingGeometry.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <sched.h>

namespace tarnwick {

namespace {

// x264's "veryfast" keeps up with about this many pixels a second on one core of an ordinary
// machine, "superfast" with twice as many; beyond that only "ultrafast" does. Grabbing and
// colour conversion take their share too.
constexpr double veryfastPixelsPerCore = 40e6;
constexpr double superfastPixelsPerCore = 80e6;

QByteArray presetFor(bool hevc, double pixelsPerSecond, int cores)
{
    // x265 is several times slower than x264 at any setting: always its fastest.
    if (hevc)
        return "ultrafast";
    const double perCore = pixelsPerSecond / std::max(1, cores);
    if (perCore <= veryfastPixelsPerCore)
        return "veryfast";
    return perCore <= superfastPixelsPerCore ? "superfast" : "ultrafast";
}

} // namespace

int VideoEncoderSettings::availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

VideoEncoderSettings VideoEncoderSettings::make(int width, int height, const RecordingSettings& settings, int cores)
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
    result.preset = presetFor(hevc, double(width) * height * fps, cores);
    result.cores = std::max(1, cores);
    return result;
}

std::optional<VideoEncoderSettings> VideoEncoderSettings::lighter(const RecordingSettings& settings) const
{
    if (preset == "veryfast" || preset == "superfast") {
        VideoEncoderSettings faster = *this;
        faster.preset = preset == "veryfast" ? "superfast" : "ultrafast";
        return faster;
    }
    const int half = framesPerSecond / 2;
    if (half < minFramesPerSecond)
        return std::nullopt;
    RecordingSettings slower = settings;
    slower.framesPerSecond = half;
    VideoEncoderSettings result = make(width, height, slower, cores);
    result.preset = "ultrafast";
    return result;
}

} // namespace tarnwick
