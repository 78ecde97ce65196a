#pragma once

#include <QtGlobal>

#include <chrono>

namespace tarnwick::HostClock {

// The one clock that every sample of a recording is stamped with (CLOCK_MONOTONIC), in
// microseconds: screen frames, system sound and microphone are compared on it.
inline qint64 now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline constexpr qint64 second = 1'000'000;

} // namespace tarnwick::HostClock
