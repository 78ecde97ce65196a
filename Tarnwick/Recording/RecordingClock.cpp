/*
 * Pairs a sleeper for waiting with a CLOCK_BOOTTIME reading for measuring.
 */
#include "Tarnwick/Recording/RecordingClock.h"

#include <time.h>

namespace tarnwick {

RecordingClock RecordingClock::live()
{
    return {kestrin::Sleeper::monotonic(), [] {
                timespec now{};
                ::clock_gettime(CLOCK_BOOTTIME, &now);
                // 12 s and 500,000,000 ns give 12.5 s.
                return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
            }};
}

} // namespace tarnwick
