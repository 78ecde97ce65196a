/*
 * Runs the movie helpers on real files: GIF timing, length, size and still measurements,
 * repackaging, recovery of cut-off recordings and GIF export, together with input that must be
 * refused. The fixture writes source movies into a temporary folder, the code under test writes
 * its result beside them, and that result is read back by other means: giflib for GIFs, frame
 * counters and stream descriptions for movies. Operations return an optional error, so a false
 * result means success, whereas an empty measurement means that nothing could be measured.
 */
#include "Tarnwick/Platform/Media/GifTiming.h"
#include "Tarnwick/Platform/Media/MovieSource.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"
#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Quality = RecordingSettings::GIFQuality;

// What giflib reads back from a GIF.
struct GifContents {
    int width = 0;
    int height = 0;
    // One entry per picture that has a graphics control block, so the size also serves as the
    // frame count.
    std::vector<int> delays;  // hundredths of a second
    // Set by the presence of a looping block alone; the repeat count inside it is not looked at.
    bool loops = false;
};

// Loads the whole GIF into memory and copies out what the tests compare. Returns nothing if the
// file cannot be opened or decoded to its end.
std::optional<GifContents> readGif(const QString& path)
{
    int error = 0;
    // The encoded name is a temporary that lives until the end of this statement, long enough for
    // the call that takes its pointer.
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif)
        return std::nullopt;
    // Declared outside the branch so that a failed decode still reaches the close below and then
    // returns empty.
    std::optional<GifContents> contents;
    if (DGifSlurp(gif) == GIF_OK) {
        contents.emplace();
        contents->width = gif->SWidth;
        contents->height = gif->SHeight;
        for (int i = 0; i < gif->ImageCount; ++i) {
            GraphicsControlBlock control;
            // A picture without a control block adds no delay and so shows up as a missing frame
            // in the count.
            if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK)
                contents->delays.push_back(control.DelayTime);
        }
        // giflib files the blocks before the first picture with that picture.
        const auto findLoop = [&](const ExtensionBlock* blocks, int count) {
            for (int i = 0; i < count; ++i) {
                // The length is compared first, so memcmp reads only bytes the block has;
                // extension bytes carry no terminating null.
                if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11
                    && std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0)
                    contents->loops = true;
            }
        };
        // Blocks that follow the last picture are kept on the file itself, so both places are
        // searched. The picture count is checked before SavedImages[0] is touched.
        findLoop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
        if (gif->ImageCount > 0)
            findLoop(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
    }
    // Closing frees the pictures and blocks; by now everything needed has been copied into
    // contents.
    DGifCloseFile(gif, &error);
    return contents;
}

// googletest builds a new fixture object for each test, so each has its own folder, removed with
// the object. That is why different tests can use the same file names.
class VideoFilesTest : public ::testing::Test {
protected:
    // Only builds a path inside the folder; nothing is created there.
    QString file(const QString& name) const { return m_folder.filePath(name); }
    // Writes a source movie and returns its path. The tests count on 30 frames per second, so the
    // default two seconds hold 60 frames. Passing false for finished gives the recovery test its
    // uncompleted recording.
    QString fixture(double seconds = 2, std::vector<double> tones = {0.5}, bool finished = true,
                    const QString& name = QStringLiteral("source.mov"))
    {
        FixtureMovie movie;
        movie.path = file(name);
        movie.seconds = seconds;
        movie.tones = std::move(tones);
        movie.finished = finished;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(movie.write());
        return movie.path;
    }

    QTemporaryDir m_folder;
};

} // namespace

// The quality sets the wanted rate, 10, 15 or 20 per second, and the 900 frame limit lowers it for
// long movies.
TEST(GifTimingTest, FrameRateAndCountFollowQualityAndLength)
{
    struct Case {
        double seconds;
        Quality quality;
        double rate;
        int frames;
    };
    // At 60 seconds, high would need 20 x 60 = 1200 frames, so the rate drops to 900 / 60 = 15,
    // while low needs 600 and keeps its 10. At 100 seconds even low must drop, to 900 / 100 = 9.
    // At the short end, 0.05 seconds at 15 is 0.75 of a frame and still gives one.
    const Case cases[]{
        {10, Quality::medium, 15, 150}, {10, Quality::high, 20, 200}, {60, Quality::medium, 15, 900},
        {60, Quality::high, 15, 900},   {60, Quality::low, 10, 600},  {100, Quality::low, 9, 900},
        {100, Quality::high, 9, 900},   {0.05, Quality::medium, 15, 1},
        // Too long for 2 per second within 900 frames: spread over exactly 900.
        {1000, Quality::medium, 0.9, 900}, {600, Quality::low, 1.5, 900},
    };
    for (const Case& c : cases) {
        const GifTiming timing = GifTiming::make(c.seconds, c.quality);
        EXPECT_NEAR(timing.framesPerSecond, c.rate, 1e-9) << c.seconds;
        EXPECT_EQ(timing.frameCount, c.frames) << c.seconds;
        EXPECT_LE(timing.frameCount, GifTiming::maxFrames);
    }
}

// Delays are whole hundredths: at 15 per second they run 7, 7, 6, so 15 frames last one second.
TEST(GifTimingTest, DelaysSpreadTheRoundingSoThePaceIsRight)
{
    // The exact frame ends are 6.67, 13.33 and 20 hundredths. Delays of 7, 7 and 6 end at 7, 14
    // and 20, so the error is gone again after every third frame.
    const GifTiming medium = GifTiming::make(10, Quality::medium);
    EXPECT_EQ(medium.delayHundredths(0), 7);
    EXPECT_EQ(medium.delayHundredths(1), 7);
    EXPECT_EQ(medium.delayHundredths(2), 6);
    int total = 0;
    for (int i = 0; i < medium.frameCount; ++i)
        total += medium.delayHundredths(i);
    // 150 frames are 50 groups of 20 hundredths, which makes 10 seconds. A fixed delay of 7 would
    // give 1050 and play too slowly.
    EXPECT_EQ(total, 1000);
    // Here 900 frames share 1000 seconds, about 111.1 hundredths each; the sum must still be
    // exact.
    const GifTiming spread = GifTiming::make(1000, Quality::high);
    total = 0;
    for (int i = 0; i < spread.frameCount; ++i)
        total += spread.delayHundredths(i);
    EXPECT_EQ(total, 100'000);
    // The limit is a box four times as tall as it is wide: 480 x 4 = 1920 and 1080 x 4 = 4320.
    EXPECT_EQ(GifTiming::maxFrameSize(Quality::low), QSize(480, 1920));
    EXPECT_EQ(GifTiming::maxFrameSize(Quality::high), QSize(1080, 4320));
}

// The thumbnail's number limits the longer side: 320 x 240 within 100 becomes 100 x 75, and the
// turned movie becomes 75 x 100.
TEST_F(VideoFilesTest, MeasuresLengthSizeAndStill)
{
    const QString movie = fixture(2);
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE(VideoFiles::duration(movie));
    EXPECT_NEAR(*VideoFiles::duration(movie), 2.0, 0.05);
    EXPECT_EQ(VideoFiles::pixelSize(movie), QSize(320, 240));
    const auto still = VideoFiles::thumbnail(movie, 100);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->size(), QSize(100, 75));
    // Never enlarged.
    EXPECT_EQ(VideoFiles::thumbnail(movie, 4096)->size(), QSize(320, 240));

    const QString turned = file(QStringLiteral("turned.mov"));
    // After a quarter turn the size must be the one the viewer sees, with width and height
    // exchanged, and the still must agree with it.
    ASSERT_TRUE(writeTurned(movie, turned, 90));
    EXPECT_EQ(VideoFiles::pixelSize(turned), QSize(240, 320));
    EXPECT_EQ(VideoFiles::thumbnail(turned, 100)->size(), QSize(75, 100));
}

// The name ends in .mov but the content is plain text, so each measurement must answer empty
// instead of trusting the extension. A path with no file behind it gets the same answer.
TEST_F(VideoFilesTest, ANonMovieHasNoLengthSizeOrStill)
{
    const QString path = file(QStringLiteral("text.mov"));
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie at all");
    // Closing flushes the buffered text to disk before the movie code opens the file.
    text.close();
    EXPECT_FALSE(VideoFiles::duration(path));
    EXPECT_FALSE(VideoFiles::pixelSize(path));
    EXPECT_FALSE(VideoFiles::thumbnail(path, 100));
    EXPECT_FALSE(VideoFiles::duration(file(QStringLiteral("missing.mov"))));
}

TEST_F(VideoFilesTest, RepackagingCopiesEverySampleIntoMpeg4AndReplacesTheDestination)
{
    const QString movie = fixture(2, {0.5, 0.25});
    const QString out = file(QStringLiteral("out.mp4"));
    // An existing file at the destination shows that repackaging replaces it rather than failing
    // or adding to it.
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_FALSE(VideoFiles::repackage(movie, out));
    const QJsonObject description = MovieProbe::describe(out);
    EXPECT_TRUE(description[QStringLiteral("format")][QStringLiteral("format_name")].toString().contains(
        QStringLiteral("mp4")));
    // The source has two tones; index 1 looks past the first audio stream, so a copy that kept
    // just one would fail.
    EXPECT_FALSE(MovieProbe::stream(description, QStringLiteral("audio"), 1).isEmpty());
    EXPECT_EQ(FixtureMovie::counters(out), FixtureMovie::counters(movie));
    // Two seconds at 30 frames. The fixed number catches the case where source and copy are read
    // equally short and so still match.
    EXPECT_EQ(FixtureMovie::counters(out)->size(), 60u);
}

// A recording cut off by a crash: its last fragment is half written. What is complete is
// recovered; the source is left as it was.
TEST_F(VideoFilesTest, RecoveryKeepsWhatACrashLeftComplete)
{
    // Seven seconds would hold 210 frames. Left unfinished and then cut to three quarters of its
    // size, the file ends at an arbitrary byte.
    const QString movie = fixture(7, {0.5}, false);
    QFile cut(movie);
    const qint64 size = cut.size();
    ASSERT_TRUE(cut.resize(size * 3 / 4));
    const QString out = file(QStringLiteral("recovered.mov"));
    ASSERT_FALSE(VideoFiles::recover(movie, out));
    const auto numbers = FixtureMovie::counters(out);
    ASSERT_TRUE(numbers);
    // At least two seconds must come back, yet fewer than all 210 frames, which proves that the
    // cut really removed some.
    ASSERT_GE(numbers->size(), 60u);
    EXPECT_LT(numbers->size(), 210u);
    // The counters must run 0, 1, 2 and so on: recovery may lose the tail but may not skip, repeat
    // or reorder a frame before it.
    for (size_t i = 0; i < numbers->size(); ++i)
        ASSERT_EQ((*numbers)[i], int(i));
    EXPECT_GE(*VideoFiles::duration(out), 2.0);
    // Still the size it was cut to, so recovery neither completed nor shortened the source in
    // place.
    EXPECT_EQ(QFileInfo(movie).size(), size * 3 / 4);
}

// A file of one repeated byte offers no frame to save. Recovery must report an error and leave no
// empty output that could pass for a recovered movie.
TEST_F(VideoFilesTest, RecoveryOfNothingReadableFailsWithoutAFile)
{
    const QString path = file(QStringLiteral("garbage.mov"));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(100'000, '\x17'));
    garbage.close();
    const QString out = file(QStringLiteral("out.mov"));
    EXPECT_TRUE(VideoFiles::recover(path, out));
    EXPECT_FALSE(QFile::exists(out));
}

// Two seconds give 20, 30 and 40 frames at 10, 15 and 20 per second. The first delays differ, 10,
// 7 and 5, but the sum is 200 hundredths each time, so quality never changes the playing time.
TEST_F(VideoFilesTest, GifFrameCountDelaysAndSizeFollowTheQuality)
{
    const QString movie = fixture(2, {});
    struct Case {
        Quality quality;
        int frames;
        int firstDelay;
        int total;
    };
    for (const Case c : {Case{Quality::low, 20, 10, 200}, Case{Quality::medium, 30, 7, 200},
                         Case{Quality::high, 40, 5, 200}}) {
        const QString gif = file(QStringLiteral("out-%1.gif").arg(int(c.quality)));
        ASSERT_FALSE(VideoFiles::exportGIF(movie, gif, c.quality));
        const auto contents = readGif(gif);
        ASSERT_TRUE(contents);
        EXPECT_EQ(int(contents->delays.size()), c.frames);
        EXPECT_EQ(contents->delays.front(), c.firstDelay);
        EXPECT_EQ(std::accumulate(contents->delays.begin(), contents->delays.end(), 0), c.total);
        // 320 is below the narrowest limit of 480, so the picture keeps its size at each quality.
        EXPECT_EQ(contents->width, 320);
        EXPECT_EQ(contents->height, 240);
        EXPECT_TRUE(contents->loops);
    }
}

// The limit applies to the picture as shown, after turning. The width sets the scale, 480 / 540,
// and the height becomes 960 x 480 / 540 = 853.3, rounded to 853.
TEST_F(VideoFilesTest, AGifIsScaledToTheQualitysLimitAndTurned)
{
    FixtureMovie wide;
    wide.path = file(QStringLiteral("wide.mov"));
    wide.width = 960;
    wide.height = 540;
    wide.seconds = 0.5;
    ASSERT_TRUE(wide.write());
    const QString turned = file(QStringLiteral("turned.mov"));
    ASSERT_TRUE(writeTurned(wide.path, turned, 270));
    const QString gif = file(QStringLiteral("turned.gif"));
    ASSERT_FALSE(VideoFiles::exportGIF(turned, gif, Quality::low));
    const auto contents = readGif(gif);
    ASSERT_TRUE(contents);
    // 540 x 960 as shown, within 480 x 1920.
    EXPECT_EQ(contents->width, 480);
    EXPECT_EQ(contents->height, 853);
}

TEST_F(VideoFilesTest, ACancelledOrFailedGifLeavesNoFile)
{
    const QString movie = fixture(2, {});
    const QString gif = file(QStringLiteral("cancelled.gif"));
    CancellationToken cancel;
    // Cancelled before the export starts, so the outcome does not depend on how fast the export
    // runs.
    cancel.cancel();
    const auto cancelled = VideoFiles::exportGIF(movie, gif, Quality::medium, cancel);
    ASSERT_TRUE(cancelled);
    // Cancellation and failure are different alternatives of the returned error, so a caller can
    // stay silent about the one and report the other.
    EXPECT_TRUE(std::holds_alternative<kestrin::OperationCancelled>(*cancelled));
    EXPECT_FALSE(QFile::exists(gif));

    const QString text = file(QStringLiteral("text.mov"));
    QFile broken(text);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no movie");
    broken.close();
    const auto failed = VideoFiles::exportGIF(text, gif, Quality::medium);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(std::holds_alternative<CaptureError>(*failed));
    EXPECT_FALSE(QFile::exists(gif));
}

// Apple players expect HEVC in MPEG-4 files under the hvc1 tag. The equal counters show that the
// tag is right without any frame being lost.
TEST_F(VideoFilesTest, RepackagedHevcIsTaggedHvc1)
{
    FixtureMovie movie;
    movie.path = file(QStringLiteral("hevc.mov"));
    movie.codec = RecordingSettings::Codec::hevc;
    ASSERT_TRUE(movie.write());
    const QString out = file(QStringLiteral("out.mp4"));
    ASSERT_FALSE(VideoFiles::repackage(movie.path, out));
    const QJsonObject video = MovieProbe::stream(MovieProbe::describe(out), QStringLiteral("video"));
    EXPECT_EQ(video[QStringLiteral("codec_tag_string")].toString(), QLatin1String("hvc1"));
    EXPECT_EQ(FixtureMovie::counters(out), FixtureMovie::counters(movie.path));
}

namespace {

// BRACKWEN_MOVIE_CORPUS has to be a string literal supplied by the build, because it is joined to
// the neighbouring literals at compile time.
QString hostile(const char* name)
{
    return QStringLiteral(BRACKWEN_MOVIE_CORPUS "/") + QLatin1String(name);
}

} // namespace

// Any program may leave any bytes under a movie's name. Only a QuickTime or MPEG-4 movie read
// from the file itself is taken: a playlist is not followed to other files (nor read for ever
// when it never ends), and another container is not opened by its content.
TEST_F(VideoFilesTest, OnlyAQuickTimeOrMpeg4MovieInTheFileItselfIsRead)
{
    // The playlist needs a target that exists; otherwise it could fail merely because the file it
    // names is not there.
    const QString outside = file(QStringLiteral("outside.ts"));
    ASSERT_TRUE(QFile::copy(hostile("movie-mpegts-new-stream-midway-overflows-mapping.mp4"), outside));
    const QString playlist = file(QStringLiteral("playlist.mp4"));
    QFile text(playlist);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3.0,\nfile://" + QFile::encodeName(outside)
               + "\n#EXT-X-ENDLIST\n");
    text.close();
    const QString movies[] = {
        playlist,
        hostile("movie-mpegts-new-stream-midway-overflows-mapping.mp4"),
        hostile("movie-hls-live-playlist-named-mp4-hangs.mp4"),
    };
    for (const QString& movie : movies) {
        SCOPED_TRACE(movie.toStdString());
        const auto opened = MovieSource::open(movie);
        // Stops here if the movie did open, since there would be no error to read on the next
        // line.
        ASSERT_FALSE(opened);
        // Comparing the whole message shows that the file is turned away for its format, not by
        // some later decoding failure.
        EXPECT_EQ(opened.error(), CaptureError::writeFailed(QStringLiteral("Not a QuickTime or MPEG-4 movie")));
        EXPECT_FALSE(VideoFiles::duration(movie));
        EXPECT_FALSE(VideoFiles::pixelSize(movie));
        EXPECT_FALSE(VideoFiles::thumbnail(movie, 100));
        // All rounds share this name, so a copy left behind by one of them would be noticed.
        const QString copy = file(QStringLiteral("copy.mp4"));
        EXPECT_TRUE(VideoFiles::repackage(movie, copy));
        EXPECT_TRUE(VideoFiles::recover(movie, copy));
        EXPECT_FALSE(QFile::exists(copy));
        const QString gif = file(QStringLiteral("copy.gif"));
        EXPECT_TRUE(VideoFiles::exportGIF(movie, gif, Quality::low));
        EXPECT_FALSE(QFile::exists(gif));
    }
}

// A movie that opens but whose copy does not read back (its picture parameters are broken):
// the copy is no success and is not left behind; the source stays as it was.
TEST_F(VideoFilesTest, ACopyThatDoesNotReadBackIsAFailure)
{
    const QString movie = file(QStringLiteral("broken.mov"));
    ASSERT_TRUE(QFile::copy(hostile("movie-recover-reports-success-unopenable-copy.mp4"), movie));
    // Reads the bytes and closes the file again before recovery opens it.
    const QByteArray before = [&] {
        QFile f(movie);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Recovery can be asked for either kind of file name, and the copy has to be checked for both.
    for (const QString& name : {QStringLiteral("recovered.mov"), QStringLiteral("recovered.mp4")}) {
        const QString copy = file(name);
        const auto failed = VideoFiles::recover(movie, copy);
        ASSERT_TRUE(failed) << name.toStdString();
        EXPECT_FALSE(QFile::exists(copy)) << name.toStdString();
    }
    // Repackaging has to check its result in the same way and remove it.
    EXPECT_TRUE(VideoFiles::repackage(movie, file(QStringLiteral("repackaged.mp4"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("repackaged.mp4"))));
    QFile after(movie);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compares every byte, not just the size, so a change in place would show.
    EXPECT_EQ(after.readAll(), before);
}
