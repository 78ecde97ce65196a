// Text engines are loaded around readings and unloaded after a quiet period, on the test's
// clock: a held ManualSleeper whose wake() ends the period.
#include "Tarnwick/Platform/Text/QuietRelease.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace tarnwick;
using namespace std::chrono_literals;
using brackwen::testing::runPosted;
using brackwen::testing::runUntil;

namespace {

using Lines = QList<RecognizedLine>;

constexpr std::chrono::milliseconds quietPeriod = 60s;

TEST(QuietRelease, ReleasesOnceThePeriodHasPassedAfterTheLastReading)
{
    ManualSleeper clock;
    int released = 0;
    QuietRelease quiet(quietPeriod, clock, [&] { ++released; });

    quiet.began();
    quiet.began();
    quiet.ended();
    // A period would have been asked for by now: its wait is posted as the reading ends.
    ASSERT_TRUE(runPosted());
    ASSERT_TRUE(clock.requested.empty()) << "a reading is still under way";
    quiet.ended();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 1; }));
    EXPECT_EQ(clock.requested, std::vector<std::chrono::milliseconds>{quietPeriod});
    EXPECT_EQ(released, 0) << "before the period has passed";

    clock.wake();
    EXPECT_TRUE(runUntil([&] { return released == 1; }));
}

TEST(QuietRelease, AReadingWithinThePeriodStartsItOver)
{
    ManualSleeper clock;
    int released = 0;
    QuietRelease quiet(quietPeriod, clock, [&] { ++released; });

    quiet.began();
    quiet.ended();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 1; }));
    quiet.began();
    clock.wake();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 0; }));
    ASSERT_TRUE(runPosted());
    EXPECT_EQ(released, 0) << "released under a reading";

    quiet.ended();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 1; }));
    quiet.began();
    quiet.ended();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 2; }));
    clock.wake();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 0; }));
    ASSERT_TRUE(runPosted());
    EXPECT_EQ(released, 1) << "once for the last period, none for the one a reading cut short";
}

TEST(QuietRelease, NothingIsReleasedOnceItIsGone)
{
    ManualSleeper clock;
    int released = 0;
    auto quiet = std::make_unique<QuietRelease>(quietPeriod, clock, [&] { ++released; });
    quiet->began();
    quiet->ended();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 1; }));
    quiet.reset();
    clock.wake();
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 0; }));
    ASSERT_TRUE(runPosted());
    EXPECT_EQ(released, 0);
}

// A reader of four engines on the test's clock.
class EngineLifetime : public ::testing::Test {
protected:
    static Lines linesOf(QFuture<ReaderAnswer<Lines>> job)
    {
        job.waitForFinished();
        const ReaderAnswer<Lines> answer = job.result();
        if (const auto* error = std::get_if<TextRecognitionError>(&answer)) {
            ADD_FAILURE() << "reading failed: " << error->description.toStdString();
            return {};
        }
        return std::get<Lines>(answer);
    }

    static QString textOf(const Lines& lines)
    {
        QStringList texts;
        for (const RecognizedLine& line : lines)
            texts.append(line.text);
        return texts.join(u'\n');
    }

    bool allUnloaded() const
    {
        const TesseractReader::Engines engines = reader.loadedEngines();
        return engines.reading == 0 && engines.singleLanguage == 0;
    }

    ManualSleeper clock;
    TesseractReader reader{4, TesseractReader::Rest{quietPeriod, &clock}};
    // A screen of many bands, with English and Russian paragraphs.
    const QImage screen = tarnwick::testing::UiTextScreenshot::make(1920, 1080, 1).image;
};

TEST_F(EngineLifetime, TheWarmUpSampleIsReadByOneEngine)
{
    const std::optional<QImage> sample = VisionTextRecognizer::sampleImage();
    ASSERT_TRUE(sample);
    EXPECT_EQ(textOf(linesOf(reader.lines(*sample, {}))), QStringLiteral("Brackwen Привет 123"));
    runUntil([] { return false; }, 200);
    EXPECT_EQ(reader.loadedEngines().reading, 1);

    reader.rest();
    EXPECT_TRUE(runUntil([&] { return allUnloaded(); }));
}

TEST_F(EngineLifetime, AScreenIsReadByMoreEnginesThatAllGoAfterAQuietPeriod)
{
    linesOf(reader.lines(screen, {}));
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 1; }));
    const TesseractReader::Engines afterReading = reader.loadedEngines();
    EXPECT_GT(afterReading.reading, 1) << "the bands were read side by side";
    EXPECT_LE(afterReading.reading, 4);
    EXPECT_GE(afterReading.singleLanguage, 1) << "Russian and English lines were settled";
    EXPECT_EQ(clock.requested.back(), quietPeriod);

    clock.wake();
    EXPECT_TRUE(runUntil([&] { return allUnloaded(); }));

    // They come again with the next reading, which reads the same.
    const QString again = textOf(linesOf(reader.lines(screen.copy(), {})));
    EXPECT_GT(reader.loadedEngines().reading, 1);
    EXPECT_FALSE(again.isEmpty());
}

TEST_F(EngineLifetime, AReadingUnderWayWhenTheEnginesGoIsReadWhole)
{
    const QString whole = textOf(linesOf(reader.lines(screen, {})));
    ASSERT_FALSE(whole.isEmpty());

    QFuture<ReaderAnswer<Lines>> reading = reader.lines(screen.copy(), {});
    reader.rest();
    EXPECT_EQ(textOf(linesOf(reading)), whole);

    // What it loaded after the rest goes with the quiet period after it.
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 2; }));
    clock.wake();
    EXPECT_TRUE(runUntil([&] { return allUnloaded(); }));
}

TEST_F(EngineLifetime, AReadingAboutToComeLoadsOneEngineAhead)
{
    reader.prepare();
    ASSERT_TRUE(runUntil([&] { return reader.loadedEngines().reading == 1; }, 10000));
    runUntil([] { return false; }, 200);
    EXPECT_EQ(reader.loadedEngines().reading, 1);

    // Nothing was read: what was loaded ahead goes after the quiet period all the same, also
    // what was still loading when a period ended.
    EXPECT_TRUE(runUntil([&] {
        clock.wake();
        return allUnloaded();
    }, 10000));
}

} // namespace
