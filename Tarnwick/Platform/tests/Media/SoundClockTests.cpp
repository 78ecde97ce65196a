#include "Tarnwick/Platform/Media/SoundClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tarnwick;

namespace {

constexpr int clockRate = 48000;
constexpr qint64 bufferFrames = 960;  // 20 ms
constexpr qint64 bufferMicroseconds = 20'000;
constexpr qint64 streamOrigin = 5'000'000;

// The stamps of `count` buffers of 20 ms; before each, the server's account of the stream's
// origin, as `account` makes it for that buffer.
std::vector<qint64> stamps(int count, const std::function<qint64(int)>& account)
{
    SoundClock clock(clockRate);
    std::vector<qint64> result;
    for (int i = 0; i < count; ++i) {
        clock.account(account(i));
        result.push_back(clock.stamp(clock.count(bufferFrames), bufferFrames));
    }
    return result;
}

} // namespace

// From the first buffer the stamps stand where the server put the stream's start, and run on
// by the samples' count: an estimate that moves is followed by at most 0.5 ms a second, one
// account far off moves nothing, and only accounts that agree on a large step are a gap.
TEST(SoundClockTest, StampsRunOnByTheCountAndFollowTheServerSlowlyOrAtAGap)
{
    struct Case {
        const char* name;
        std::function<qint64(int)> account;
        qint64 jumpAt;  // the buffer where the stamps step, or -1
        qint64 endsOff;  // where the last stamp stands against the count from `streamOrigin`
    };
    const std::vector<Case> cases{
        {"steady", [](int) { return streamOrigin; }, -1, 0},
        {"one account far off", [](int i) { return i == 30 ? streamOrigin + 300'000 : streamOrigin; }, -1, 0},
        // 15 ms later from the second buffer: steered out within 30 s of sound.
        {"settling", [](int i) { return i == 0 ? streamOrigin : streamOrigin + 15'000; }, -1, 15'000},
        // 100 ms of sound the source never delivered, from buffer 50 on.
        {"a gap", [](int i) { return i < 50 ? streamOrigin : streamOrigin + 100'000; }, 54, 100'000},
    };
    constexpr int buffers = 1600;  // 32 s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qint64> stamped = stamps(buffers, c.account);
        EXPECT_EQ(stamped.front(), streamOrigin);
        for (size_t i = 1; i < stamped.size(); ++i) {
            const qint64 step = stamped[i] - stamped[i - 1] - bufferMicroseconds;
            if (qint64(i) == c.jumpAt) {
                EXPECT_NEAR(step, 100'000, 1000) << "bufferFrames " << i;
            } else {
                // Steering moves by a hundredth of a millisecond per 20 ms buffer at most.
                EXPECT_LE(std::abs(step), SoundClock::steeringPerSecond * bufferMicroseconds / 1'000'000 + 1)
                    << "bufferFrames " << i;
            }
        }
        EXPECT_NEAR(stamped.back() - (streamOrigin + (buffers - 1) * bufferMicroseconds), c.endsOff, 1000);
    }
}

TEST(SoundClockTest, WithoutAnyAccountTheArrivalAnchors)
{
    SoundClock clock(clockRate);
    const qint64 first = clock.count(bufferFrames);
    const qint64 second = clock.count(bufferFrames);
    EXPECT_FALSE(clock.isAnchored());
    // Two buffers had come by then: the first sample was taken 40 ms before at the latest.
    clock.anchorByArrival(streamOrigin);
    ASSERT_TRUE(clock.isAnchored());
    EXPECT_EQ(clock.stamp(first, bufferFrames), streamOrigin - 40'000);
    EXPECT_EQ(clock.stamp(second, bufferFrames), streamOrigin - 20'000);
    EXPECT_FALSE(clock.accounted(first));
}
