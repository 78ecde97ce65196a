#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <chrono>
#include <functional>

namespace tarnwick {

// The time of a recording. Its instants come from a clock that keeps counting while the
// computer sleeps, so a recording that spans a suspend shows the time that really passed.
// Tests bring their own.
struct RecordingClock {
    using Instant = std::chrono::nanoseconds;  // since an arbitrary start

    kestrin::Sleeper& sleeper;
    std::function<Instant()> now;

    // CLOCK_BOOTTIME, and the process's monotonic sleeper.
    static RecordingClock live();
};

} // namespace tarnwick
