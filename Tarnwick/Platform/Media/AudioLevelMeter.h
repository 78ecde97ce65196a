#pragma once

#include "Tarnwick/Platform/Media/AudioSamples.h"

#include <QtGlobal>

#include <optional>

namespace tarnwick {

// The peak level of sound buffers, reported at most ten times per second of sound.
struct AudioLevelMeter {
    static constexpr qint64 reportInterval = 100'000;  // microseconds of sound

    // Host time of the buffer last measured; nothing before the first report.
    std::optional<qint64> lastReport;

    // Whether a buffer starting at `time` is to be measured: the first one, and then one at
    // least reportInterval after the last one measured, which it becomes. An earlier buffer
    // changes nothing.
    bool shouldReport(qint64 time);

    // The largest absolute sample, 0 to 1 (clipped samples count as 1); 0 for anything but
    // 32-bit float samples.
    static float peak(const AudioSamples& samples);

    friend bool operator==(const AudioLevelMeter&, const AudioLevelMeter&) = default;
};

} // namespace tarnwick
