#include "Tarnwick/Platform/Media/AudioPump.h"
#include "Tarnwick/Platform/Media/VideoEncodePump.h"
#include "Tarnwick/Platform/Media/VideoExporter.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"
#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include <sys/resource.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A checksum of each stored sample of the movie's first sound track, in order.
QStringList soundSamples(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                            QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                            QStringLiteral("framemd5"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    QStringList sums;
    for (const QString& line : QString::fromUtf8(ffmpeg.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('#')) && !line.trimmed().isEmpty())
            sums.append(line.section(QLatin1Char(','), -1).trimmed());
    }
    return sums;
}

class VideoExporterTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return m_folder.filePath(name); }

    // 4 s at 30 per second with a key frame every second, and a tone at half scale.
    QString fixture(std::vector<double> tones = {0.5}, const QString& name = QStringLiteral("source.mov"))
    {
        FixtureMovie movie;
        movie.path = file(name);
        movie.seconds = 4;
        movie.tones = std::move(tones);
        EXPECT_TRUE(movie.write());
        return movie.path;
    }

    std::optional<CaptureError> exportMovie(const QString& source, const QString& destination, VideoEdit edit,
                                            VideoEncoding encoding = VideoEncoding::original())
    {
        return VideoExporter::exportMovie(source, destination, edit, encoding, VideoExporter::fileType(destination));
    }

    QTemporaryDir m_folder;
};

} // namespace

TEST(VideoExporterRangeTest, TheRangeIsHeldInsideTheMovie)
{
    using Range = VideoExporter::Range;
    struct Case {
        double start, end;
        std::optional<Range> range;
    };
    const Case cases[]{
        {-1, 5, Range{0, 5}},          // a negative start begins at 0
        {2, 2.05, Range{2, 2.1}},      // raised to 0.1 s
        {3, 30, Range{3, 10}},         // limited to the length
        {9.9, 9.95, Range{9.9, 10}},   // raised, then limited: exactly 0.1 s
        {9.95, 9.96, std::nullopt},    // only 0.05 s left
        {12, 14, std::nullopt},        // a start past the end
        {10, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto range = VideoExporter::keptRange(10, VideoEdit{c.start, c.end, 1, true});
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.start;
        if (range) {
            EXPECT_NEAR(range->start, c.range->start, 1e-9) << c.start;
            EXPECT_NEAR(range->end, c.range->end, 1e-9) << c.start;
        }
    }
}

TEST(VideoExporterRangeTest, TheContainerFollowsTheExtensionWhateverItsCase)
{
    EXPECT_EQ(VideoExporter::fileType(QStringLiteral("/a/b.MP4")), VideoExporter::FileType::mpeg4);
    EXPECT_EQ(VideoExporter::fileType(QStringLiteral("/a/b.mp4")), VideoExporter::FileType::mpeg4);
    EXPECT_EQ(VideoExporter::fileType(QStringLiteral("/a/b.mov")), VideoExporter::FileType::quickTimeMovie);
    EXPECT_EQ(VideoExporter::fileType(QStringLiteral("/a/b.m4v")), VideoExporter::FileType::quickTimeMovie);
}

TEST(VideoExporterRangeTest, EncoderSettingsFollowSizeRateAndQuality)
{
    using Quality = RecordingSettings::Quality;
    const auto h264 = [](int maxHeight, Quality quality) {
        return VideoEncoding::Compressed{RecordingSettings::Codec::h264, maxHeight, quality};
    };
    EXPECT_EQ(VideoEncodePump::settings({2880, 1800}, 30, h264(720, Quality::high)).size, QSize(1152, 720));
    EXPECT_EQ(VideoEncodePump::settings({1919, 1079}, 30, h264(0, Quality::high)).size, QSize(1918, 1078));
    EXPECT_EQ(VideoEncodePump::settings({1920, 1080}, 30, h264(0, Quality::high)).bitRate, 9'331'200);
    EXPECT_EQ(VideoEncodePump::settings({320, 240}, 30, h264(0, Quality::standard)).bitRate, 1'000'000);
    // 15 per second and an unknown rate get the bit rate of 24.
    const auto at24 = VideoEncodePump::settings({1920, 1080}, 24, h264(0, Quality::high));
    EXPECT_EQ(VideoEncodePump::settings({1920, 1080}, 15, h264(0, Quality::high)), at24);
    EXPECT_EQ(VideoEncodePump::settings({1920, 1080}, 0, h264(0, Quality::high)), at24);
    EXPECT_EQ(VideoEncodePump::settings({1920, 1080}, 29.97, h264(0, Quality::high)).framesPerSecond, 30);
}

TEST(VideoExporterRangeTest, GainMultipliesAndClamps)
{
    float samples[]{0.5f, -0.5f, 0.1f, 0.0f};
    AudioPump::amplify(samples, 4, 2.5f);
    EXPECT_FLOAT_EQ(samples[0], 1.0f);
    EXPECT_FLOAT_EQ(samples[1], -1.0f);
    EXPECT_FLOAT_EQ(samples[2], 0.25f);
    EXPECT_FLOAT_EQ(samples[3], 0.0f);
    // Exactly 1 leaves every sample as it is, even one beyond full scale.
    float loud[]{1.5f, -2.0f};
    AudioPump::amplify(loud, 2, 1.0f);
    EXPECT_FLOAT_EQ(loud[0], 1.5f);
    EXPECT_FLOAT_EQ(loud[1], -2.0f);
}

// The copy starts at the key frame before the trim point (0.5 s before it here) and hides
// the lead-in with an edit list: the movie begins with the picture of 1.5 s, and every
// picture decodes.
TEST_F(VideoExporterTest, APassThroughTrimStartsAtTheKeyFrameBeforeAndEveryPictureDecodes)
{
    const QString source = fixture();
    const QString trimmed = file(QStringLiteral("trimmed.mov"));
    ASSERT_FALSE(exportMovie(source, trimmed, VideoEdit{1.5, 3.0, 1, true}));
    const auto numbers = FixtureMovie::counters(trimmed);
    ASSERT_TRUE(numbers);
    ASSERT_FALSE(numbers->empty());
    EXPECT_EQ(numbers->front(), 45);
    for (size_t i = 1; i < numbers->size(); ++i)
        ASSERT_EQ((*numbers)[i], (*numbers)[i - 1] + 1) << i;
    EXPECT_NEAR(double(numbers->size()), 45, 1);
    const auto frames = MovieProbe::videoFrames(trimmed);
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.front().time, 0, 0.02);
    EXPECT_NEAR(*VideoFiles::duration(trimmed), 1.5, 0.1);
    // The source keeps its key frames every second; the copy's first one comes before 0.
    EXPECT_EQ(MovieProbe::stream(MovieProbe::describe(trimmed), QStringLiteral("video"))[QStringLiteral("codec_name")]
                  .toString(),
              QStringLiteral("h264"));
}

// A busy machine left 0.47 s without a picture (from 1.867 s to 2.333 s) and the cut falls
// inside it: the picture on screen at the cut begins the movie and stays until the next one,
// which comes as late after the cut as in the recording, together with its sound.
TEST_F(VideoExporterTest, ACutInsideAGapKeepsThePictureOnScreenAndTheSoundInStep)
{
    FixtureMovie movie;
    movie.path = file(QStringLiteral("gap.mov"));
    movie.seconds = 4;
    movie.tones = {0.5};
    movie.toneFrom = 70.0 / 30;  // the sound begins with the picture after the gap
    movie.gap = {57, 13};
    ASSERT_TRUE(movie.write());
    const double cut = 1.9;
    const double next = 70.0 / 30 - cut;  // when picture 70 is due in the trimmed movie
    struct Case {
        const char* name;
        VideoEncoding encoding;
        double gain;
    };
    const auto compressed = VideoEncoding::compressed(RecordingSettings::Codec::h264, 0, RecordingSettings::Quality::high);
    for (const Case& c : {Case{"copied.mov", VideoEncoding::original(), 1}, Case{"copied.mp4", VideoEncoding::original(), 1},
                          Case{"louder.mov", VideoEncoding::original(), 1.5}, Case{"encoded.mov", compressed, 1},
                          Case{"encoded.mp4", compressed, 1}}) {
        const QString out = file(QLatin1String(c.name));
        ASSERT_FALSE(exportMovie(movie.path, out, VideoEdit{cut, 3.5, c.gain, true}, c.encoding)) << c.name;
        const auto numbers = FixtureMovie::counters(out);
        const auto frames = MovieProbe::videoFrames(out);
        ASSERT_TRUE(numbers) << c.name;
        ASSERT_EQ(numbers->size(), frames.size()) << c.name;
        ASSERT_GE(numbers->size(), 2u) << c.name;
        EXPECT_EQ(numbers->front(), 56) << c.name;
        EXPECT_NEAR(frames.front().time, 0, 0.01) << c.name;
        EXPECT_EQ((*numbers)[1], 70) << c.name;
        EXPECT_NEAR(frames[1].time, next, 0.01) << c.name;
        const auto onset = MovieProbe::soundOnset(out, 0.1f);
        ASSERT_TRUE(onset) << c.name;
        EXPECT_NEAR(*onset, next, 0.025) << c.name;
    }
}

// A still screen leaves 0.67 s without a new picture (from 2.0 s to 2.667 s) and the end of
// the trim falls inside it: the picture on screen then lasts until the end and no longer, so
// the video ends with the range and with its sound. The recorder's own movie stores no
// length with its pictures; once made MP4 each picture lasts until the next one.
TEST_F(VideoExporterTest, AnEndInsideAGapEndsTheLastPictureThere)
{
    FixtureMovie movie;
    movie.path = file(QStringLiteral("still.mov"));
    movie.seconds = 4;
    movie.tones = {0.5};
    movie.gap = {60, 20};
    ASSERT_TRUE(movie.write());
    const QString repackaged = file(QStringLiteral("still.mp4"));
    ASSERT_FALSE(VideoFiles::repackage(movie.path, repackaged));
    const VideoEdit edit{0.5, 2.3, 1, true};
    const double length = edit.end - edit.start;
    const auto compressed = VideoEncoding::compressed(RecordingSettings::Codec::h264, 0, RecordingSettings::Quality::high);
    for (const QString& source : {movie.path, repackaged}) {
        for (const VideoEncoding& encoding : {VideoEncoding::original(), compressed}) {
            for (const QString& kind : {QStringLiteral("mov"), QStringLiteral("mp4")}) {
                const QString out = file(QStringLiteral("out-%1-%2.%3")
                                             .arg(QFileInfo(source).suffix())
                                             .arg(encoding.asCompressed() ? QStringLiteral("encoded")
                                                                          : QStringLiteral("copied"))
                                             .arg(kind));
                const std::string name = QFileInfo(out).fileName().toStdString();
                ASSERT_FALSE(exportMovie(source, out, edit, encoding)) << name;
                const QJsonObject description = MovieProbe::describe(out);
                const QJsonObject video = MovieProbe::stream(description, QStringLiteral("video"));
                const QJsonObject sound = MovieProbe::stream(description, QStringLiteral("audio"));
                EXPECT_NEAR(video[QStringLiteral("duration")].toString().toDouble(), length, 1.0 / 30) << name;
                EXPECT_NEAR(sound[QStringLiteral("duration")].toString().toDouble(), length, 1.0 / 30) << name;
                EXPECT_NEAR(*VideoFiles::duration(out), length, 1.0 / 30) << name;
                // The picture on screen at the end is still the last one shown.
                const auto numbers = FixtureMovie::counters(out);
                ASSERT_TRUE(numbers) << name;
                ASSERT_FALSE(numbers->empty()) << name;
                EXPECT_EQ(numbers->back(), 59) << name;
            }
        }
    }
}

// A movie saved compressed before has pictures stored out of their order (B-frames): a copy
// cut between two of them still begins with the one on screen at the cut, every cut.
TEST_F(VideoExporterTest, ACopyOfPicturesStoredOutOfOrderBeginsWithThePictureOnScreenAtTheCut)
{
    const QString source = file(QStringLiteral("compressed.mov"));
    ASSERT_FALSE(exportMovie(fixture({0.5}), source, VideoEdit{0, 4, 1, true},
                             VideoEncoding::compressed(RecordingSettings::Codec::h264, 0,
                                                       RecordingSettings::Quality::high)));
    ASSERT_TRUE(MovieProbe::x264Options(source).contains(QStringLiteral("bframes=3")));
    for (int picture = 45; picture < 53; ++picture) {
        const double cut = (picture + 0.4) / 30;
        const QString out = file(QStringLiteral("cut-%1.mov").arg(picture));
        ASSERT_FALSE(exportMovie(source, out, VideoEdit{cut, 3.5, 1, true})) << picture;
        const auto numbers = FixtureMovie::counters(out);
        const auto frames = MovieProbe::videoFrames(out);
        ASSERT_TRUE(numbers) << picture;
        ASSERT_GE(numbers->size(), 2u) << picture;
        ASSERT_EQ(numbers->size(), frames.size()) << picture;
        EXPECT_EQ(numbers->front(), picture) << picture;
        EXPECT_NEAR(frames.front().time, 0, 0.01) << picture;
        EXPECT_EQ((*numbers)[1], picture + 1) << picture;
        EXPECT_NEAR(frames[1].time, (picture + 1) / 30.0 - cut, 0.01) << picture;
    }
}

TEST_F(VideoExporterTest, ReEncodingScalesToTheHeightLimitInEitherCodec)
{
    const QString source = fixture();
    struct Case {
        RecordingSettings::Codec codec;
        const char* name;
    };
    for (const Case c : {Case{RecordingSettings::Codec::h264, "h264"}, Case{RecordingSettings::Codec::hevc, "hevc"}}) {
        const QString out = file(QStringLiteral("encoded-%1.mp4").arg(QLatin1String(c.name)));
        ASSERT_FALSE(exportMovie(source, out, VideoEdit{1.0, 2.0, 1, true},
                                 VideoEncoding::compressed(c.codec, 120, RecordingSettings::Quality::standard)));
        const QJsonObject description = MovieProbe::describe(out);
        const QJsonObject video = MovieProbe::stream(description, QStringLiteral("video"));
        EXPECT_EQ(video[QStringLiteral("codec_name")].toString(), QLatin1String(c.name));
        EXPECT_EQ(video[QStringLiteral("width")].toInt(), 160);
        EXPECT_EQ(video[QStringLiteral("height")].toInt(), 120);
        EXPECT_TRUE(description[QStringLiteral("format")][QStringLiteral("format_name")].toString().contains(
            QStringLiteral("mp4")));
        EXPECT_NEAR(*VideoFiles::duration(out), 1.0, 0.1) << c.name;
    }
}

TEST_F(VideoExporterTest, ReEncodingBeginsWithThePictureShownAtTheStart)
{
    const QString source = fixture({});
    const QString out = file(QStringLiteral("encoded.mov"));
    // Pictures are at 1/30 s steps: at 1.05 s the one of 1.0333 s (number 31) is on screen.
    ASSERT_FALSE(exportMovie(source, out, VideoEdit{1.05, 2.05, 1, true},
                             VideoEncoding::compressed(RecordingSettings::Codec::h264, 0,
                                                       RecordingSettings::Quality::high)));
    const auto numbers = FixtureMovie::counters(out);
    ASSERT_TRUE(numbers);
    ASSERT_FALSE(numbers->empty());
    EXPECT_EQ(numbers->front(), 31);
    EXPECT_NEAR(double(numbers->size()), 30, 1);
}

TEST_F(VideoExporterTest, GainIsAppliedClampedOrSilentAndSoundCanBeLeftOut)
{
    const QString source = fixture({0.5});
    struct Case {
        double gain;
        double loudest;  // dB
        double tolerance;
    };
    // Half scale is -6 dB; 2.5 times that is clamped to full scale.
    for (const Case c : {Case{1, -6.0, 1.0}, Case{2.5, 0.0, 1.0}, Case{0.5, -12.0, 1.0}}) {
        const QString out = file(QStringLiteral("gain-%1.mov").arg(c.gain));
        ASSERT_FALSE(exportMovie(source, out, VideoEdit{0.5, 3.5, c.gain, true}));
        const auto loudest = MovieProbe::maxVolume(out, 0);
        ASSERT_TRUE(loudest) << c.gain;
        EXPECT_NEAR(*loudest, c.loudest, c.tolerance) << c.gain;
    }
    const QString silent = file(QStringLiteral("gain-0.mov"));
    ASSERT_FALSE(exportMovie(source, silent, VideoEdit{0.5, 3.5, 0, true}));
    ASSERT_TRUE(MovieProbe::maxVolume(silent, 0));
    EXPECT_LT(*MovieProbe::maxVolume(silent, 0), -80);

    const QString without = file(QStringLiteral("without.mov"));
    ASSERT_FALSE(exportMovie(source, without, VideoEdit{0.5, 3.5, 1, false}));
    EXPECT_TRUE(MovieProbe::stream(MovieProbe::describe(without), QStringLiteral("audio")).isEmpty());
}

// Without compression at the same volume the sound is copied as it is stored (no loss, and
// most of the time of a trim saved); at another volume or compressed it is made anew.
TEST_F(VideoExporterTest, TheSoundIsCopiedOnlyWithoutCompressionAtTheSameVolume)
{
    const QString source = fixture({0.5});
    const QStringList stored = soundSamples(source);
    ASSERT_FALSE(stored.isEmpty());
    struct Case {
        double gain;
        bool compressed;
        bool copied;
    };
    for (const Case c : {Case{1, false, true}, Case{0.5, false, false}, Case{1, true, false}}) {
        const QString out = file(QStringLiteral("sound-%1-%2.mp4").arg(c.gain).arg(c.compressed));
        const VideoEncoding encoding = c.compressed ? VideoEncoding::compressed(RecordingSettings::Codec::h264, 240,
                                                                                RecordingSettings::Quality::standard)
                                                    : VideoEncoding::original();
        ASSERT_FALSE(exportMovie(source, out, VideoEdit{1, 3, c.gain, true}, encoding)) << c.gain;
        const QStringList written = soundSamples(out);
        ASSERT_GT(written.size(), 80) << "2 s at 1024 samples each";
        const qsizetype at = stored.indexOf(written[written.size() / 2]);
        EXPECT_EQ(at >= 0 && stored.mid(at - written.size() / 2, written.size()) == written, c.copied)
            << c.gain << " " << c.compressed;
    }
}

TEST_F(VideoExporterTest, EachSoundTrackBecomesAnAacTrackOfTheRangesLength)
{
    const QString source = fixture({0.5, 0.25});
    const QString out = file(QStringLiteral("two.mp4"));
    ASSERT_FALSE(exportMovie(source, out, VideoEdit{1, 3, 1, true}));
    const QJsonObject description = MovieProbe::describe(out);
    for (int track = 0; track < 2; ++track) {
        const QJsonObject audio = MovieProbe::stream(description, QStringLiteral("audio"), track);
        EXPECT_EQ(audio[QStringLiteral("codec_name")].toString(), QStringLiteral("aac")) << track;
        EXPECT_NEAR(audio[QStringLiteral("duration")].toString().toDouble(), 2.0, 0.05) << track;
    }
    EXPECT_NEAR(*MovieProbe::maxVolume(out, 1), -12.0, 1.0);
}

TEST_F(VideoExporterTest, ASilentSourceGivesASilentMovieWithoutFailing)
{
    const QString source = fixture({});
    const QString out = file(QStringLiteral("silent.mov"));
    ASSERT_FALSE(exportMovie(source, out, VideoEdit{0, 1, 1, true}));
    EXPECT_TRUE(MovieProbe::stream(MovieProbe::describe(out), QStringLiteral("audio")).isEmpty());
    EXPECT_FALSE(MovieProbe::stream(MovieProbe::describe(out), QStringLiteral("video")).isEmpty());
}

// A range shorter than 0.1 s would replace the recording with an empty movie: it fails, and
// a file already at the destination is left as it was.
TEST_F(VideoExporterTest, ARangeUnderATenthOfASecondFailsAndLeavesTheDestination)
{
    const QString source = fixture({});
    const QString out = file(QStringLiteral("kept.mov"));
    QFile existing(out);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's movie");
    existing.close();
    for (const VideoEdit edit : {VideoEdit{5, 6, 1, true}, VideoEdit{3.95, 3.97, 1, true}}) {
        const auto failed = exportMovie(source, out, edit);
        ASSERT_TRUE(failed) << edit.start;
        EXPECT_EQ(failed->kind(), CaptureError::Kind::encodingFailed);
        QFile check(out);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), QByteArray("the user's movie"));
    }
}

TEST_F(VideoExporterTest, AnUnreadableSourceFailsAndWritesNothing)
{
    const QString source = file(QStringLiteral("broken.mov"));
    QFile broken(source);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    const QString out = file(QStringLiteral("out.mov"));
    EXPECT_TRUE(exportMovie(source, out, VideoEdit{0, 1, 1, true}));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(VideoExporterTest, TheTurnIsKeptInBothWays)
{
    const QString plain = fixture({});
    const QString turned = file(QStringLiteral("turned.mov"));
    ASSERT_TRUE(writeTurned(plain, turned, 90));
    ASSERT_EQ(VideoFiles::pixelSize(turned), QSize(240, 320));
    const QString copied = file(QStringLiteral("copied.mov"));
    ASSERT_FALSE(exportMovie(turned, copied, VideoEdit{0, 2, 1, true}));
    EXPECT_EQ(VideoFiles::pixelSize(copied), QSize(240, 320));
    const QString encoded = file(QStringLiteral("encoded.mp4"));
    ASSERT_FALSE(exportMovie(turned, encoded, VideoEdit{0, 2, 1, true},
                             VideoEncoding::compressed(RecordingSettings::Codec::h264, 120,
                                                       RecordingSettings::Quality::standard)));
    EXPECT_EQ(VideoFiles::pixelSize(encoded), QSize(120, 160));
}

// The disk fills up in the middle of the export (a file-size limit stands in for it): every
// pump stops, the export fails with the writer's error and leaves no half movie behind.
TEST_F(VideoExporterTest, AWriteFailureWhilePumpingStopsEveryPumpAndLeavesNoFile)
{
    const QString source = fixture({0.5, 0.5});
    const QString out = file(QStringLiteral("full.mov"));
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failed = exportMovie(source, out, VideoEdit{0, 4, 1, true});
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), CaptureError::Kind::writeFailed);
    EXPECT_FALSE(QFile::exists(out));
}

// Copied or encoded anew, an HEVC track leaves the export tagged "hvc1", which players
// elsewhere expect; FFmpeg's "hev1" they refuse.
TEST_F(VideoExporterTest, HevcIsTaggedHvc1WhetherCopiedOrEncoded)
{
    FixtureMovie hevc;
    hevc.path = file(QStringLiteral("hevc.mov"));
    hevc.codec = RecordingSettings::Codec::hevc;
    ASSERT_TRUE(hevc.write());
    const QString h264 = fixture();
    struct Case {
        QString source;
        VideoEncoding encoding;
        QString destination;
    };
    const auto encoded = VideoEncoding::compressed(RecordingSettings::Codec::hevc, 0, RecordingSettings::Quality::standard);
    for (const Case& c : {Case{hevc.path, VideoEncoding::original(), file(QStringLiteral("copied.mp4"))},
                          Case{hevc.path, VideoEncoding::original(), file(QStringLiteral("copied.mov"))},
                          Case{h264, encoded, file(QStringLiteral("encoded.mp4"))},
                          Case{h264, encoded, file(QStringLiteral("encoded.mov"))}}) {
        ASSERT_FALSE(exportMovie(c.source, c.destination, VideoEdit{0.5, 1.5, 1, true}, c.encoding))
            << c.destination.toStdString();
        const QJsonObject video = MovieProbe::stream(MovieProbe::describe(c.destination), QStringLiteral("video"));
        EXPECT_EQ(video[QStringLiteral("codec_name")].toString(), QLatin1String("hevc")) << c.destination.toStdString();
        EXPECT_EQ(video[QStringLiteral("codec_tag_string")].toString(), QLatin1String("hvc1"))
            << c.destination.toStdString();
    }
}
