/*
 * Pins down the texts the video editor shows for times, save settings and estimated file sizes.
 * Each test walks a table of inputs and expected results, building fresh settings per row where it
 * needs them, so no state passes between rows. The expected values fix the rounding, the limits
 * and the fallbacks as well as the wording.
 */
#include "Tarnwick/VideoEditor/SaveSettingsTexts.h"
#include "Tarnwick/VideoEditor/VideoEditorView.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

TEST(VideoTimeFormatTest, TenthsOfASecondRoundedHalfAwayFromZeroAndNeverNegative)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding to tenths comes before the split into fields, so a carry reaches them all: 59.96
    // becomes 600 tenths and reads 1:00.0, while 599.94 becomes 5999 and stays 9:59.9. Hours
    // appear from 3600 seconds on; NaN and infinity read as zero.
    const Case cases[] = {
        {0, "0:00.0"},          {75.26, "1:15.3"},        {59.96, "1:00.0"},      {3599.96, "1:00:00.0"},
        {-2, "0:00.0"},         {0.04, "0:00.0"},         {0.05, "0:00.1"},       {3600, "1:00:00.0"},
        {36000, "10:00:00.0"},  {9.95, "0:10.0"},         {599.94, "9:59.9"},     {3661.25, "1:01:01.3"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00.0"}, {std::numeric_limits<double>::infinity(), "0:00.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoEditorView::format(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(SaveSettingsTextsTest, HeightsSummariesAndTheCompressedChoice)
{
    EXPECT_EQ(SaveSettingsTexts::heightLabel(2160), QStringLiteral("4K (2160p)"));
    EXPECT_EQ(SaveSettingsTexts::heightLabel(1440), QStringLiteral("1440p"));
    EXPECT_EQ(SaveSettingsTexts::heightLabel(0), QStringLiteral("Like the recording"));
    struct Case {
        bool replaces;
        bool compresses;
        qint64 maxHeight;
        RecordingQuality quality;
        const char* summary;
        const char* choice;
    };
    // The choice names height and quality even when compresses is false, while the summary leaves
    // quality out. A maxHeight of 0 means no limit.
    const Case cases[] = {
        {true, false, 1080, RecordingQuality::standard, "Replace, no compression", "Compressed — 1080p, standard quality"},
        {false, false, 1080, RecordingQuality::high, "New file, no compression", "Compressed — 1080p, high quality"},
        {false, true, 1080, RecordingQuality::standard, "New file, compressed 1080p", "Compressed — 1080p, standard quality"},
        {true, true, 0, RecordingQuality::maximum, "Replace, compressed at full size",
         "Compressed — at full size, maximum quality"},
        {true, true, 2160, RecordingQuality::maximum, "Replace, compressed 4K (2160p)",
         "Compressed — 4K (2160p), maximum quality"},
    };
    for (const Case& c : cases) {
        VideoSaveSettings settings;
        settings.replaces = c.replaces;
        settings.compresses = c.compresses;
        settings.maxHeight = c.maxHeight;
        settings.quality = c.quality;
        // Neither the codec nor the container is named.
        settings.codec = RecordingCodec::hevc;
        settings.format = RecordingFileFormat::mov;
        // The dash in the choices is not ASCII, so the expected bytes are decoded as UTF-8.
        EXPECT_EQ(SaveSettingsTexts::summary(settings), QString::fromUtf8(c.summary));
        EXPECT_EQ(SaveSettingsTexts::compressedChoice(settings), QString::fromUtf8(c.choice));
    }
}

TEST(SaveSettingsTextsTest, TheEstimateFollowsHeightAndQualityAtThirtyFramesAndTheLeastBitRate)
{
    struct Case {
        QSize pixels;
        double seconds;
        qint64 maxHeight;
        RecordingQuality quality;
        qint64 bytes;
    };
    // Row one: 1912 lines shrink to 1080, the width to an even 1660; 1660 * 1080 * 30 * 0.15 is
    // 8,067,600 bits a second, times 60 / 8 gives 60,507,000 bytes. Row two is not enlarged, and
    // its 737,280 bits a second are raised to 1,000,000.
    const Case cases[] = {
        {QSize(2940, 1912), 60, 1080, RecordingQuality::high, 60'507'000},
        {QSize(640, 480), 5, 1080, RecordingQuality::standard, 625'000},
        {QSize(1920, 1080), 0, 1080, RecordingQuality::maximum, 0},
        {QSize(1920, 1080), -3, 1080, RecordingQuality::maximum, 0},
        // Like the recording: only made even.
        {QSize(1921, 1081), 10, 0, RecordingQuality::maximum, qint64(1920 * 1080 * 30 * 0.3) * 10 / 8},
        {QSize(3840, 2160), 10, 720, RecordingQuality::standard, qint64(1280 * 720 * 30 * 0.08) * 10 / 8},
    };
    for (const Case& c : cases) {
        VideoSaveSettings settings;
        settings.maxHeight = c.maxHeight;
        settings.quality = c.quality;
        EXPECT_EQ(SaveSettingsTexts::estimatedBytes(settings, c.pixels, c.seconds), c.bytes) << c.seconds;
    }
    VideoSaveSettings high;
    high.quality = RecordingQuality::high;
    // maxHeight is left at its default here, which must give the same size as 1080 does in the
    // first row.
    EXPECT_TRUE(SaveSettingsTexts::estimate(high, QSize(2940, 1912), 60).startsWith(QStringLiteral("About 60.5")));
}
