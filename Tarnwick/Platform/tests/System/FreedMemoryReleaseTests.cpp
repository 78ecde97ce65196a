#include "Tarnwick/Platform/System/FreedMemoryRelease.h"

#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using brackwen::testing::runUntil;

namespace tarnwick::testing {
namespace {

constexpr std::chrono::milliseconds quietPeriod = 30ms;

// Runs the event loop until a timer started now has run three periods: the timers are fired
// in the order of their deadlines, so a release due within a period (or two) came first.
bool periodsHavePassed()
{
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&later, &QTimer::timeout, [&] { fired = true; });
    later.start(3 * quietPeriod);
    return runUntil([&] { return fired; });
}

// The freed memory goes back once the work has been over for the quiet period: not while
// more work goes on, and once for a pause however many bursts came before it.
TEST(FreedMemoryRelease, ReleasesOnceTheWorkHasBeenOverForTheQuietPeriod)
{
    int releases = 0;
    FreedMemoryRelease release(quietPeriod, [&] { ++releases; });

    release.workEnded();
    release.workBegan();
    ASSERT_TRUE(periodsHavePassed());
    EXPECT_EQ(releases, 0) << "released while work went on";

    release.workEnded();
    release.workBegan();
    release.workEnded();
    ASSERT_TRUE(runUntil([&] { return releases > 0; }));
    ASSERT_TRUE(periodsHavePassed());
    EXPECT_EQ(releases, 1);
}

} // namespace
} // namespace tarnwick::testing
