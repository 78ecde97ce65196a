/*
 * Checks how encoder settings are derived from picture size, frame rate, quality, codec and core
 * count. Tables of cases go through VideoEncoderSettings::make, and the last test then follows
 * lighter() from one result to the next until it returns nothing. Expected values are exact, so a
 * change to a rate factor, a preset threshold or the lowest frame rate has to be matched in these
 * tables.
 */
#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tarnwick;

TEST(VideoEncoderSettingsTest, BitRateAndKeyFramesFollowTheSettings)
{
    struct Case {
        int width, height;
        qint64 fps;
        RecordingSettings::Quality quality;
        RecordingSettings::Codec codec;
        qint64 bitRate;
        int keyInterval;
    };
    using Q = RecordingSettings::Quality;
    using C = RecordingSettings::Codec;
    // The bit rate is pixels per second times a factor: 2880 x 1800 x 30 x 0.15 gives 23,328,000
    // at high, while standard H.264 uses 0.08 and the maximum HEVC row works out at 0.3. Key
    // frames come at most half a second apart, counted in frames; at 1 fps half a frame is raised
    // to 1.
    const Case cases[]{
        {2880, 1800, 30, Q::high, C::h264, 23'328'000, 15},
        {320, 240, 24, Q::standard, C::h264, 1'000'000, 12},  // 147,456 raised to the floor
        {1920, 1080, 60, Q::standard, C::h264, 9'953'280, 30},
        {1920, 1080, 30, Q::maximum, C::hevc, 18'662'400, 15},
        {640, 480, 1, Q::standard, C::h264, 1'000'000, 1},
    };
    for (const Case& c : cases) {
        RecordingSettings settings;
        settings.framesPerSecond = c.fps;
        settings.quality = c.quality;
        settings.codec = c.codec;
        // No core count is passed, so the preset may differ between machines and is not checked
        // here.
        const auto made = VideoEncoderSettings::make(c.width, c.height, settings);
        EXPECT_EQ(made.bitRate, c.bitRate) << c.width;
        EXPECT_EQ(made.maxKeyFrameInterval, c.keyInterval) << c.width;
        EXPECT_EQ(made.framesPerSecond, int(c.fps));
        EXPECT_EQ(made.encoder, c.codec == C::hevc ? "libx265" : "libx264");
        // High profile for H.264; HEVC carries none.
        EXPECT_EQ(made.profile, c.codec == C::hevc ? std::nullopt : std::optional<QByteArray>("high"));
    }
}

// The preset is as slow as the processors at hand allow: about 40 million pixels a second per
// core for x264's "veryfast", 80 for "superfast"; x265 always at its fastest.
TEST(VideoEncoderSettingsTest, ThePresetFollowsThePixelRatePerCore)
{
    struct Case {
        int width, height;
        qint64 fps;
        RecordingSettings::Codec codec;
        int cores;
        const char* preset;
    };
    using C = RecordingSettings::Codec;
    // 1080p at 60 fps is 124.4 million pixels a second: 15.6 million per core on 8 cores, 62.2
    // million on 2, which is past "veryfast" but within "superfast". 4K at 30 fps on 2 cores needs
    // 124.4 million per core, past both limits.
    const Case cases[]{
        {1920, 1080, 60, C::h264, 8, "veryfast"},
        {1920, 1080, 60, C::h264, 2, "superfast"},
        {1920, 1080, 30, C::h264, 2, "veryfast"},
        {3840, 2160, 30, C::h264, 8, "veryfast"},
        {3840, 2160, 30, C::h264, 2, "ultrafast"},
        {3840, 2160, 60, C::h264, 1, "ultrafast"},
        {1920, 1080, 30, C::hevc, 8, "ultrafast"},
    };
    for (const Case& c : cases) {
        RecordingSettings settings;
        settings.framesPerSecond = c.fps;
        settings.codec = c.codec;
        EXPECT_EQ(VideoEncoderSettings::make(c.width, c.height, settings, c.cores).preset, QByteArray(c.preset))
            << c.width << "x" << c.height << "@" << c.fps << " on " << c.cores;
    }
    // The real count depends on the machine, so only its lower bound can be tested.
    EXPECT_GE(VideoEncoderSettings::availableCores(), 1);
}

// An encoder that did not keep up is tried again lighter: x264's faster presets first, then
// half the frame rate (with its bit rate and key-frame spacing) at the fastest, down to 10 fps.
TEST(VideoEncoderSettingsTest, LighterStepsThroughFasterPresetsThenHalfTheFrameRate)
{
    using C = RecordingSettings::Codec;
    struct Step {
        const char* preset;
        int fps;
    };
    struct Case {
        C codec;
        int cores;
        qint64 fps;
        std::vector<Step> steps;  // the settings made, then each lighter one
    };
    // Halving stops before a rate under 10 fps: 60 goes to 30 and 15, as 7.5 would be too low; 24
    // ends at 12, and 10 is never halved.
    const Case cases[]{
        {C::h264, 8, 60, {{"veryfast", 60}, {"superfast", 60}, {"ultrafast", 60}, {"ultrafast", 30}, {"ultrafast", 15}}},
        {C::h264, 2, 60, {{"superfast", 60}, {"ultrafast", 60}, {"ultrafast", 30}, {"ultrafast", 15}}},
        {C::hevc, 2, 60, {{"ultrafast", 60}, {"ultrafast", 30}, {"ultrafast", 15}}},
        {C::hevc, 8, 24, {{"ultrafast", 24}, {"ultrafast", 12}}},
        {C::h264, 8, 10, {{"veryfast", 10}, {"superfast", 10}, {"ultrafast", 10}}},
    };
    for (const Case& c : cases) {
        RecordingSettings settings;
        settings.framesPerSecond = c.fps;
        settings.codec = c.codec;
        std::optional<VideoEncoderSettings> video = VideoEncoderSettings::make(1920, 1080, settings, c.cores);
        for (const Step& step : c.steps) {
            // Stops the test before an empty optional is dereferenced, if the chain ends too
            // early.
            ASSERT_TRUE(video) << c.fps << " " << step.preset << "@" << step.fps;
            EXPECT_EQ(video->preset, QByteArray(step.preset)) << c.fps;
            EXPECT_EQ(video->framesPerSecond, step.fps);
            EXPECT_EQ(video->cores, c.cores);
            RecordingSettings atThatRate = settings;
            atThatRate.framesPerSecond = step.fps;
            // Only the rate-dependent values are compared with a fresh make(). Its preset could
            // differ: at 30 fps on 2 cores it would choose "veryfast", while the lighter chain
            // stays at "ultrafast".
            const auto expected = VideoEncoderSettings::make(1920, 1080, atThatRate, c.cores);
            EXPECT_EQ(video->bitRate, expected.bitRate) << step.fps;
            EXPECT_EQ(video->maxKeyFrameInterval, expected.maxKeyFrameInterval) << step.fps;
            EXPECT_EQ(video->encoder, expected.encoder);
            // The original settings are passed at every step; the progress so far is carried by
            // the video value itself.
            video = video->lighter(settings);
        }
        EXPECT_FALSE(video) << "nothing is lighter than the last step";
    }
}
