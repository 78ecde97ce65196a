#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/LazyScreenRecorder.h"
#include "Tarnwick/Platform/Media/Microphones.h"
#include "Tarnwick/Platform/tests/Media/CounterWindow.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/Platform/tests/X11/X11TestWindows.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/RunUntil.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <mutex>

using namespace tarnwick;
using tarnwick::testing::awaitTask;
using tarnwick::testing::CounterWindow;
using tarnwick::testing::MovieProbe;

namespace {

constexpr int width = 320;
constexpr int height = 240;

struct Events {
    std::mutex mutex;
    std::vector<RecordingEvent> list;
    ScreenRecording::Events sink()
    {
        return [this](const RecordingEvent& e) {
            std::lock_guard guard(mutex);
            list.push_back(e);
        };
    }
    int count(size_t kind)
    {
        std::lock_guard guard(mutex);
        return int(std::count_if(list.begin(), list.end(), [kind](const auto& e) { return e.value.index() == kind; }));
    }
    // The sources of the sound tracks that were left out, in the order they were told.
    std::vector<RecordingEvent::SoundUnavailable::Source> missingSound()
    {
        std::lock_guard guard(mutex);
        std::vector<RecordingEvent::SoundUnavailable::Source> sources;
        for (const auto& e : list) {
            if (const auto* missing = std::get_if<RecordingEvent::SoundUnavailable>(&e.value)) {
                EXPECT_FALSE(missing->reason.isEmpty());
                sources.push_back(missing->source);
            }
        }
        return sources;
    }
    float loudestLevel()
    {
        std::lock_guard guard(mutex);
        float result = 0;
        for (const auto& e : list) {
            if (const auto* level = std::get_if<RecordingEvent::MicrophoneLevel>(&e.value))
                result = std::max(result, level->level);
        }
        return result;
    }
};
constexpr size_t levelKind = 0, interruptedKind = 1, startedKind = 2;
using Source = RecordingEvent::SoundUnavailable::Source;

// Whether the frames keep the clock of the frame rate: each a whole number of frame periods after
// the one before, and one period apart where none was dropped between them (a busy machine drops
// some, which averaged rates would count against the clock). Empty when they do; else what is off.
std::string framePeriods(const std::vector<MovieProbe::Frame>& frames, int framesPerSecond)
{
    if (frames.size() < 2)
        return "fewer than two frames";
    const double period = 1.0 / framesPerSecond;
    double shortest = std::numeric_limits<double>::max();
    for (size_t i = 1; i < frames.size(); ++i) {
        const double periods = (frames[i].time - frames[i - 1].time) / period;
        if (std::round(periods) < 1 || std::abs(periods - std::round(periods)) > 0.01)
            return "frame " + std::to_string(i) + " comes " + std::to_string(periods) + " periods after the one before";
        shortest = std::min(shortest, periods);
    }
    return std::round(shortest) == 1 ? std::string()
                                     : "no two frames one period apart; the closest " + std::to_string(shortest);
}

double movieDuration(const QString& path)
{
    return MovieProbe::describe(path)[QLatin1String("format")][QLatin1String("duration")].toString().toDouble();
}

// Records a counter window of its own through XComposite: other tests' windows on the
// shared display cannot get into the picture.
class LiveScreenRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_counter.isShowing()); }

    RecordingOptions options() const
    {
        RecordingOptions o;
        o.target = RecordingTarget{RecordingTarget::Window{WindowInfo{m_counter.window(), {}, 0, {}, {}}, std::nullopt}};
        o.settings.framesPerSecond = 30;
        o.settings.quality = RecordingSettings::Quality::standard;
        o.settings.showsCursor = false;
        o.settings.showsClicks = false;
        o.fileURL = path();
        return o;
    }
    QString path() const { return m_folder.filePath(QStringLiteral("movie.mp4")); }

    std::optional<CaptureError> start(const RecordingOptions& o, Events& events)
    {
        return awaitTask(m_recorder.start(o, events.sink()));
    }
    Result<RecordedVideo, CaptureError> stop() { return awaitTask(m_recorder.stop()); }
    // Counts in hundredths of a second of the counter's clock.
    int countAt(qint64 hostTime) const { return int((hostTime - m_counter.origin()) / CounterWindow::tick); }

    QTemporaryDir m_folder;
    XcbConnection m_x;
    LiveScreenRecorder m_recorder{m_x};
    CounterWindow m_counter{QRect(160, 160, width, height)};
};

} // namespace

TEST_F(LiveScreenRecorderTest, RecordsAWindowWithSystemSoundAndMicrophone)
{
    Events events;
    ASSERT_EQ(start(options(), events), std::nullopt);
    EXPECT_TRUE(m_recorder.isRecording());
    const qint64 began = HostClock::now();
    QTest::qWait(3000);
    // The recording ends when the stop is asked for; finishing the file after it may take
    // a while on a busy machine.
    const qint64 ended = HostClock::now();
    const auto video = stop();
    ASSERT_TRUE(video.hasValue()) << logDescription(video.error()).toStdString();
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_NEAR(video->duration, 3.0, 0.3);
    EXPECT_EQ(video->pixelWidth, width);
    EXPECT_EQ(video->pixelHeight, height);
    EXPECT_EQ(events.count(startedKind), 1);
    EXPECT_EQ(events.count(interruptedKind), 0);
    EXPECT_TRUE(events.missingSound().empty());
    EXPECT_GT(events.loudestLevel(), 0.01f) << "no microphone level was reported";

    const QJsonObject movie = MovieProbe::describe(path());
    EXPECT_NEAR(movieDuration(path()), video->duration, 0.1);
    const QJsonObject picture = MovieProbe::stream(movie, QStringLiteral("video"));
    EXPECT_EQ(picture[QLatin1String("width")].toInt(), width);
    EXPECT_EQ(picture[QLatin1String("height")].toInt(), height);
    // 320 x 240 at 30 fps, standard quality: the floor of 1,000,000 bits per second.
    EXPECT_TRUE(MovieProbe::x264Options(path()).contains(QLatin1String("bitrate=1000 ")));
    EXPECT_LT(picture[QLatin1String("bit_rate")].toString().toDouble(), 1.5e6);

    const auto frames = MovieProbe::videoFrames(path());
    // Every tick of the frame clock is accounted for: a frame written, or one dropped when
    // the machine was too busy (tests run side by side); most of them are written.
    const RecordingStatistics& statistics = video->statistics;
    EXPECT_NEAR(double(statistics.framesWritten + statistics.framesDropped), 30 * video->duration, 3.0);
    EXPECT_GT(double(frames.size()), 0.6 * 30 * video->duration);
    // Every frame written, and the last one once more when the stop came well after it.
    EXPECT_GE(qint64(frames.size()), video->statistics.framesWritten);
    EXPECT_LE(qint64(frames.size()), video->statistics.framesWritten + 1);
    size_t sinceKey = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(frames[i].time, frames[i - 1].time) << i;
        }
        sinceKey = frames[i].key ? 0 : sinceKey + 1;
        EXPECT_LT(sinceKey, 15u) << "no key frame for half a second at " << frames[i].time;
    }

    // The pictures are the counter's, in order, from the start of the recording to its end.
    const auto counts = CounterWindow::counts(path(), width, height);
    ASSERT_GT(counts.size(), frames.size() * 9 / 10);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_NEAR(counts.front(), countAt(began), 25);
    EXPECT_NEAR(counts.back(), countAt(ended), 25);

    // The narration is the track players pick: first and default; the computer sound beside it.
    const QJsonObject microphone = MovieProbe::stream(movie, QStringLiteral("audio"), 0);
    const QJsonObject system = MovieProbe::stream(movie, QStringLiteral("audio"), 1);
    EXPECT_EQ(system[QLatin1String("channels")].toInt(), 2);
    EXPECT_EQ(microphone[QLatin1String("channels")].toInt(), 1);
    EXPECT_EQ(microphone[QLatin1String("tags")][QLatin1String("handler_name")].toString(), QLatin1String("Microphone"));
    EXPECT_EQ(system[QLatin1String("tags")][QLatin1String("handler_name")].toString(), QLatin1String("Computer sound"));
    EXPECT_EQ(microphone[QLatin1String("disposition")][QLatin1String("default")].toInt(), 1);
    EXPECT_EQ(system[QLatin1String("disposition")][QLatin1String("default")].toInt(), 0);
    for (int track : {0, 1}) {
        const auto loudest = MovieProbe::maxVolume(path(), track);
        ASSERT_TRUE(loudest) << track;
        EXPECT_GT(*loudest, -30.0) << "sound track " << track << " is silent";
    }
}

// The test desktop's microphone renders its sound in bursts, handed over well after they were
// taken: what both sources took until the stop is in the movie, up to its last moment.
TEST_F(LiveScreenRecorderTest, EachSoundTrackHoldsItsSourceUntilTheStop)
{
    Events events;
    ASSERT_EQ(start(options(), events), std::nullopt);
    const qint64 began = HostClock::now();
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return HostClock::now() >= began + 2'500'000; }, 10'000));
    const auto video = stop();
    ASSERT_TRUE(video.hasValue()) << logDescription(video.error()).toStdString();
    struct Track {
        int index;
        double tone;
    };
    for (const Track track : {Track{0, 880}, Track{1, 440}}) {
        SCOPED_TRACE(track.index == 0 ? "microphone" : "computer sound");
        const std::vector<float> sound = MovieProbe::sound(path(), track.index);
        const size_t end = size_t(video->duration * 48000);
        ASSERT_GE(sound.size(), end);
        // The source's tone over the movie's middle second and over its last 50 ms.
        const auto level = [&](size_t first, size_t count) {
            return MovieProbe::toneLevel(std::vector<float>(sound.begin() + qsizetype(first),
                                                            sound.begin() + qsizetype(first + count)),
                                         48000, track.tone);
        };
        const double middle = level(end / 2 - 24000, 48000);
        EXPECT_GT(middle, 0.01) << "the source is not heard";
        EXPECT_GT(level(end - 2400, 2400), 0.5 * middle) << "the track ends without its source";
    }
}

TEST_F(LiveScreenRecorderTest, AFiveSecondPauseIsLeftOutOfTheMovie)
{
    Events events;
    auto o = options();
    o.settings.mono = true;
    o.settings.recordsMicrophone = false;
    ASSERT_EQ(start(o, events), std::nullopt);
    QTest::qWait(1500);
    const qint64 paused = HostClock::now();
    m_recorder.pause();
    QTest::qWait(5000);
    const qint64 resumed = HostClock::now();
    m_recorder.resume();
    QTest::qWait(1500);
    const auto video = stop();
    ASSERT_TRUE(video.hasValue());
    EXPECT_NEAR(video->duration, 3.0, 0.3);
    EXPECT_NEAR(movieDuration(path()), video->duration, 0.1);
    const auto counts = CounterWindow::counts(path(), width, height);
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // No picture from the pause: 0.1 s of leeway at either end for the frame period.
    for (const int count : counts) {
        EXPECT_FALSE(count > countAt(paused) + 10 && count < countAt(resumed) - 10)
            << "a picture from the pause, at count " << count;
    }
    int largestStep = 0;
    for (size_t i = 1; i < counts.size(); ++i)
        largestStep = std::max(largestStep, counts[i] - counts[i - 1]);
    EXPECT_GT(largestStep, 450);
    EXPECT_EQ(MovieProbe::stream(MovieProbe::describe(path()), QStringLiteral("audio"))[QLatin1String("channels")].toInt(),
              1);
}

TEST_F(LiveScreenRecorderTest, RestartBeginsTheMovieAgain)
{
    Events events;
    auto o = options();
    o.settings.recordsSystemAudio = o.settings.recordsMicrophone = false;
    ASSERT_EQ(start(o, events), std::nullopt);
    QTest::qWait(1500);
    m_recorder.pause();
    m_recorder.restart();
    const qint64 restarted = HostClock::now();
    QTest::qWait(1000);
    const auto video = stop();
    ASSERT_TRUE(video.hasValue());
    EXPECT_NEAR(video->duration, 1.0, 0.2);
    EXPECT_EQ(events.count(startedKind), 2);
    const auto counts = CounterWindow::counts(path(), width, height);
    ASSERT_FALSE(counts.empty());
    EXPECT_GE(counts.front(), countAt(restarted) - 10);
}

TEST_F(LiveScreenRecorderTest, CancelLeavesNoFile)
{
    Events events;
    ASSERT_EQ(start(options(), events), std::nullopt);
    QTest::qWait(2500);  // past the first fragment
    QCoro::waitFor(m_recorder.cancel());
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_FALSE(QFile::exists(path()));
    QCoro::waitFor(m_recorder.cancel());  // idle: nothing happens
    const auto nothing = stop();
    ASSERT_FALSE(nothing.hasValue());
    EXPECT_EQ(nothing.error(), CaptureError::captureFailed(QStringLiteral("No recording is running")));
}

TEST_F(LiveScreenRecorderTest, ASecondStartFailsAndLeavesTheFirstRunning)
{
    Events events;
    ASSERT_EQ(start(options(), events), std::nullopt);
    auto other = options();
    other.fileURL = m_folder.filePath(QStringLiteral("other.mp4"));
    EXPECT_EQ(start(other, events), CaptureError::captureFailed(QStringLiteral("A recording is already running")));
    EXPECT_TRUE(m_recorder.isRecording());
    QTest::qWait(500);
    EXPECT_TRUE(stop().hasValue());
    EXPECT_FALSE(QFile::exists(other.fileURL));
}

// Readied while the user sets the recording up, it begins with what was readied, in the file
// that start() names; a start with other settings is not served by it; cancel() ends it.
TEST_F(LiveScreenRecorderTest, APreparedRecordingServesAStartWithTheSameSettings)
{
    auto readied = options();
    readied.settings.recordsSystemAudio = readied.settings.recordsMicrophone = false;
    readied.fileURL = m_folder.filePath(QStringLiteral("readied.mp4"));
    struct Case {
        const char* name;
        int framesPerSecond;  // asked at start; the prepared session has 30
    };
    for (const Case c : {Case{"served", 30}, Case{"other settings", 15}}) {
        m_recorder.prepare(readied);
        auto asked = readied;
        asked.settings.framesPerSecond = c.framesPerSecond;
        asked.fileURL = path();
        Events events;
        ASSERT_EQ(start(asked, events), std::nullopt) << c.name;
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return events.count(startedKind) == 1; })) << c.name;
        QTest::qWait(600);
        const auto video = stop();
        ASSERT_TRUE(video.hasValue()) << c.name;
        EXPECT_EQ(video->url, path()) << c.name;
        EXPECT_FALSE(QFile::exists(readied.fileURL)) << c.name;
        EXPECT_EQ(framePeriods(MovieProbe::videoFrames(path()), c.framesPerSecond), "") << c.name;
        QFile::remove(path());
    }
    // Readied and given up: nothing is written, and the next recording starts as ever.
    m_recorder.prepare(readied);
    QCoro::waitFor(m_recorder.cancel());
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_FALSE(QFile::exists(readied.fileURL));
    Events events;
    ASSERT_EQ(start(readied, events), std::nullopt);
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return events.count(startedKind) == 1; }));
    EXPECT_TRUE(stop().hasValue());
    EXPECT_TRUE(QFile::exists(readied.fileURL));
}

TEST_F(LiveScreenRecorderTest, TargetsThatAreGoneAreNamed)
{
    Events events;
    auto o = options();
    o.target = RecordingTarget{RecordingTarget::Window{WindowInfo{0x7ffffff0, {}, 0, {}, {}}, std::nullopt}};
    EXPECT_EQ(start(o, events), CaptureError::windowNotFound());
    o.target = RecordingTarget{RecordingTarget::Display{DisplayInfo{0xdead, GlobalRect(0, 0, 100, 100), 1, 0}}};
    EXPECT_EQ(start(o, events), CaptureError::displayNotFound());
    EXPECT_FALSE(m_recorder.isRecording());
}

TEST_F(LiveScreenRecorderTest, PixelSizesFollowTheScaleAndTheHeightLimit)
{
    const auto displays = ScreenLayout::current(m_x).displays();
    ASSERT_FALSE(displays.isEmpty());
    struct Case {
        RecordingTarget target;
        qint64 maxHeight;
        QSize size;
    };
    DisplayInfo retina = displays.first();
    retina.scale = 2;
    DisplayInfo large = retina;
    large.frame = GlobalRect(0, 0, 1440, 900);
    const Case cases[]{
        {RecordingTarget{RecordingTarget::Area{GlobalRect(10, 10, 300.5, 200.25), retina}}, 0, QSize(600, 400)},
        {RecordingTarget{RecordingTarget::Display{large}}, 720, QSize(1152, 720)},
        {RecordingTarget{RecordingTarget::Area{GlobalRect(0, 0, 321, 241), displays.first()}}, 0, QSize(320, 240)},
    };
    for (const Case& c : cases) {
        RecordingOptions o = options();
        o.target = c.target;
        o.settings.maxHeight = c.maxHeight;
        const auto region = m_recorder.region(o);
        ASSERT_TRUE(region.hasValue());
        EXPECT_EQ(region->output, c.size) << c.target.caseName().toStdString();
    }
}

// The user asked for both sounds: the owner is told of each one left out, not only the log.
TEST_F(LiveScreenRecorderTest, NoSoundServerRecordsThePictureAloneAndSaysSo)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/brackwen-no-server");
    Events events;
    ASSERT_EQ(start(options(), events), std::nullopt);
    EXPECT_EQ(events.missingSound(), (std::vector{Source::system, Source::microphone}));
    QTest::qWait(1000);
    const auto video = stop();
    ASSERT_TRUE(video.hasValue());
    const QJsonObject movie = MovieProbe::describe(path());
    EXPECT_FALSE(MovieProbe::stream(movie, QStringLiteral("video")).isEmpty());
    EXPECT_TRUE(MovieProbe::stream(movie, QStringLiteral("audio")).isEmpty());

    auto silent = options();
    silent.settings.recordsSystemAudio = silent.settings.recordsMicrophone = false;
    Events quiet;
    ASSERT_EQ(start(silent, quiet), std::nullopt);
    EXPECT_TRUE(quiet.missingSound().empty()) << "no sound was asked for";
    QCoro::waitFor(m_recorder.cancel());
}

// A sound server of the test's own with speakers and no microphone at all: the default
// source is the speakers' monitor, which is no microphone.
TEST_F(LiveScreenRecorderTest, NoMicrophoneLeavesItsTrackOut)
{
    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("native"));
    QProcess server;
    // Away from the session bus, where the test desktop's server holds the well-known name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                  QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                  QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=lonely_speakers")});
    ASSERT_TRUE(server.waitForStarted());
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
    const bool up = tarnwick::testing::waitUntil([] { return Microphones::isAllowed(); }, 5000);
    ASSERT_TRUE(up) << "the private sound server did not start";
    ASSERT_FALSE(Microphones::source(std::nullopt));

    Events events;
    ASSERT_EQ(start(options(), events), std::nullopt);
    QTest::qWait(1000);
    const auto video = stop();
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(video.hasValue());
    const QJsonObject movie = MovieProbe::describe(path());
    EXPECT_EQ(MovieProbe::stream(movie, QStringLiteral("audio"), 0)[QLatin1String("channels")].toInt(), 2);
    EXPECT_TRUE(MovieProbe::stream(movie, QStringLiteral("audio"), 1).isEmpty());
    EXPECT_EQ(events.count(levelKind), 0);
    EXPECT_EQ(events.missingSound(), std::vector{Source::microphone});
}

// HEVC's warm-up on a whole screen takes a good while: a stop or a cancel asked for meanwhile
// ends the start without a recording, rather than one that runs on once the encoders are warm.
TEST_F(LiveScreenRecorderTest, AStopOrCancelDuringTheWarmUpEndsTheStart)
{
    const auto displays = ScreenLayout::current(m_x).displays();
    ASSERT_FALSE(displays.isEmpty());
    for (const bool cancels : {false, true}) {
        SCOPED_TRACE(cancels ? "cancel" : "stop");
        Events events;
        RecordingOptions o = options();
        o.target = RecordingTarget{RecordingTarget::Display{displays.first()}};
        o.settings.codec = RecordingSettings::Codec::hevc;
        o.settings.quality = RecordingSettings::Quality::maximum;
        o.settings.framesPerSecond = 60;
        o.settings.recordsSystemAudio = o.settings.recordsMicrophone = false;
        // Runs until it waits for the encoders.
        QCoro::Task<std::optional<CaptureError>> starting = m_recorder.start(o, events.sink());
        if (cancels) {
            awaitTask(m_recorder.cancel());
        } else {
            const auto stopped = stop();
            ASSERT_FALSE(stopped.hasValue());
            EXPECT_EQ(stopped.error(), CaptureError::captureFailed(QStringLiteral("No frames were recorded")));
        }
        EXPECT_FALSE(m_recorder.isRecording());
        EXPECT_EQ(awaitTask(std::move(starting)),
                  CaptureError::captureFailed(QStringLiteral("The recording was stopped before it began")));
        EXPECT_FALSE(m_recorder.isRecording());
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(events.count(startedKind), 0);
    }
    // The recorder is free for the next recording.
    Events events;
    auto o = options();
    o.settings.recordsSystemAudio = o.settings.recordsMicrophone = false;
    ASSERT_EQ(start(o, events), std::nullopt);
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return events.count(startedKind) == 1; }));
    EXPECT_TRUE(stop().hasValue());
}

// Takes about five seconds: the recording must outlive several fragments before it is killed.
// What the kill takes is the fragment in the making and what the encoder holds: under a second.
TEST(LiveScreenRecorderSlowTest, AKilledRecordingLosesLessThanASecond)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("killed.mp4"));
    QProcess child;
    child.start(QStringLiteral(BRACKWEN_RECORD_UNTIL_KILLED), {path});
    ASSERT_TRUE(child.waitForReadyRead(10'000)) << child.readAllStandardError().toStdString();
    // Printed once capture runs: the movie's first frame is no earlier.
    QElapsedTimer recording;
    recording.start();
    ASSERT_EQ(child.readAllStandardOutput().trimmed(), "recording");
    QTest::qWait(4000);
    const double recorded = double(recording.elapsed()) / 1000;
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    const auto frames = MovieProbe::videoFrames(path);
    ASSERT_FALSE(frames.empty()) << "the killed recording does not play";
    EXPECT_GE(frames.back().time, recorded - 1.0);
    EXPECT_GE(movieDuration(path), recorded - 1.0);
}

// The application's recorder is the media plugin's, made at its first use: it answers as the
// live one does before anything was recorded, records, and stops.
TEST_F(LiveScreenRecorderTest, TheLazyRecorderRecordsThroughTheMediaPlugin)
{
    LazyScreenRecorder lazy(m_x);
    EXPECT_FALSE(lazy.isRecording());
    const auto nothing = awaitTask(lazy.stop());
    ASSERT_FALSE(nothing.hasValue());
    EXPECT_EQ(nothing.error(), CaptureError::captureFailed(QStringLiteral("No recording is running")));

    Events events;
    ASSERT_EQ(awaitTask(lazy.start(options(), events.sink())), std::nullopt);
    EXPECT_TRUE(lazy.isRecording());
    QTest::qWait(1000);
    const auto recorded = awaitTask(lazy.stop());
    ASSERT_TRUE(recorded.hasValue()) << logDescription(recorded.error()).toStdString();
    EXPECT_FALSE(lazy.isRecording());
    EXPECT_GT(movieDuration(path()), 0.5);
}
