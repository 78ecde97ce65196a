#include "Tarnwick/Platform/Media/RecordingWriter.h"
#include "Tarnwick/Platform/Media/SoundClock.h"
#include "Tarnwick/Platform/System/ThreadScheduling.h"

#include "Tarnwick/Platform/tests/Media/MovieProbe.h"
#include "Tarnwick/Platform/tests/Media/SyncLog.h"
#include "Tarnwick/Platform/tests/Media/ToneSteadiness.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tarnwick;
using tarnwick::testing::MovieProbe;
using tarnwick::testing::ToneSteadiness;

namespace {

constexpr qint64 second = 1'000'000;
// Host times in these tests are made up: the writer goes by each sample's own stamp.
constexpr qint64 origin = 1'000 * second;

VideoFrame picture(int width, int height, int n, qint64 time)
{
    VideoFrame frame{VideoFrame::allocate(width, height), time};
    AVFrame* f = frame.picture.get();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t((x + y + n * 7) & 0xff);
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < height / 2; ++y)
            std::fill_n(f->data[plane] + y * f->linesize[plane], width / 2, uint8_t(128));
    }
    return frame;
}

AudioSamples sine(int channels, int rate, qint64 time, qint64 microseconds, double frequency)
{
    AudioSamples samples;
    samples.channels = channels;
    samples.sampleRate = rate;
    samples.time = time;
    const qint64 frames = microseconds * rate / second;
    samples.data.resize(frames * channels * qsizetype(sizeof(float)));
    auto* out = reinterpret_cast<float*>(samples.data.data());
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(time) / second + double(i) / rate;
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * t));
    }
    return samples;
}

struct WriterEvents {
    std::mutex mutex;
    std::vector<RecordingEvent> list;
    RecordingWriter::Events sink()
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
};
constexpr size_t writerLevelKind = 0, writerInterruptedKind = 1, writerStartedKind = 2;

class RecordingWriterTest : public ::testing::Test {
protected:
    QString path(const char* name = "movie.mp4") const { return m_folder.filePath(QLatin1String(name)); }

    static RecordingSettings settings(bool sound = true)
    {
        RecordingSettings s;
        s.framesPerSecond = 30;
        s.quality = RecordingSettings::Quality::standard;
        s.recordsSystemAudio = sound;
        s.recordsMicrophone = sound;
        return s;
    }

    // Faster than real time, but never faster than the encoder takes the frames.
    static void offer(RecordingWriter& writer, VideoFrame frame)
    {
        while (writer.pendingFrames() >= writer.maxPendingFrames())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writer.offerVideo(std::move(frame));
    }

    // Frames at the frame rate and sound in 20 ms buffers, from `from` to `to` (host times).
    static void feed(RecordingWriter& writer, qint64 from, qint64 to, int fps = 30, bool sound = true,
                     int micRate = 48000)
    {
        qint64 nextSound = from;
        for (qint64 n = 0;; ++n) {
            const qint64 t = from + n * second / fps;
            if (t >= to)
                break;
            offer(writer, picture(320, 240, int(t / (second / fps)), t));
            while (sound && nextSound < t + second / fps && nextSound < to) {
                writer.offerSound(RecordingWriter::SoundSource::system,
                                  sine(writer.systemSoundChannels(), 48000, nextSound, 20'000, 440));
                writer.offerSound(RecordingWriter::SoundSource::microphone, sine(1, micRate, nextSound, 20'000, 880));
                nextSound += 20'000;
            }
        }
    }

    // The threads of this process that are not among `earlier` once the writer is prepared.
    static std::vector<pid_t> threadsStartedPreparing(RecordingWriter& writer, const std::vector<pid_t>& earlier)
    {
        std::promise<void> prepared;
        writer.prepare([&] { prepared.set_value(); });
        prepared.get_future().get();
        const auto now = ProcessThreads::list();
        EXPECT_TRUE(now.hasValue());
        std::vector<pid_t> started;
        for (const pid_t thread : now.hasValue() ? now.value() : std::vector<pid_t>()) {
            if (std::find(earlier.begin(), earlier.end(), thread) == earlier.end())
                started.push_back(thread);
        }
        return started;
    }

    static Result<RecordedVideo, CaptureError> finish(RecordingWriter& writer, qint64 at)
    {
        std::promise<Result<RecordedVideo, CaptureError>> promise;
        auto future = promise.get_future();
        writer.finish(at, [&promise](Result<RecordedVideo, CaptureError> r) { promise.set_value(std::move(r)); });
        return future.get();
    }

    QTemporaryDir m_folder;
};

} // namespace

TEST_F(RecordingWriterTest, WritesAFragmentedMovieWithTheAskedEncoding)
{
    WriterEvents events;
    {
        RecordingWriter writer(path(), 320, 240, settings(), 48000, events.sink());
        feed(writer, origin, origin + 5 * second);
        const auto video = finish(writer, origin + 5 * second);
        ASSERT_TRUE(video.hasValue()) << video.error().caseName().toStdString();
        EXPECT_DOUBLE_EQ(video->duration, 5.0);
        EXPECT_EQ(video->pixelWidth, 320);
        EXPECT_EQ(video->statistics.framesWritten, 150);
        EXPECT_EQ(video->statistics.framesDropped, 0);
    }
    EXPECT_EQ(events.count(writerStartedKind), 1);
    EXPECT_EQ(events.count(writerInterruptedKind), 0);

    const QJsonObject movie = MovieProbe::describe(path());
    // The movie lasts as long as the recording, to a frame: the sound tracks too, whose last
    // AAC frame is padded.
    EXPECT_NEAR(movie[QLatin1String("format")][QLatin1String("duration")].toString().toDouble(), 5.0, 1.0 / 30);
    for (const char* kind : {"video", "audio"}) {
        const QJsonObject stream = MovieProbe::stream(movie, QLatin1String(kind), 0);
        EXPECT_NEAR(stream[QLatin1String("duration")].toString().toDouble(), 5.0, 1.0 / 30) << kind;
    }
    const QJsonObject video = MovieProbe::stream(movie, QStringLiteral("video"));
    EXPECT_EQ(video[QLatin1String("codec_name")].toString(), QLatin1String("h264"));
    EXPECT_EQ(video[QLatin1String("profile")].toString(), QLatin1String("High"));
    EXPECT_EQ(video[QLatin1String("pix_fmt")].toString(), QLatin1String("yuv420p"));
    EXPECT_EQ(video[QLatin1String("color_primaries")].toString(), QLatin1String("bt709"));
    EXPECT_EQ(video[QLatin1String("color_transfer")].toString(), QLatin1String("bt709"));
    EXPECT_EQ(video[QLatin1String("color_space")].toString(), QLatin1String("bt709"));
    EXPECT_EQ(video[QLatin1String("color_range")].toString(), QLatin1String("tv"));
    // 320 x 240 at 30 fps, standard quality: 184,320 bits per second, raised to 1,000,000.
    const QString options = MovieProbe::x264Options(path());
    EXPECT_TRUE(options.contains(QLatin1String("bitrate=1000 "))) << options.toStdString();
    EXPECT_TRUE(options.contains(QLatin1String("keyint=15 "))) << options.toStdString();

    const auto frames = MovieProbe::videoFrames(path());
    ASSERT_EQ(frames.size(), 150u);
    double lastKey = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(frames[i].time, frames[i - 1].time) << i;
        }
        if (frames[i].key) {
            if (lastKey >= 0) {
                EXPECT_LE(frames[i].time - lastKey, 0.5 + 1e-6);
            }
            lastKey = frames[i].time;
        }
    }
    // A fragment every half second.
    EXPECT_GE(MovieProbe::fragmentCount(path()), 9);

    const QJsonObject microphone = MovieProbe::stream(movie, QStringLiteral("audio"), 0);
    const QJsonObject system = MovieProbe::stream(movie, QStringLiteral("audio"), 1);
    EXPECT_EQ(system[QLatin1String("codec_name")].toString(), QLatin1String("aac"));
    EXPECT_EQ(system[QLatin1String("channels")].toInt(), 2);
    EXPECT_EQ(system[QLatin1String("sample_rate")].toString(), QLatin1String("48000"));
    EXPECT_EQ(microphone[QLatin1String("channels")].toInt(), 1);
    for (int track : {0, 1}) {
        const auto loudest = MovieProbe::maxVolume(path(), track);
        ASSERT_TRUE(loudest) << track;
        EXPECT_GT(*loudest, -10.0) << track;
    }
}

// Players and upload sites play the first, default sound track: the narration when there is
// one. Each track says what it holds.
TEST_F(RecordingWriterTest, TheTrackPlayersPickCarriesTheMicrophoneAndEachIsNamed)
{
    struct Case {
        bool system;
        bool microphone;
        std::vector<QString> names;  // in track order; the first is the default
    };
    const Case cases[] = {
        {true, true, {QStringLiteral("Microphone"), QStringLiteral("Computer sound")}},
        {false, true, {QStringLiteral("Microphone")}},
        {true, false, {QStringLiteral("Computer sound")}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray name = "sound-" + QByteArray::number(n++) + ".mov";
        auto s = settings();
        s.recordsSystemAudio = c.system;
        s.recordsMicrophone = c.microphone;
        {
            RecordingWriter writer(path(name.constData()), 320, 240, s, 48000, [](const RecordingEvent&) {});
            feed(writer, origin, origin + second);
            ASSERT_TRUE(finish(writer, origin + second).hasValue());
        }
        const QJsonObject movie = MovieProbe::describe(path(name.constData()));
        for (size_t track = 0; track < c.names.size(); ++track) {
            SCOPED_TRACE(name.toStdString() + " track " + std::to_string(track));
            const QJsonObject stream = MovieProbe::stream(movie, QStringLiteral("audio"), int(track));
            EXPECT_EQ(stream[QLatin1String("tags")][QLatin1String("handler_name")].toString(), c.names[track]);
            EXPECT_EQ(stream[QLatin1String("disposition")][QLatin1String("default")].toInt(), track == 0 ? 1 : 0);
        }
        EXPECT_TRUE(MovieProbe::stream(movie, QStringLiteral("audio"), int(c.names.size())).isEmpty());
        // The narration is the 880 Hz tone fed to the microphone: it is in the first track.
        if (c.microphone) {
            const auto loudest = MovieProbe::maxVolume(path(name.constData()), 0);
            ASSERT_TRUE(loudest);
            EXPECT_GT(*loudest, -10.0);
            EXPECT_EQ(MovieProbe::stream(movie, QStringLiteral("audio"), 0)[QLatin1String("channels")].toInt(), 1);
        }
    }
}

TEST_F(RecordingWriterTest, AFinishedMovieIsOnTheDiskWithItsFolderEntry)
{
    WriterEvents events;
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, events.sink());
    feed(writer, origin, origin + second, 30, false);
    tarnwick::testing::SyncLog::clear();
    const auto video = finish(writer, origin + second);
    ASSERT_TRUE(video.hasValue()) << video.error().caseName().toStdString();
    const QStringList synced = tarnwick::testing::SyncLog::paths();
    const QString file = QFileInfo(path()).canonicalFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    EXPECT_TRUE(synced.contains(file)) << synced.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(synced.contains(folder)) << synced.join(QLatin1Char(' ')).toStdString();
    // The file before its folder entry: the entry must not name a file that is not there.
    EXPECT_LT(synced.indexOf(file), synced.lastIndexOf(folder));
}

// A recording in progress is the user's alone, as the history it goes to, whatever the umask.
TEST_F(RecordingWriterTest, TheMovieIsTheUsersAlone)
{
    const mode_t previous = ::umask(022);
    WriterEvents events;
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, events.sink());
    feed(writer, origin, origin + second / 2, 30, false);
    const auto video = finish(writer, origin + second / 2);
    ::umask(previous);
    ASSERT_TRUE(video.hasValue()) << video.error().caseName().toStdString();
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(RecordingWriterTest, MonoPutsSystemSoundInOneChannel)
{
    auto s = settings();
    s.mono = true;
    s.recordsMicrophone = false;
    {
        RecordingWriter writer(path(), 320, 240, s, 48000, [](const RecordingEvent&) {});
        feed(writer, origin, origin + second);
        ASSERT_TRUE(finish(writer, origin + second).hasValue());
    }
    const QJsonObject movie = MovieProbe::describe(path());
    EXPECT_EQ(MovieProbe::stream(movie, QStringLiteral("audio"), 0)[QLatin1String("channels")].toInt(), 1);
    EXPECT_TRUE(MovieProbe::stream(movie, QStringLiteral("audio"), 1).isEmpty());
}

// The pause is asked for at 2 s and the resume at 4 s; the frames reach the writer out of
// step with those calls, as they do from a busy capture thread.
TEST_F(RecordingWriterTest, APauseIsCutOutByEachSamplesOwnTime)
{
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, [](const RecordingEvent&) {});
    feed(writer, origin, origin + 1'950'000, 30, false);
    writer.setPaused(true, origin + 2 * second);
    // Taken before the pause, handled after it: kept.
    offer(writer, picture(320, 240, 59, origin + 59 * second / 30));
    writer.setPaused(false, origin + 4 * second);
    // Taken during the pause, handled after the resume: dropped.
    offer(writer, picture(320, 240, 80, origin + 2'500'000));
    feed(writer, origin + 4 * second, origin + 6 * second, 30, false);
    const auto video = finish(writer, origin + 6 * second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_DOUBLE_EQ(video->duration, 4.0);
    EXPECT_EQ(video->statistics.framesWritten, 59 + 1 + 60);
    const auto frames = MovieProbe::videoFrames(path());
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.back().time, 4.0 - 1.0 / 30, 0.01);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LT(frames[i].time - frames[i - 1].time, 0.06) << "a gap at " << frames[i].time;
    EXPECT_NEAR(MovieProbe::describe(path())[QLatin1String("format")][QLatin1String("duration")].toString().toDouble(),
                4.0, 0.1);
}

// How the sound server's stamps come: steered as fast as the sound clock steers them while
// their latency estimate settles, or in long buffers across whose middle the user pauses and
// resumes. The sound
// plays on without a hole of silence either way, and fills the movie.
TEST_F(RecordingWriterTest, SoundStampedOffItsCountOrCutByAPausePlaysWithoutHoles)
{
    struct Case {
        const char* name;
        qint64 buffer;  // microseconds
        double stretch;  // of the stamps against the samples' count
        std::optional<std::pair<qint64, qint64>> pause;  // from, to, after origin
    };
    const double steered = 1.0 + double(SoundClock::steeringPerSecond) / second;
    for (const Case& c : {Case{"steered", 20'000, steered, std::nullopt},
                          Case{"paused within buffers", 100'000, 1.0, std::pair<qint64, qint64>{1'050'000, 2'030'000}}}) {
        SCOPED_TRACE(c.name);
        auto s = settings();
        s.recordsMicrophone = false;
        const qint64 end = origin + 3 * second;
        RecordingWriter writer(path(), 320, 240, s, 48000, [](const RecordingEvent&) {});
        if (c.pause) {
            writer.setPaused(true, origin + c.pause->first);
            writer.setPaused(false, origin + c.pause->second);
        }
        qint64 sound = 0;
        for (qint64 t = origin; t < end; t += second / 30) {
            offer(writer, picture(320, 240, int((t - origin) * 30 / second), t));
            for (; origin + qint64(double(sound) * c.stretch) < t + second / 30; sound += c.buffer) {
                writer.offerSound(RecordingWriter::SoundSource::system,
                                  sine(2, 48000, origin + qint64(double(sound) * c.stretch), c.buffer, 440));
            }
        }
        const auto video = finish(writer, end);
        ASSERT_TRUE(video.hasValue());
        const std::vector<float> track = MovieProbe::sound(path(), 0);
        EXPECT_NEAR(double(track.size()) / 48000, video->duration, 0.01);
        // Runs of digital silence inside the sound (its first and last moments aside, where
        // the coding begins and ends).
        int holes = 0;
        size_t run = 0;
        for (size_t i = 2400; i + 2400 < track.size(); ++i) {
            run = std::abs(track[i]) < 1e-5f ? run + 1 : 0;
            holes += run == 32 ? 1 : 0;
        }
        EXPECT_EQ(holes, 0);
    }
}

// A pure tone as the sound server hands it over: in buffers of uneven lengths (most not a
// whole number of microseconds), stamped from their count by the sound clock, steadily or
// steered at its limit all along by accounts that put the stream's start 30 ms later or
// earlier. Each track keeps in step with its stamps, its tone keeps its period within 0.1 %,
// and no sample is lost or repeated between buffers (no period off by half a sample).
TEST_F(RecordingWriterTest, APureToneKeepsItsPeriodAcrossBuffersAlsoWhenSteered)
{
    struct Case {
        const char* name;
        qint64 accountsOff;  // where the accounts after the first put the stream's start
    };
    struct Track {
        RecordingWriter::SoundSource source;
        int channels;
        double hertz;
    };
    const Track tracks[]{{RecordingWriter::SoundSource::microphone, 1, 2000},
                         {RecordingWriter::SoundSource::system, 2, 1000}};
    const qint64 sizes[]{281, 447, 1000, 960, 73, 512, 1333};
    const qint64 end = origin + 3 * second;
    for (const Case& c : {Case{"steady", 0}, Case{"steered later", 30'000}, Case{"steered earlier", -30'000}}) {
        SCOPED_TRACE(c.name);
        RecordingWriter writer(path(), 320, 240, settings(), 48000, [](const RecordingEvent&) {});
        std::vector<SoundClock> clocks(std::size(tracks), SoundClock(48000));
        size_t buffers = 0;
        qint64 sound = origin;
        for (qint64 t = origin; t < end; t += second / 30) {
            offer(writer, picture(320, 240, int((t - origin) * 30 / second), t));
            while (sound < t + second / 30) {
                const qint64 frames = sizes[buffers++ % std::size(sizes)];
                for (size_t n = 0; n < std::size(tracks); ++n) {
                    SoundClock& clock = clocks[n];
                    clock.account(clock.counted() == 0 ? origin : origin + c.accountsOff);
                    const qint64 first = clock.count(frames);
                    AudioSamples samples;
                    samples.channels = tracks[n].channels;
                    samples.time = clock.stamp(first, frames);
                    samples.data.resize(qsizetype(frames) * tracks[n].channels * qsizetype(sizeof(float)));
                    auto* out = reinterpret_cast<float*>(samples.data.data());
                    for (qint64 i = 0; i < frames * tracks[n].channels; ++i)
                        out[i] = float(0.5 * std::sin(2 * std::numbers::pi * tracks[n].hertz
                                                      * double(first + i / tracks[n].channels) / 48000));
                    sound = samples.endTime();
                    writer.offerSound(tracks[n].source, std::move(samples));
                }
            }
        }
        const auto video = finish(writer, end);
        ASSERT_TRUE(video.hasValue());
        // Each track follows its stamps (steered 1.5 ms away by the end) to a few samples.
        EXPECT_LT(video->statistics.audioDriftMilliseconds, 0.2);
        for (size_t n = 0; n < std::size(tracks); ++n) {
            SCOPED_TRACE(tracks[n].hertz);
            const double period = 48000 / tracks[n].hertz;
            const ToneSteadiness tone = ToneSteadiness::measure(MovieProbe::sound(path(), int(n)), period);
            EXPECT_GT(tone.periods, 2000) << tone;
            EXPECT_LT(tone.periodError(period), 0.001) << tone;
            EXPECT_LE(tone.largestJump, 0.5) << tone;
        }
    }
}

TEST_F(RecordingWriterTest, StoppedWhilePausedEndsAtThePause)
{
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, [](const RecordingEvent&) {});
    feed(writer, origin, origin + 2 * second, 30, false);
    writer.setPaused(true, origin + 2 * second);
    feed(writer, origin + 2 * second, origin + 3 * second, 30, false);
    const auto video = finish(writer, origin + 5 * second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_DOUBLE_EQ(video->duration, 2.0);
}

// The last picture stays up until the stop, however long ago it came.
TEST_F(RecordingWriterTest, TheLastPictureLastsUntilTheStop)
{
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, [](const RecordingEvent&) {});
    feed(writer, origin, origin + second, 30, false);
    const auto video = finish(writer, origin + 3 * second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_DOUBLE_EQ(video->duration, 3.0);
    const auto frames = MovieProbe::videoFrames(path());
    ASSERT_EQ(frames.size(), 31u);
    EXPECT_NEAR(frames.back().time, 3.0 - 1.0 / 30, 0.001);
    EXPECT_NEAR(MovieProbe::describe(path())[QLatin1String("format")][QLatin1String("duration")].toString().toDouble(),
                3.0, 0.05);
}

// Pictures and sound still on their way when the user stopped were taken after the stop:
// the movie, each of its tracks, ends at the stop.
TEST_F(RecordingWriterTest, WhatWasTakenAfterTheStopStaysOut)
{
    RecordingWriter writer(path(), 320, 240, settings(), 48000, [](const RecordingEvent&) {});
    writer.endAt(origin + 3 * second);
    feed(writer, origin, origin + 3 * second + 300'000);
    const auto video = finish(writer, origin + 3 * second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_DOUBLE_EQ(video->duration, 3.0);
    EXPECT_EQ(video->statistics.framesWritten, 90);
    const QJsonObject movie = MovieProbe::describe(path());
    EXPECT_NEAR(movie[QLatin1String("format")][QLatin1String("duration")].toString().toDouble(), 3.0, 1.0 / 30);
    for (int track : {0, 1}) {
        const QJsonObject sound = MovieProbe::stream(movie, QStringLiteral("audio"), track);
        EXPECT_NEAR(sound[QLatin1String("duration")].toString().toDouble(), 3.0, 0.005) << track;
    }
}

// A frame no later than the last one written (a clock step, a duplicate) is dropped and the
// recording goes on.
TEST_F(RecordingWriterTest, AFrameNotLaterThanTheLastIsDroppedWithoutFailing)
{
    WriterEvents events;
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, events.sink());
    feed(writer, origin, origin + second, 30, false);
    offer(writer, picture(320, 240, 1, origin + second / 2));  // back in time
    offer(writer, picture(320, 240, 1, origin + second - second / 30));  // the very last stamp again
    feed(writer, origin + second, origin + 2 * second, 30, false);
    const auto video = finish(writer, origin + 2 * second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_EQ(video->statistics.framesWritten, 60);
    EXPECT_EQ(events.count(writerInterruptedKind), 0);
}

// Pictures stamped off the frame rate's steps lie on its nearest steps in the movie, one
// picture a step: players and tools count a movie's frames by those steps, and two pictures
// on one step are out of order for them. A second picture for a step is dropped without
// moving the ones after it.
TEST_F(RecordingWriterTest, PicturesLieOnTheFrameRatesNearestStepsOneEach)
{
    RecordingSettings s = settings(false);
    s.framesPerSecond = 60;
    RecordingWriter writer(path(), 320, 240, s, 48000, [](const RecordingEvent&) {});
    // Late by up to 15 ms, two 1.2 ms apart, a step missing, stamps a hair before and after
    // half a step.
    const qint64 late[]{0, 9'000, 15'000, 1'200, 0, -1, 16'000, 400, 8'300, 8'400, 0, 12'000};
    std::vector<qint64> steps;
    for (qint64 k = 0; k < 120; ++k) {
        const qint64 lateness = late[k % std::size(late)];
        if (lateness < 0)
            continue;
        const qint64 stamp = k * second / 60 + lateness;
        offer(writer, picture(320, 240, int(k), origin + stamp));
        const qint64 nearest = std::llround(double(stamp) * 60 / second);
        if (steps.empty() || nearest > steps.back())
            steps.push_back(nearest);
    }
    const auto video = finish(writer, origin + 2 * second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_EQ(video->statistics.framesWritten, qint64(steps.size()));
    const auto frames = MovieProbe::videoFrames(path());
    ASSERT_GE(frames.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NEAR(frames[i].time * 60, double(steps[i]), 1e-3) << "frame " << i;
}

// A recorder pinned to some processors stays on them: x265's pool would move its threads onto
// every processor of the machine.
TEST_F(RecordingWriterTest, TheEncodersThreadsStayOnTheProcessorsGiven)
{
    const auto all = CpuSet::ofProcess();
    ASSERT_TRUE(all.hasValue());
    if (all->count() < 2)
        GTEST_SKIP() << "one processor";
    const CpuSet narrow({all->cpus().front()});
    const auto earlier = ProcessThreads::list();
    ASSERT_TRUE(earlier.hasValue());
    ASSERT_FALSE(narrow.applyTo(ProcessThreads::current()));
    {
        RecordingSettings s = settings(false);
        s.codec = RecordingSettings::Codec::hevc;
        RecordingWriter writer(path(), 640, 360, s, 48000, [](const RecordingEvent&) {});
        // The test's own threads were started before it narrowed itself.
        const std::vector<pid_t> started = threadsStartedPreparing(writer, earlier.value());
        for (const pid_t thread : started) {
            const auto cpus = CpuSet::ofThread(thread);
            ASSERT_TRUE(cpus.hasValue());
            EXPECT_TRUE(cpus->isWithin(narrow)) << "thread " << thread;
        }
        EXPECT_GT(started.size(), 1u) << "the writer's and the encoder's threads";
    }
    EXPECT_FALSE(all->applyTo(ProcessThreads::current()));
}

// The writer's and the encoder's threads go ahead of other programs' work, where this
// process may raise them.
TEST_F(RecordingWriterTest, TheEncodersThreadsAreRaised)
{
    std::error_code allowed;
    std::thread([&] { allowed = ThreadPriority::setNice(ProcessThreads::current(), ThreadPriority::timeCritical); })
        .join();
    if (allowed)
        GTEST_SKIP() << "this process may not raise a thread: " << allowed.message();
    const auto earlier = ProcessThreads::list();
    ASSERT_TRUE(earlier.hasValue());
    RecordingWriter writer(path(), 640, 360, settings(false), 48000, [](const RecordingEvent&) {});
    int raised = 0;
    for (const pid_t thread : threadsStartedPreparing(writer, earlier.value())) {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(thread));
        if (errno == 0 && nice == ThreadPriority::timeCritical)
            ++raised;
    }
    // The queue's and x264's: its look-ahead and at least one more.
    EXPECT_GE(raised, 3);
}

// A device rate that AAC cannot carry is resampled instead of failing the movie.
TEST_F(RecordingWriterTest, AnUnusualMicrophoneRateStillMakesAMovie)
{
    WriterEvents events;
    auto s = settings();
    s.recordsSystemAudio = false;
    {
        RecordingWriter writer(path(), 320, 240, s, 37800, events.sink());
        feed(writer, origin, origin + 2 * second, 30, true, 37800);
        const auto video = finish(writer, origin + 2 * second);
        ASSERT_TRUE(video.hasValue()) << video.error().caseName().toStdString();
    }
    EXPECT_EQ(events.count(writerInterruptedKind), 0);
    const QJsonObject mic = MovieProbe::stream(MovieProbe::describe(path()), QStringLiteral("audio"));
    EXPECT_EQ(mic[QLatin1String("sample_rate")].toString(), QLatin1String("44100"));
    const auto loudest = MovieProbe::maxVolume(path(), 0);
    ASSERT_TRUE(loudest);
    EXPECT_GT(*loudest, -10.0);
}

TEST_F(RecordingWriterTest, SoundAloneNeverOpensAMovie)
{
    WriterEvents events;
    RecordingWriter writer(path(), 320, 240, settings(), 48000, events.sink());
    for (int i = 0; i < 20; ++i)
        writer.offerSound(RecordingWriter::SoundSource::microphone, sine(1, 48000, origin + i * 50'000, 50'000, 880));
    const auto video = finish(writer, origin + second);
    ASSERT_FALSE(video.hasValue());
    EXPECT_EQ(video.error(), CaptureError::captureFailed(QStringLiteral("No frames were recorded")));
    EXPECT_FALSE(QFile::exists(path()));
    // Levels flow all the same, one per 0.1 s of sound: buffers 0.05 s apart give every other.
    EXPECT_EQ(events.count(writerLevelKind), 10);
}

TEST_F(RecordingWriterTest, RestartDeletesTheMovieAndBeginsAnew)
{
    WriterEvents events;
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, events.sink());
    feed(writer, origin, origin + 2 * second, 30, false);
    writer.setPaused(true, origin + 2 * second);
    std::promise<bool> reset;
    writer.reset([&] { reset.set_value(QFile::exists(path())); });
    EXPECT_FALSE(reset.get_future().get());
    // The pause went with the old movie.
    feed(writer, origin + 10 * second, origin + 11 * second, 30, false);
    const auto video = finish(writer, origin + 11 * second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_DOUBLE_EQ(video->duration, 1.0);
    EXPECT_EQ(events.count(writerStartedKind), 2);
}

TEST_F(RecordingWriterTest, AMovieThatCannotBeMadeInterruptsOnce)
{
    WriterEvents events;
    RecordingWriter writer(m_folder.filePath(QStringLiteral("missing/folder/movie.mp4")), 320, 240, settings(false),
                           48000, events.sink());
    feed(writer, origin, origin + second, 30, false);
    const auto video = finish(writer, origin + second);
    ASSERT_FALSE(video.hasValue());
    EXPECT_EQ(events.count(writerInterruptedKind), 1);
    EXPECT_EQ(events.count(writerStartedKind), 0);
}

// A busy encoder loses frames instead of queueing them without bound; they are counted.
TEST_F(RecordingWriterTest, FramesBeyondTheQueueDepthAreDroppedAndCounted)
{
    RecordingWriter writer(path(), 320, 240, settings(false), 48000, [](const RecordingEvent&) {});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.reset([released] { released.wait(); });  // holds the queue
    const int offered = writer.maxPendingFrames() + 4;
    int accepted = 0;
    for (int n = 0; n < offered; ++n)
        accepted += writer.offerVideo(picture(320, 240, n, origin + n * second / 30)) ? 1 : 0;
    release.set_value();
    EXPECT_EQ(accepted, writer.maxPendingFrames());
    const auto video = finish(writer, origin + second);
    ASSERT_TRUE(video.hasValue());
    EXPECT_EQ(video->statistics.framesDropped, 4);
    EXPECT_EQ(video->statistics.framesCaptured, offered);
}

// An encoder that keeps falling behind during the recording has the rate halved, for evenly
// spaced pictures instead of random gaps, down to 10 fps; a frame turned away now and then
// changes nothing.
TEST_F(RecordingWriterTest, AnEncoderThatKeepsFallingBehindHalvesTheRate)
{
    RecordingSettings s = settings(false);
    s.framesPerSecond = 60;
    RecordingWriter writer(path(), 320, 240, s, 48000, [](const RecordingEvent&) {});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.reset([released] { released.wait(); });  // holds the queue: every offer beyond its depth is turned away
    qint64 stamp = origin;
    const auto turnAway = [&](int frames, qint64 apart) {
        for (int n = 0; n < frames; ++n, stamp += apart)
            writer.offerVideo(picture(320, 240, n, stamp));
    };
    turnAway(writer.maxPendingFrames(), second / 60);  // fills the queue
    // Fewer than a sixth of a second's frames turned away within any second: the rate stays.
    const int few = RecordingWriter::fallingBehindFrames(60) - 1;
    turnAway(few, second / 60);
    stamp += second;
    turnAway(few, second);
    EXPECT_EQ(writer.framesPerSecond(), 60);
    struct Step {
        int framesPerSecond;  // after a sixth of the rate's frames were turned away within a second
    };
    for (const Step step : {Step{30}, Step{15}, Step{15}}) {
        const int rate = writer.framesPerSecond();
        turnAway(RecordingWriter::fallingBehindFrames(rate), second / rate);
        EXPECT_EQ(writer.framesPerSecond(), step.framesPerSecond) << "from " << rate;
    }
    release.set_value();
}

// Players elsewhere (QuickTime, Apple's) refuse HEVC tagged "hev1".
TEST_F(RecordingWriterTest, HevcIsTaggedHvc1InEitherContainer)
{
    for (const char* name : {"movie.mp4", "movie.mov"}) {
        RecordingSettings hevc = settings(false);
        hevc.codec = RecordingSettings::Codec::hevc;
        // A loaded machine may make the writer lower the rate it keeps.
        int rate = 0;
        {
            RecordingWriter writer(path(name), 320, 240, hevc, 48000, [](const RecordingEvent&) {});
            feed(writer, origin, origin + second, 30, false);
            ASSERT_TRUE(finish(writer, origin + second).hasValue()) << name;
            rate = writer.framesPerSecond();
        }
        const QJsonObject video = MovieProbe::stream(MovieProbe::describe(path(name)), QStringLiteral("video"));
        EXPECT_EQ(video[QLatin1String("codec_name")].toString(), QLatin1String("hevc")) << name;
        EXPECT_EQ(video[QLatin1String("codec_tag_string")].toString(), QLatin1String("hvc1")) << name;
        const size_t frames = MovieProbe::videoFrames(path(name)).size();
        EXPECT_GE(frames, size_t(rate)) << name << ", ending at " << rate << " a second";
        EXPECT_LE(frames, 30u) << name;
    }
}

TEST(RecordingWriterDepthTest, AQuarterSecondOfFramesWithinAMemoryCeiling)
{
    struct Case {
        int width, height;
        qint64 fps;
        int depth;
    };
    const Case cases[]{
        {1920, 1080, 60, 15},  // a quarter of a second
        {1920, 1080, 30, 8},
        {1920, 1080, 24, 6},
        {320, 240, 1, 6},      // never fewer than 6
        {3840, 2160, 30, 8},   // 8 x 12.4 MB fits in 128 MiB
        {3840, 2160, 60, 10},  // 15 would not
        {7680, 4320, 60, 6},   // 6 even where fewer would fit
        {320, 240, 100000, 60},    // rates beyond reason held to 240
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingWriter::pendingFrameLimit(c.width, c.height, c.fps), c.depth)
            << c.width << "x" << c.height << "@" << c.fps;
    }
}

// The encoder runs through its start-up before the first frame: nothing of that reaches
// the movie, whose first picture is a key frame at time 0, and no file is made before it.
TEST_F(RecordingWriterTest, TheEncodersWarmUpLeavesNoTraceInTheMovie)
{
    for (const auto codec : {RecordingSettings::Codec::h264, RecordingSettings::Codec::hevc}) {
        const QString name = codec == RecordingSettings::Codec::hevc ? QStringLiteral("hevc.mp4")
                                                                     : QStringLiteral("h264.mp4");
        RecordingSettings s = settings(false);
        s.codec = codec;
        WriterEvents events;
        RecordingWriter writer(m_folder.filePath(name), 320, 240, s, 48000, events.sink());
        std::promise<bool> prepared;
        writer.prepare([&] { prepared.set_value(QFile::exists(m_folder.filePath(name))); });
        EXPECT_FALSE(prepared.get_future().get()) << name.toStdString();
        EXPECT_EQ(events.count(writerStartedKind), 0);
        // The rate the warm-up found the encoder holds: the asked 30 on a quiet machine, a
        // lighter one when the machine is busy; either way the movie has that many a second.
        const int rate = writer.framesPerSecond();
        ASSERT_TRUE(rate > 0 && rate <= 30) << name.toStdString() << ": " << rate;
        feed(writer, origin, origin + second, 30, false);
        const auto video = finish(writer, origin + second);
        ASSERT_TRUE(video.hasValue()) << name.toStdString();
        EXPECT_EQ(video->statistics.framesWritten, rate);
        const auto frames = MovieProbe::videoFrames(m_folder.filePath(name));
        ASSERT_EQ(frames.size(), size_t(rate)) << name.toStdString();
        EXPECT_TRUE(frames.front().key) << name.toStdString();
        EXPECT_NEAR(frames.front().time, 0, 1e-6) << name.toStdString();
        // The pictures are the fed ones, not black ones left from the warm-up.
        const auto pictures = MovieProbe::pictures(m_folder.filePath(name), QSize(320, 240));
        ASSERT_FALSE(pictures.empty());
        EXPECT_GT(qGray(pictures.front().pixel(200, 100)), 40) << name.toStdString();
    }
}

// The warm-up's pictures come before the movie's on the encoder's clock too: x264 is never
// handed a picture out of time order (it would say so in the log).
TEST_F(RecordingWriterTest, TheEncoderSeesItsPicturesInTimeOrder)
{
    static std::atomic<int> complaints{0};
    av_log_set_callback([](void*, int, const char* format, va_list) {
        if (format && std::strstr(format, "monotonic"))
            ++complaints;
    });
    {
        RecordingWriter writer(path(), 320, 240, settings(false), 48000, [](const RecordingEvent&) {});
        feed(writer, origin, origin + second, 30, false);
        EXPECT_TRUE(finish(writer, origin + second).hasValue());
    }
    av_log_set_callback(av_log_default_callback);
    EXPECT_EQ(complaints, 0);
}
