#include "Tarnwick/Platform/Media/FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tarnwick;

namespace {

struct Step {
    qint64 doneAt;  // when the frame of the current tick was taken
    int lost;
    qint64 nextDue;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

} // namespace

// Ticks every 10 from 0: ten a second on a clock of 100 units a second.
TEST(FramePacerTest, LateTicksAreTakenAndOnlyOvertakenOnesAreLost)
{
    const Case cases[]{
        {"on time", {{3, 0, 10}, {14, 0, 20}, {22, 0, 30}}},
        {"late by less than a period: taken at once, the grid kept",
         {{15, 0, 10}, {25, 0, 20}, {31, 0, 30}, {33, 0, 40}}},
        {"a frame of one and a half periods loses nothing", {{3, 0, 10}, {25, 0, 20}, {28, 0, 30}}},
        {"a successor due as well: lost", {{20, 1, 20}, {24, 0, 30}}},
        {"a long stall loses every overtaken tick, no more", {{3, 0, 10}, {75, 5, 70}, {79, 0, 80}}},
        {"exactly at the successor's time", {{3, 0, 10}, {30, 1, 30}}},
    };
    for (const Case& c : cases) {
        FramePacer pacer(0, 10, 100);
        EXPECT_EQ(pacer.due(), 0) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(pacer.advance(s.doneAt), s.lost) << c.name << ", step " << i;
            EXPECT_EQ(pacer.due(), s.nextDue) << c.name << ", step " << i;
        }
    }
}

TEST(FramePacerTest, TicksCountedAsLostAndTakenAddUpToTheTime)
{
    // Frames that each take 13 of a period of 10: over 1000, one every 13 is taken and the
    // rest of the ticks is counted as lost; none goes missing from the count.
    FramePacer pacer(0, 10, 100);
    qint64 now = 0;
    int taken = 0, lost = 0;
    while (pacer.due() < 1000) {
        now = std::max(now, pacer.due()) + 13;
        ++taken;
        lost += pacer.advance(now);
    }
    EXPECT_EQ(taken + lost, pacer.due() / 10);
    EXPECT_NEAR(taken, 1000 / 13, 1);
}

TEST(FramePacerTest, ARateThatDoesNotDivideTheSecondStaysOnItsGrid)
{
    // 60 a second in microseconds: 16666.67 each. A whole period would drift by 40 µs a
    // minute, and the movie's pictures would fall between its 60 fps steps.
    const qint64 start = 5'000'000;
    FramePacer pacer(start, 60, 1'000'000);
    std::vector<qint64> ticks;
    for (int i = 0; i < 3600; ++i) {
        ticks.push_back(pacer.due());
        ASSERT_EQ(pacer.advance(pacer.due() + 100), 0);
    }
    EXPECT_EQ(ticks[60] - start, 1'000'000);
    EXPECT_EQ(pacer.due() - start, 60'000'000);
    for (size_t k = 0; k < ticks.size(); ++k)
        ASSERT_EQ(ticks[k], start + qint64(k) * 1'000'000 / 60) << k;
}

TEST(FramePacerTest, AWakeUpLaterThanAPeriodTakesTheLastTickDueAndLosesTheOthers)
{
    // Ticks every 10 from 0; `wokeAt` is when the loop is about to take the frame of due().
    struct WakeUp {
        const char* name;
        qint64 wokeAt;
        int lost;
        qint64 due;
    };
    const WakeUp cases[]{
        {"on time", 0, 0, 0},
        {"late within its period: its own tick", 9, 0, 0},
        {"exactly at the successor's time", 10, 1, 10},
        {"a long stall: the last tick due, never more than a period before", 237, 23, 230},
        {"early (a wake-up before the tick)", -4, 0, 0},
    };
    for (const WakeUp& c : cases) {
        FramePacer pacer(0, 10, 100);
        EXPECT_EQ(pacer.catchUp(c.wokeAt), c.lost) << c.name;
        EXPECT_EQ(pacer.due(), c.due) << c.name;
        EXPECT_LE(c.wokeAt - pacer.due(), 9) << c.name;
    }

    // After catching up, the next tick follows on the grid, and the count still adds up.
    FramePacer pacer(0, 10, 100);
    int lost = pacer.catchUp(237);
    lost += pacer.advance(239);
    EXPECT_EQ(pacer.due(), 240);
    EXPECT_EQ(lost + 1, 24);
}
