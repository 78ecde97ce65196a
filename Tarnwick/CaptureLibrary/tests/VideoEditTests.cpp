/*
 * These tests cut stored recordings through the library's applyEdit and check the movies that come
 * out of it. A new file as destination leaves the history, its record and the item alone, while
 * replacing rewrites the history's movie and record and, if it is still there, the copy the user
 * saved. That copy is known only through the item's record, so a test that wants it edited saves
 * first and passes on the item that saving returned. Results are read back from the files, not
 * just taken from the answer. Several tests also make the file layer fail, or look for leftover
 * working folders after success and failure.
 */
#include "Tarnwick/CaptureLibrary/tests/RecordingTestSupport.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class VideoEditTest : public RecordingLibraryTest {
protected:
    // Waits for the edit to finish. The first two values of an edit are the start and end of the
    // kept range in seconds, the third is the gain: {0.5, 1.5, 1, true} leaves 1 s at the old
    // loudness.
    CaptureResult<CaptureItem> apply(const CaptureItem& item, VideoEdit edit, VideoDestination destination,
                                     VideoEncoding encoding = VideoEncoding::original())
    {
        return await(library.applyEdit(item, edit, encoding, destination));
    }
    // The file's brand: "isom" for MPEG-4, "qt  " for a QuickTime movie.
    QString brandOf(const QString& path) const
    {
        // A key that is missing on the way ends in an empty string, so a file that cannot be
        // described fails the comparison instead of stopping the test.
        return MovieProbe::describe(path)[QStringLiteral("format")][QStringLiteral("tags")][QStringLiteral("major_brand")]
            .toString();
    }
};

} // namespace

TEST(VideoDestinationTest, EqualityAndHashing)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4"));
    EXPECT_EQ(VideoDestination::newFile(url), VideoDestination::newFile(url));
    // Equal values must have equal hashes. Different values may collide, so nothing is asked of
    // their hashes.
    EXPECT_EQ(qHash(VideoDestination::newFile(url)), qHash(VideoDestination::newFile(url)));
    EXPECT_NE(VideoDestination::newFile(url), VideoDestination::replace());
    EXPECT_NE(VideoDestination::newFile(url), VideoDestination::newFile(QUrl::fromLocalFile(QStringLiteral("/tmp/b.mp4"))));
    EXPECT_EQ(VideoDestination::replace(), VideoDestination::replace());
}

TEST_F(VideoEditTest, ANewFileTakesItsContainerFromItsExtensionAndLeavesTheHistory)
{
    const CaptureItem item = storedRecording(2);
    const auto historyBefore = readFile(item.historyURL.toLocalFile());
    struct Case {
        const char* name;
        const char* brand;
    };
    const int changesBefore = changes.count();
    // The upper-case "MP4" shows that the case of the extension does not matter. Both "mov" and
    // "m4v" give a QuickTime movie.
    for (const Case c : {Case{"edited.MP4", "isom"}, Case{"edited.mov", "qt  "}, Case{"edited.m4v", "qt  "}}) {
        const QString target = home() + u'/' + QLatin1String(c.name);
        // A file already stands at the target, so each round also shows that it is overwritten.
        ASSERT_TRUE(writeFile(target, "an older file"));
        // A new log for each round, so that exactly one matching line is expected every time.
        CapturedLog log;
        const auto edited = apply(item, VideoEdit{0.5, 1.5, 1, true}, VideoDestination::newFile(QUrl::fromLocalFile(target)));
        ASSERT_TRUE(edited) << c.name;
        // The item comes back as it went in: the new file is not noted as its saved copy.
        EXPECT_EQ(edited.value(), item);
        EXPECT_EQ(brandOf(target), QLatin1String(c.brand)) << c.name;
        EXPECT_NEAR(VideoFiles::duration(target).value_or(0), 1.0, 0.1);
        EXPECT_EQ(log.lines().filter(QStringLiteral("Edited video written to a new file")).size(), 1);
    }
    EXPECT_EQ(readFile(item.historyURL.toLocalFile()), historyBefore);
    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);
    EXPECT_EQ(changes.count(), changesBefore);
    EXPECT_EQ(workingFolders(QStringLiteral("Edit ")), QStringList());
}

TEST_F(VideoEditTest, ReplacingTrimsTheHistoryMovieAndItsSavedCopy)
{
    const CaptureItem item = storedRecording(4);
    const auto saved = await(library.saveRecording(item));
    ASSERT_TRUE(saved);
    // The path is known only from the item that saveRecording returned. Editing the earlier item
    // would not tell the library about this copy.
    const QString savedPath = *saved->record.savedFile;
    const auto edited = apply(saved.value(), VideoEdit{1, 3, 1, true}, VideoDestination::replace(),
                              VideoEncoding::compressed(RecordingSettings::Codec::h264, 120,
                                                        RecordingSettings::Quality::standard));
    ASSERT_TRUE(edited);
    // The range from 1 s to 3 s leaves 2 s. The record has to follow the new movie in size as
    // well: a height of 120 makes it 160 x 120.
    EXPECT_NEAR(edited->record.duration.value_or(0), 2.0, 0.1);
    EXPECT_EQ(edited->record.pixelWidth, 160);
    EXPECT_EQ(edited->record.pixelHeight, 120);
    EXPECT_EQ(recordOnDisk(item.historyURL), edited->record);
    // Both places hold the same bytes, so the saved copy matches the history's movie exactly and
    // not just in length.
    EXPECT_EQ(readFile(savedPath), readFile(item.historyURL.toLocalFile()));
    EXPECT_NEAR(VideoFiles::duration(item.historyURL.toLocalFile()).value_or(0), 2.0, 0.1);
    EXPECT_EQ(library.lastItem(), edited.value());
    EXPECT_EQ(workingFolders(QStringLiteral("Edit ")), QStringList());
}

// A busy machine left no picture from 1.867 s to 2.333 s, and the recording is cut at 1.9 s:
// whether it replaces the recording as it is or goes to a file compressed, the picture on
// screen at the cut begins the movie and the next one comes with its sound, 0.433 s later.
TEST_F(VideoEditTest, ACutInsideAGapKeepsPictureAndSoundTogetherInEverySave)
{
    FixtureMovie movie;
    movie.seconds = 4;
    movie.tones = {0.5};
    movie.toneFrom = 70.0 / 30;  // the sound begins with the picture after the gap
    // Pictures 57 to 69 are left out. At 30 a second, picture 56 at 1.867 s is the last before the
    // gap and picture 70 at 2.333 s the first after it.
    movie.gap = {57, 13};
    const CaptureItem item = storedRecording(movie);
    const auto saved = await(library.saveRecording(item));
    ASSERT_TRUE(saved);
    const QString separate = home() + QStringLiteral("/cut.mp4");
    const auto compressed = VideoEncoding::compressed(RecordingSettings::Codec::h264, 0, RecordingSettings::Quality::high);
    // The separate file has to come first: it is cut from the history's movie, which the
    // replacement below shortens.
    ASSERT_TRUE(apply(item, VideoEdit{1.9, 3.5, 1, true}, VideoDestination::newFile(QUrl::fromLocalFile(separate)),
                      compressed));
    ASSERT_TRUE(apply(saved.value(), VideoEdit{1.9, 3.5, 1, true}, VideoDestination::replace()));
    // The distance from the cut to picture 70: 2.333 - 1.9 = 0.433 s.
    const double next = 70.0 / 30 - 1.9;
    for (const QString& path : {separate, item.historyURL.toLocalFile(), *saved->record.savedFile}) {
        const auto numbers = FixtureMovie::counters(path);
        const auto frames = MovieProbe::videoFrames(path);
        ASSERT_TRUE(numbers) << path.toStdString();
        // The second entries are read below, so both lists need at least two; the equal sizes
        // carry that over to the frames.
        ASSERT_GE(numbers->size(), 2u) << path.toStdString();
        ASSERT_EQ(numbers->size(), frames.size()) << path.toStdString();
        // Picture 56 was on screen at 1.9 s. It opens the movie at time 0 rather than at a
        // negative time or after a blank.
        EXPECT_EQ(numbers->front(), 56) << path.toStdString();
        EXPECT_NEAR(frames.front().time, 0, 0.01) << path.toStdString();
        EXPECT_EQ((*numbers)[1], 70) << path.toStdString();
        EXPECT_NEAR(frames[1].time, next, 0.01) << path.toStdString();
        // A movie without any sound gives -1, far outside the tolerance, and fails.
        EXPECT_NEAR(MovieProbe::soundOnset(path, 0.1f).value_or(-1), next, 0.025) << path.toStdString();
    }
}

// A copy handed out before the movie was replaced shows the old movie: it goes with it.
TEST_F(VideoEditTest, ReplacingDropsTheTemporaryCopyOfTheOldMovie)
{
    const CaptureItem item = storedRecording(4);
    ASSERT_FALSE(item.record.savedFile) << "the shared copy is a temporary one";
    const auto shared = await(library.shareableFile(item));
    ASSERT_TRUE(shared);
    // Makes sure the copy really shows the full 4 s before the edit, or its later disappearance
    // would prove little.
    ASSERT_NEAR(VideoFiles::duration(shared->toLocalFile()).value_or(0), 4.0, 0.1);

    const auto edited = apply(item, VideoEdit{1, 3, 1, true}, VideoDestination::replace());
    ASSERT_TRUE(edited);
    // The folder around the copy has to go too, not just the file in it.
    EXPECT_FALSE(exists(QFileInfo(shared->toLocalFile()).path()));
    const auto again = await(library.shareableFile(edited.value()));
    ASSERT_TRUE(again);
    EXPECT_NEAR(VideoFiles::duration(again->toLocalFile()).value_or(0), 2.0, 0.1) << "the trimmed movie";
}

TEST_F(VideoEditTest, ReplacingWhenTheSavedCopyIsGoneChangesOnlyTheHistory)
{
    const CaptureItem item = storedRecording(2);
    const auto saved = await(library.saveRecording(item));
    ASSERT_TRUE(saved);
    // The record goes on naming this path, so the edit meets a saved copy that is noted but no
    // longer there. It must neither fail nor bring the file back.
    ASSERT_TRUE(QFile::remove(*saved->record.savedFile));
    const auto edited = apply(saved.value(), VideoEdit{0, 1, 1, true}, VideoDestination::replace());
    ASSERT_TRUE(edited);
    EXPECT_FALSE(QFile::exists(*saved->record.savedFile));
    EXPECT_NEAR(edited->record.duration.value_or(0), 1.0, 0.1);
}

// The user's copy is written before the history's movie: when the history's movie cannot be
// replaced after it, the copy already holds the edited movie, while the history's movie and
// its record are as they were and the failure is answered.
TEST_F(VideoEditTest, WhenTheHistoryCannotBeReplacedTheSavedCopyIsAlreadyEdited)
{
    const CaptureItem item = storedRecording(2);
    const auto saved = await(library.saveRecording(item));
    ASSERT_TRUE(saved);
    const QString savedPath = *saved->record.savedFile;
    const auto savedBefore = readFile(savedPath);
    const auto historyBefore = readFile(item.historyURL.toLocalFile());
    const QString historyFolder = QFileInfo(item.historyURL.toLocalFile()).path();
    // Set only after storing and saving, which need the history folder themselves. The added slash
    // limits the failure to what lies inside the folder and spares a neighbour whose name begins
    // the same way.
    layer->failure = [historyFolder](const QString&, const QString& path) {
        return path.startsWith(historyFolder + u'/') ? std::make_error_code(std::errc::io_error) : std::error_code();
    };
    const auto edited = apply(saved.value(), VideoEdit{0, 1, 1, true}, VideoDestination::replace());
    EXPECT_FALSE(edited);
    EXPECT_NE(readFile(savedPath), savedBefore);
    EXPECT_NEAR(VideoFiles::duration(savedPath).value_or(0), 1.0, 0.1);
    EXPECT_EQ(readFile(item.historyURL.toLocalFile()), historyBefore);
    // The record on disk is the one from saving, with the path of the saved copy in it, and still
    // describes the uncut movie.
    EXPECT_EQ(recordOnDisk(item.historyURL), saved->record);
    EXPECT_EQ(workingFolders(QStringLiteral("Edit ")), QStringList());
}

// The user's saved copy sits in a folder that cannot be written: nothing changes, and once the
// folder can be written again the same Save trims the original recording, once. Root may write
// anywhere, so as root the case runs again as "nobody"; where that child cannot be started, the
// missing permission is injected.
TEST_F(VideoEditTest, WhenTheSavedCopyCannotBeWrittenNothingChangesAndSavingAgainTrimsOnce)
{
    // Root passes over the permission bits, so chmod would not keep it from writing.
    const bool real = ::geteuid() != 0;
    if (!real) {
        // The case is started by its full name, which must be changed together with the test's. In
        // the child the user is no longer root, so it takes the chmod way; when it has run,
        // nothing is left to do here.
        if (runAsNobody(QStringLiteral("VideoEditTest.WhenTheSavedCopyCannotBeWrittenNothingChangesAndSavingAgainTrimsOnce")))
            return;
        std::cout << "[   NOTE   ] the case could not run as an unprivileged user; "
                     "the missing permission is injected\n";
    }
    const CaptureItem item = storedRecording(4);
    const auto saved = await(library.saveRecording(item));
    ASSERT_TRUE(saved);
    const QString savedPath = *saved->record.savedFile;
    const QString savedFolder = QFileInfo(savedPath).path();
    const auto savedBefore = readFile(savedPath);
    const auto historyBefore = readFile(item.historyURL.toLocalFile());
    const int changesBefore = changes.count();
    // Locks or unlocks the saved copy's folder in whichever way this run can. A failed ASSERT in
    // here leaves only the lambda, not the test.
    const auto lock = [&](bool locked) {
        if (real)
            ASSERT_EQ(::chmod(QFile::encodeName(savedFolder).constData(), locked ? 0555 : 0755), 0);
        else
            layer->failure = [locked, savedFolder](const QString&, const QString& path) {
                // The state is captured by value because this function is called long after the
                // lambda that set it has returned.
                return locked && path.startsWith(savedFolder + u'/') ? std::make_error_code(std::errc::permission_denied)
                                                                     : std::error_code();
            };
    };
    lock(true);
    const VideoEdit edit{1, 3, 1, true};
    EXPECT_FALSE(apply(saved.value(), edit, VideoDestination::replace()));
    EXPECT_EQ(readFile(savedPath), savedBefore);
    EXPECT_EQ(readFile(item.historyURL.toLocalFile()), historyBefore);
    EXPECT_EQ(recordOnDisk(item.historyURL), saved->record);
    EXPECT_EQ(changes.count(), changesBefore);
    // The failed attempt must clear its working folder as well, or each retry would leave another
    // one behind.
    EXPECT_EQ(workingFolders(QStringLiteral("Edit ")), QStringList());

    // The editor still holds the recording and the range it had.
    lock(false);
    const auto edited = apply(saved.value(), edit, VideoDestination::replace());
    ASSERT_TRUE(edited);
    // This shows that the first attempt cut nothing: the range from 1 s to 3 s gives 2 s of the 4
    // s original, but only 1 s of a movie already trimmed to 2 s.
    EXPECT_NEAR(edited->record.duration.value_or(0), 2.0, 0.1);
    EXPECT_NEAR(VideoFiles::duration(item.historyURL.toLocalFile()).value_or(0), 2.0, 0.1);
    EXPECT_EQ(readFile(savedPath), readFile(item.historyURL.toLocalFile()));
    EXPECT_EQ(recordOnDisk(item.historyURL), edited->record);
}

TEST_F(VideoEditTest, AFailedExportChangesNothingAndLeavesNoWorkingFolder)
{
    const CaptureItem item = storedRecording(2);
    const auto before = readFile(item.historyURL.toLocalFile());
    // A start past the end: under 0.1 s would be left.
    const auto edited = apply(item, VideoEdit{5, 6, 1, true}, VideoDestination::replace());
    // Here the export itself gives up, before there is a movie to put in place, so the history's
    // file and record must match what they were.
    ASSERT_FALSE(edited);
    EXPECT_EQ(readFile(item.historyURL.toLocalFile()), before);
    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);
    EXPECT_EQ(workingFolders(QStringLiteral("Edit ")), QStringList());
}

// A player lists a recording's sound tracks by their names: every movie the user gets keeps
// them, whether stored, saved, trimmed with its sound copied, or made louder.
TEST_F(VideoEditTest, EveryMovieOfARecordingKeepsItsSoundTracksNames)
{
    FixtureMovie recording;
    recording.path = library.newRecordingFile().toLocalFile();
    // Each tone becomes a sound track of its own, and the names below belong to them by position.
    recording.tones = {0.5, 0.3};
    recording.trackNames = {"Microphone", "Computer sound"};
    ASSERT_TRUE(recording.write());
    const auto delivered = await(library.deliverRecording(video(recording.path, 2), RecordingSettings::FileFormat::mp4,
                                                          std::nullopt, std::nullopt, std::nullopt,
                                                          QDateTime::currentDateTimeUtc(), false, true));
    ASSERT_TRUE(delivered);
    const CaptureItem item = delivered->item;
    // The saved copy is one of the movies to check, so the delivery has to have written it.
    ASSERT_TRUE(item.record.savedFile);
    std::vector<std::pair<QString, QString>> movies{{QStringLiteral("history"), item.historyURL.toLocalFile()},
                                                    {QStringLiteral("save folder"), *item.record.savedFile}};
    // At gain 1 the sound can be copied as it is, while 1.5 means it has to be encoded anew. The
    // two extensions take in both containers.
    for (const auto& [name, gain] : {std::pair{"trimmed.mp4", 1.0}, std::pair{"louder.mov", 1.5}}) {
        const QString target = home() + u'/' + QLatin1String(name);
        ASSERT_TRUE(apply(item, VideoEdit{0.5, 1.5, gain, true}, VideoDestination::newFile(QUrl::fromLocalFile(target))))
            << name;
        movies.emplace_back(QLatin1String(name), target);
    }
    // Replacing comes last so that both new files above are cut from the full 2 s.
    const auto replaced = apply(item, VideoEdit{0.2, 1.8, 1, true}, VideoDestination::replace());
    ASSERT_TRUE(replaced);
    movies.emplace_back(QStringLiteral("trimmed history"), replaced->historyURL.toLocalFile());
    movies.emplace_back(QStringLiteral("trimmed saved copy"), *replaced->record.savedFile);
    for (const auto& [what, path] : movies) {
        const QJsonObject description = MovieProbe::describe(path);
        // The number counts sound tracks only, so their order is checked along with their names.
        for (const auto& [n, name] : {std::pair{0, "Microphone"}, std::pair{1, "Computer sound"}}) {
            const QJsonObject track = MovieProbe::stream(description, QStringLiteral("audio"), n);
            // A lost track or name reads as an empty string and fails here, with the movie and
            // track in the message.
            EXPECT_EQ(track[QStringLiteral("tags")][QStringLiteral("handler_name")].toString().toStdString(), name)
                << what.toStdString() << ", sound track " << n;
        }
    }
}
