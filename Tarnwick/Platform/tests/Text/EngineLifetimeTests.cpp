// Text engines are loaded around readings and unloaded after a quiet period, on the test's
// clock: a held ManualSleeper whose wake() ends the period.
#include "Tarnwick/Platform/System/ThreadScheduling.h"
#include "Tarnwick/Platform/Text/QuietRelease.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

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
    EXPECT_EQ(textOf(linesOf(reader.warmUp(*sample))), QStringLiteral("Brackwen Привет 123"));
    runUntil([] { return false; }, 200);
    EXPECT_EQ(reader.loadedEngines().reading, 1);

    // It goes with the quiet period after the warm-up, as after a reading.
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 1; }));
    clock.wake();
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

// Where the kernel has a thread of this process, from its stat line.
struct KernelLevel {
    int nice = 0;    // field 19
    int policy = 0;  // field 41

    bool isBackground() const { return nice == 19 || policy == SCHED_IDLE; }
};

std::optional<KernelLevel> kernelLevel(const QString& thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks; the fields after it begin with the third.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 39)
        return std::nullopt;
    return KernelLevel{fields[16].toInt(), fields[38].toInt()};
}

// The ids of this process's threads whose names start with `prefix`.
QStringList threadsNamed(const QByteArray& prefix)
{
    QStringList found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(thread + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith(prefix))
            found.append(thread);
    }
    return found;
}

std::optional<KernelLevel> warmUpLevel()
{
    const QStringList threads = threadsNamed(TesseractReader::warmUpThreadName);
    return threads.size() == 1 ? kernelLevel(threads.first()) : std::nullopt;
}

// While it lives, this thread and the threads it starts run on one CPU, which a thread of
// normal priority keeps busy: one at background priority there gets next to no time.
class BusyCpu {
public:
    BusyCpu()
    {
        const auto allowed = CpuSet::ofThread(0);
        if (allowed)
            m_before = allowed.value();
        const std::vector<int> cpus = m_before.cpus();
        if (cpus.empty() || CpuSet({cpus.front()}).applyTo(0))
            ADD_FAILURE() << "cannot keep to one CPU";
        m_spinner = std::thread([this] {
            while (!m_stop)
                ;
        });
    }
    ~BusyCpu()
    {
        m_stop = true;
        m_spinner.join();
        m_before.applyTo(0);
    }
    BusyCpu(const BusyCpu&) = delete;
    BusyCpu& operator=(const BusyCpu&) = delete;

private:
    CpuSet m_before;
    std::atomic_bool m_stop = false;
    std::thread m_spinner;
};

// A reader of one engine, so that a reading waits whenever that engine is busy.
class WarmUp : public EngineLifetime {
protected:
    TesseractReader oneEngine{1, TesseractReader::Rest{quietPeriod, &clock}};
    const std::optional<QImage> sample = VisionTextRecognizer::sampleImage();
    const QString sampleText = QStringLiteral("Brackwen Привет 123");
};

// The warm-up runs on a thread of its own at background priority; its engine then reads the
// user's text on a worker at normal priority, and no other is loaded.
TEST_F(WarmUp, TheSampleIsReadAtBackgroundPriorityAndItsEngineReadsOnAtNormalPriority)
{
    ASSERT_TRUE(sample);
    QFuture<ReaderAnswer<Lines>> warming;
    {
        const BusyCpu busy;
        warming = oneEngine.warmUp(*sample);
        // Its nice level and policy are set one after the other.
        std::optional<KernelLevel> level;
        EXPECT_TRUE(runUntil([&] {
            level = warmUpLevel();
            return level && level->nice == 19 && level->policy == SCHED_IDLE;
        }));
        ASSERT_TRUE(level) << "no warm-up thread";
        EXPECT_EQ(level->nice, 19);
        EXPECT_EQ(level->policy, SCHED_IDLE);
    }
    EXPECT_EQ(textOf(linesOf(warming)), sampleText);
    EXPECT_TRUE(runUntil([] { return threadsNamed(TesseractReader::warmUpThreadName).isEmpty(); }));
    EXPECT_EQ(oneEngine.loadedEngines().reading, 1) << "the warm-up's engine is kept";

    EXPECT_EQ(textOf(linesOf(oneEngine.lines(sample->copy(), {}))), sampleText);
    EXPECT_EQ(oneEngine.loadedEngines().reading, 1) << "the worker took the warm-up's engine";
    const QStringList workers = threadsNamed("tarnwick.ocr.");
    EXPECT_FALSE(workers.isEmpty());
    // Nor does any thread that ink is judged on inherit the warm-up's priority.
    for (const QString& thread : workers + threadsNamed("Thread (pooled)")) {
        const std::optional<KernelLevel> level = kernelLevel(thread);
        EXPECT_TRUE(level && !level->isBackground()) << "thread " << thread.toStdString();
    }
}

// A reading that starts while the warm-up has barely begun is answered first: it never waits
// for the warm-up, whose engine is not needed any more then.
TEST_F(WarmUp, AReadingDuringTheWarmUpDoesNotWaitForIt)
{
    ASSERT_TRUE(sample);
    QFuture<ReaderAnswer<Lines>> warming;
    QFuture<ReaderAnswer<Lines>> reading;
    {
        const BusyCpu busy;
        warming = oneEngine.warmUp(*sample);
        reading = oneEngine.lines(sample->copy(), {});
        ASSERT_TRUE(runUntil([&] { return reading.isFinished(); }, 60000));
        EXPECT_FALSE(warming.isFinished()) << "the reading waited for the warm-up";
    }
    EXPECT_EQ(textOf(linesOf(reading)), sampleText);
    EXPECT_EQ(textOf(linesOf(warming)), sampleText);
    EXPECT_EQ(oneEngine.loadedEngines().reading, 1) << "one engine in a pool of one";
}

} // namespace
