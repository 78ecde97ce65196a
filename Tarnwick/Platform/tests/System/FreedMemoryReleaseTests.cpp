#include "Tarnwick/Platform/System/FreedMemoryRelease.h"

#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using brackwen::testing::runUntil;

namespace tarnwick::testing {
namespace {

// The freed memory goes back once the work has been over for the quiet period: not while
// more work goes on, and once for a pause however many bursts came before it.
TEST(FreedMemoryRelease, ReleasesOnceTheWorkHasBeenOverForTheQuietPeriod)
{
    int releases = 0;
    FreedMemoryRelease release(30ms, [&] { ++releases; });

    release.workEnded();
    release.workBegan();
    EXPECT_FALSE(runUntil([&] { return releases > 0; }, 300)) << "released while work went on";

    release.workEnded();
    release.workBegan();
    release.workEnded();
    ASSERT_TRUE(runUntil([&] { return releases > 0; }));
    EXPECT_FALSE(runUntil([&] { return releases > 1; }, 300));
    EXPECT_EQ(releases, 1);
}

} // namespace
} // namespace tarnwick::testing
