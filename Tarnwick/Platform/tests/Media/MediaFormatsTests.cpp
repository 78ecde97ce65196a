#include "Tarnwick/Platform/Media/MediaFormats.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(MediaFormatsTest, AacBitRateFollowsTheChannelCount)
{
    EXPECT_EQ(MediaFormats::aac(1, 44100), (MediaFormats::Aac{"aac", 44100, 1, 96'000}));
    EXPECT_EQ(MediaFormats::aac(2, 48000), (MediaFormats::Aac{"aac", 48000, 2, 160'000}));
    EXPECT_EQ(MediaFormats::aac(6, 48000).bitRate, 160'000);
}

// A device rate that AAC cannot carry must not fail the movie: the track takes the next
// rate AAC has, and the sound is resampled to it.
TEST(MediaFormatsTest, AnUnusualRateBecomesOneAacCarries)
{
    struct Case {
        double asked;
        int given;
    };
    const Case cases[]{
        {48000, 48000}, {44100, 44100}, {8000, 8000},  {96000, 96000},
        {37800, 44100}, {47999.5, 48000}, {192000, 96000}, {5000, 7350},
        {0, 48000},     {-1, 48000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaFormats::aac(1, c.asked).sampleRate, c.given) << c.asked;
}
