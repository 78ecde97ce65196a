/*
 * Provides one process-wide Sleeper that waits through pause(), created at the first call and
 * holding no state.
 */
#include "KestrinKit/KestrinSystem/Sleeper.h"

#include "KestrinKit/KestrinSystem/Pause.h"

namespace kestrin {

namespace {

class MonotonicSleeper final : public Sleeper {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds length) override { return pause(length); }
};

} // namespace

Sleeper& Sleeper::monotonic()
{
    static MonotonicSleeper clock;
    return clock;
}

} // namespace kestrin
