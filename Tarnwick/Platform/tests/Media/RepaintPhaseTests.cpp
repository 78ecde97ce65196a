#include "Tarnwick/Platform/Media/RepaintPhase.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

constexpr double period = 1e6 / 60;

// Where `time` lies within the period that starts at `origin`, in microseconds.
double phaseOf(qint64 time, double origin)
{
    const double p = std::fmod(double(time) - origin, period);
    return p < 0 ? p + period : p;
}

} // namespace

// Repaints at a steady phase, a little jittery, some in bursts: the tick lies half a period
// from them, at or after the moment asked, within a period of it.
TEST(RepaintPhaseTest, TicksHalfAPeriodFromSteadyRepaints)
{
    struct Case {
        const char* name;
        double origin;  // the repaints' phase
        std::vector<double> jitter;  // added to each repaint in turn, microseconds
        int perFrame;  // repaints reported per frame
    };
    const Case cases[]{
        {"exact", 1'000'000, {0}, 1},
        {"jitter of a millisecond either way", 1'003'000, {-1000, 400, 900, -300, 0}, 1},
        {"jitter of three milliseconds either way", 1'005'000, {-3000, 2500, 600, -1800, 3000, -2200, 0}, 1},
        {"a phase that wraps around the period", 1'016'000, {-1500, 1500, 0}, 1},
        {"several reports a repaint", 1'008'000, {0, 200, 500}, 3},
    };
    for (const Case& c : cases) {
        RepaintPhase phase(period);
        qint64 last = 0;
        for (int frame = 0, n = 0; frame < 40; ++frame) {
            for (int k = 0; k < c.perFrame; ++k, ++n) {
                last = qint64(std::llround(c.origin + frame * period + c.jitter[size_t(n) % c.jitter.size()]));
                phase.add(last);
            }
        }
        for (const qint64 now : {last, last + 5000, last + 100'000}) {
            const auto tick = phase.tickAfter(now);
            ASSERT_TRUE(tick) << c.name;
            EXPECT_GE(*tick, now) << c.name;
            EXPECT_LT(*tick, now + qint64(period) + 1) << c.name;
            EXPECT_NEAR(phaseOf(*tick, c.origin), period / 2, 1500) << c.name << " at " << now;
        }
    }
}

TEST(RepaintPhaseTest, NoTickWithoutASteadyPhase)
{
    RepaintPhase few(period);
    for (int i = 0; i < 11; ++i)
        few.add(i * qint64(period));
    EXPECT_FALSE(few.tickAfter(200'000)) << "eleven repaints";

    // Repaints at every phase (a clock of its own at 7 ms): no phase to keep away from.
    RepaintPhase scattered(period);
    for (int i = 0; i < 140; ++i)
        scattered.add(i * 7'000);
    EXPECT_FALSE(scattered.tickAfter(1'000'000));

    // Steady ones long ago are forgotten once the screen repaints at random.
    RepaintPhase changed(period);
    for (int i = 0; i < 60; ++i)
        changed.add(qint64(i * period));
    for (int i = 0; i < 60; ++i)
        changed.add(3'000'000 + i * 7'000);
    EXPECT_FALSE(changed.tickAfter(4'000'000));
}
