#include "Tarnwick/Platform/Media/PauseTimeline.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(PauseTimelineTest, CutsOutEachPauseFromTheSamplesAfterIt)
{
    PauseTimeline timeline;
    timeline.pause(10);
    timeline.resume(15);
    timeline.pause(30);
    timeline.resume(32);
    struct Case {
        qint64 time;
        std::optional<qint64> shifted;
    };
    const Case cases[]{
        {0, 0}, {9, 9},                 // before any pause
        {10, std::nullopt}, {14, std::nullopt},  // inside the first
        {15, 10}, {29, 24},             // between: the first pause cut out only
        {30, std::nullopt}, {31, std::nullopt},
        {32, 25}, {100, 93},            // after both
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeline.shifted(c.time), c.shifted) << c.time;
    EXPECT_EQ(timeline.offset(), 7);
}

// A sample is judged by when it was taken, not by when its turn comes: one taken just before
// the pause but handled after it still counts, and one taken during the pause but handled
// after the resume is dropped.
TEST(PauseTimelineTest, JudgesSamplesByTheirOwnTime)
{
    PauseTimeline timeline;
    timeline.pause(2'000);
    EXPECT_EQ(timeline.shifted(1'990), 1'990);
    EXPECT_FALSE(timeline.shifted(2'000));
    timeline.resume(4'000);
    EXPECT_FALSE(timeline.shifted(2'500));
    EXPECT_EQ(timeline.shifted(1'990), 1'990);  // still unshifted: it came before the pause
    EXPECT_EQ(timeline.shifted(4'010), 2'010);
}

TEST(PauseTimelineTest, RepeatedOrUnmatchedCallsChangeNothing)
{
    PauseTimeline timeline;
    timeline.resume(5);  // resume without a pause
    EXPECT_EQ(timeline.offset(), 0);
    EXPECT_FALSE(timeline.isPaused());
    timeline.pause(10);
    timeline.pause(12);  // second pause in a row
    EXPECT_EQ(timeline.pausedAt(), 10);
    timeline.resume(20);
    EXPECT_EQ(timeline.offset(), 10);
    timeline.pause(15);  // cannot reach back into the finished pause
    timeline.resume(25);
    EXPECT_EQ(timeline.offset(), 15);
    EXPECT_EQ(timeline.shifted(30), 15);
}
