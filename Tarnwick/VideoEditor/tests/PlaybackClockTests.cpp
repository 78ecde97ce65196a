/*
 * Moves a host count of microseconds by hand and checks that a running clock adds the elapsed time
 * to its last start or sound report, while a stopped one holds its time.
 */
#include "Tarnwick/VideoEditor/PlaybackClock.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(PlaybackClockTest, RunsOnTheHostClockBetweenReportsOfTheSound)
{
    qint64 host = 1'000'000;
    PlaybackClock clock([&host] { return host; });
    EXPECT_EQ(clock.now(), 0);
    clock.stopAt(2);
    host += 500'000;
    EXPECT_EQ(clock.now(), 2) << "stopped";
    EXPECT_FALSE(clock.isRunning());
    clock.runFrom(2);
    host += 250'000;
    EXPECT_DOUBLE_EQ(clock.now(), 2.25);
    // The sound is heard a little behind the host's count: it sets the clock.
    clock.heard(2.2);
    EXPECT_DOUBLE_EQ(clock.now(), 2.2);
    // Counting goes on from the report: 2.2 + 0.1 gives 2.3, not 2.35.
    host += 100'000;
    EXPECT_DOUBLE_EQ(clock.now(), 2.3);
    clock.stopAt(clock.now());
    host += 1'000'000;
    clock.heard(9);
    EXPECT_DOUBLE_EQ(clock.now(), 2.3) << "a late report of the sound does not move a stopped clock";
}
