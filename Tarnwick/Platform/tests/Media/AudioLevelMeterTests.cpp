/*
 * Checks two parts of AudioLevelMeter on hand-made samples: the static peak measurement, and the
 * rate limit that shouldReport applies through the lastReport time it keeps between calls.
 */
#include "Tarnwick/Platform/Media/AudioLevelMeter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace tarnwick;

namespace {

// Only the channel count and bytes are set. The format stays at its default, which the peak cases
// need to be float. QByteArray copies the bytes, so a temporary vector will do.
AudioSamples floats(const std::vector<float>& values, int channels = 1)
{
    AudioSamples samples;
    samples.channels = channels;
    samples.data = QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float)));
    return samples;
}

} // namespace

TEST(AudioLevelMeterTest, PeakIsTheLargestMagnitudeClippedToOne)
{
    struct Case {
        std::vector<float> values;
        int channels;
        float peak;
    };
    const std::vector<Case> cases{
        {{0, 0, 0, 0}, 1, 0},
        {{0.1f, -0.6f, 0.3f}, 1, 0.6f},
        {{0.2f, -1.5f}, 2, 1},   // clipped float samples
        {{0.25f, 0.5f, -0.75f, 0.0f}, 2, 0.75f},  // every channel counts
        {{}, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AudioLevelMeter::peak(floats(c.values, c.channels)), c.peak);
}

TEST(AudioLevelMeterTest, IntegerSamplesMeasureZero)
{
    // Full-scale values, so a result of zero cannot come from quiet input.
    const std::vector<int16_t> values{32767, -32768, 1000};
    AudioSamples samples;
    samples.format = AudioSamples::Format::signed16;
    samples.data = QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 2));
    EXPECT_EQ(AudioLevelMeter::peak(samples), 0);
}

TEST(AudioLevelMeterTest, ReportsAtMostTenTimesPerSecondOfSound)
{
    AudioLevelMeter meter;
    EXPECT_TRUE(meter.shouldReport(1'000'000));
    EXPECT_FALSE(meter.shouldReport(1'050'000));  // 0.05 s later
    // A refusal must not move lastReport; otherwise calls every 0.05 s would keep postponing the
    // next report for good.
    EXPECT_EQ(meter.lastReport, 1'000'000);
    EXPECT_FALSE(meter.shouldReport(900'000));  // earlier than the last report
    EXPECT_EQ(meter.lastReport, 1'000'000);
    EXPECT_TRUE(meter.shouldReport(1'100'000));  // exactly 0.1 s later
    EXPECT_EQ(meter.lastReport, 1'100'000);
}
