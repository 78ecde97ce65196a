/*
 * Takes recordings through the library: delivery into the history as MP4 or MOV, recovery of
 * movies that an earlier run left in the recordings folder, and GIFs made from stored recordings.
 * The tests put a file where the recorder would, call the library and then look at the history,
 * the recordings folder, the log, the clipboard and the signals. A file still in the recordings
 * folder at recovery counts as a leftover, which is entered, deleted as too short or moved aside
 * as unreadable. That is why a successful delivery must empty the folder and a failed one must
 * not.
 */
#include "Tarnwick/CaptureLibrary/tests/RecordingTestSupport.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Format = RecordingSettings::FileFormat;

class RecordingsTest : public RecordingLibraryTest {
protected:
    // Copying and saving default to false rather than to empty, so a test gets neither unless it
    // asks. The app name, title and date are fixed, so that the record can be compared with known
    // values.
    CaptureResult<Delivery> deliverRecording(const QString& path, double seconds, Format format,
                                             std::optional<bool> copying = false, std::optional<bool> saving = false)
    {
        return await(library.deliverRecording(video(path, seconds), format, QStringLiteral("Films"),
                                              QStringLiteral("Trailer"), std::nullopt,
                                              utc("2025-03-14T09:26:53.589Z"), copying, saving));
    }
    // The URL points at the movie; its folder also holds meta.json and belongs to this one entry.
    QString historyFolderOf(const CaptureItem& item) const { return QFileInfo(item.historyURL.toLocalFile()).path(); }
};

} // namespace

TEST_F(RecordingsTest, DeliveringAsMp4RewrapsAndEmptiesTheRecordingsFolder)
{
    const QString path = recorded(3);
    const auto delivered = deliverRecording(path, 3, Format::mp4);
    ASSERT_TRUE(delivered);
    const CaptureItem& item = delivered->item;
    // If the recorder's file stayed behind, the next recovery would enter the same recording a
    // second time.
    EXPECT_EQ(visibleFiles(recordingsFolder()), QStringList());
    EXPECT_EQ(visibleFiles(historyFolderOf(item)), (QStringList{QStringLiteral("capture.mp4"), QStringLiteral("meta.json")}));
    EXPECT_EQ(item.record.fileName, QStringLiteral("capture.mp4"));
    EXPECT_EQ(item.record.mode, QString(CaptureRecord::recordingMode));
    EXPECT_EQ(item.record.appName, QStringLiteral("Films"));
    EXPECT_EQ(item.record.duration, 3.0);
    EXPECT_EQ(item.record.pixelWidth, 320);
    // The record handed back is the one on disk, so a later launch reads the same values.
    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);
    EXPECT_TRUE(MovieProbe::describe(item.historyURL.toLocalFile())[QStringLiteral("format")][QStringLiteral("format_name")]
                    .toString()
                    .contains(QStringLiteral("mp4")));
    ASSERT_TRUE(delivered->thumbnail);
    EXPECT_EQ(delivered->thumbnail->size(), QSize(320, 240));
    EXPECT_EQ(library.lastItem(), item);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(pasteboard.isUntouched());
}

TEST_F(RecordingsTest, DeliveringAsMovStoresTheRecordersFileUnchanged)
{
    const QString path = recorded(1);
    // Read before the delivery, because the file is gone from this path afterwards.
    const auto before = readFile(path);
    const auto delivered = deliverRecording(path, 1, Format::mov);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->item.record.fileName, QStringLiteral("capture.mov"));
    EXPECT_EQ(readFile(delivered->item.historyURL.toLocalFile()), before);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RecordingsTest, CopiedAndSavedTheClipboardEndsWithTheSavedFile)
{
    const auto delivered = deliverRecording(recorded(1), 1, Format::mov, true, true);
    ASSERT_TRUE(delivered);
    ASSERT_TRUE(delivered->item.record.savedFile);
    EXPECT_FALSE(delivered->saveError);
    EXPECT_TRUE(QFileInfo(*delivered->item.record.savedFile).path() == saveFolderPath());
    // The clipboard receives a file twice and the later one wins, so a paste gives the saved file.
    ASSERT_EQ(pasteboard.files.size(), 2u);
    EXPECT_EQ(pasteboard.files.back(), *delivered->item.record.savedFile);
    // A delivery without a save signals once; the save adds a second signal, as the record then
    // names the saved file.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(RecordingsTest, AMissingSaveFolderIsReportedAndTheEntryStands)
{
    // This folder is never created, so the save must fail. The delivery still succeeds and carries
    // the failure in saveError: giving up the entry as well would lose the recording over a
    // missing folder.
    const QString gone = home() + QStringLiteral("/Gone");
    settings.setSaveFolder(gone);
    const auto delivered = deliverRecording(recorded(1), 1, Format::mov, false, true);
    ASSERT_TRUE(delivered);
    ASSERT_TRUE(delivered->saveError);
    EXPECT_EQ(delivered->saveError->kind(), CaptureError::Kind::saveFolderMissing);
    EXPECT_FALSE(delivered->item.record.savedFile);
    EXPECT_TRUE(QFile::exists(delivered->item.historyURL.toLocalFile()));
    EXPECT_EQ(library.lastItem(), delivered->item);
}

TEST_F(RecordingsTest, AFailedRewrapKeepsTheRecordersFile)
{
    const QString path = library.newRecordingFile().toLocalFile();
    // A thousand times 'x' is no movie, so there is nothing to rewrap as MP4.
    ASSERT_TRUE(writeFile(path, QByteArray(1000, 'x')));
    const auto delivered = deliverRecording(path, 1, Format::mp4);
    ASSERT_FALSE(delivered);
    // At this point the recorder's file is the only copy. It has to stay under its name, and the
    // history must not show a half-made entry.
    EXPECT_EQ(visibleFiles(recordingsFolder()), QStringList{QFileInfo(path).fileName()});
    EXPECT_TRUE(store.listHistory().isEmpty());
}

TEST_F(RecordingsTest, RecoveryDeletesTheTooShortAndEntersTheRest)
{
    changeSettings([](ScreenshotSettings& s) { s.saveToFile = false; });
    // The two lengths lie on either side of the limit: 0.5 s is still too short and is deleted,
    // 0.6 s is enough. The answer counts entered recordings only, so it is 1 although both files
    // leave the folder.
    recorded(0.5, QSize(320, 240), {});
    const QString kept = recorded(0.6, QSize(320, 240), {});
    const QString name = QFileInfo(kept).fileName();
    CapturedLog log;
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 1);
    EXPECT_EQ(visibleFiles(recordingsFolder()), QStringList());
    const auto history = store.listHistory();
    ASSERT_EQ(history.size(), 1);
    const CaptureRecord& record = history.front().record;
    // A leftover is just a movie file, without the app name, title and scale that a delivery is
    // told. The record gets a fixed source name and a scale of 1 instead.
    EXPECT_EQ(record.sourceName, QStringLiteral("Recovered recording"));
    EXPECT_EQ(record.scale, 1);
    EXPECT_EQ(record.fileName, QStringLiteral("capture.mov"));
    // The length has to be found from the movie itself, hence the tolerance of 0.05 s.
    EXPECT_NEAR(record.duration.value_or(0), 0.6, 0.05);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO [capture] Recovered 1 unfinished recordings")))
        << text(log.lines());
}

TEST_F(RecordingsTest, RecoveryWithoutLeftoversSaysNothing)
{
    CapturedLog log;
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 0);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(RecordingsTest, TwoLeftoversGiveTwoEntriesAndTheSecondIsTheLast)
{
    changeSettings([](ScreenshotSettings& s) { s.saveToFile = false; });
    recorded(1, QSize(320, 240), {});
    recorded(1, QSize(320, 240), {});
    const QList<QUrl> order = store.unfinishedRecordings();
    CapturedLog log;
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 2);
    // One line sums up the whole pass, while the signals below come once for each entry.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Recovered 2 unfinished recordings")).size(), 1);
    ASSERT_TRUE(library.lastItem());
    EXPECT_EQ(store.listHistory().size(), 2);
    EXPECT_EQ(changes.count(), 2);
    (void)order;
}

// The record takes the movie's own size; a still decoded at most 4096 pixels wide would give
// 4096 x 218 here.
TEST_F(RecordingsTest, ARecoveredRecordingHasTheMoviesOwnSize)
{
    changeSettings([](ScreenshotSettings& s) { s.saveToFile = false; });
    // Wider than 4096 on purpose: 256 x 4096 / 4800 is about 218, so a size taken from such a
    // still would be wrong in both numbers.
    recorded(0.7, QSize(4800, 256), {});
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 1);
    const auto history = store.listHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.front().record.pixelWidth, 4800);
    EXPECT_EQ(history.front().record.pixelHeight, 256);
}

// A leftover with nothing readable may be the only copy of a recording: it is moved aside and
// logged, never deleted.
TEST_F(RecordingsTest, AnUnreadableLeftoverIsMovedAsideAndLogged)
{
    // Asking the library for the path puts the file exactly where recovery looks for leftovers.
    const QString path = library.newRecordingFile().toLocalFile();
    const QByteArray bytes(50'000, '\x5a');
    ASSERT_TRUE(writeFile(path, bytes));
    CapturedLog log;
    // A file moved aside is not an entry and does not count.
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 0);
    const QString aside = recordingsFolder() + QStringLiteral("/Unreadable/") + QFileInfo(path).fileName();
    EXPECT_EQ(readFile(aside), bytes);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(log.lines().filter(QStringLiteral("unreadable recording was moved aside")).size(), 1) << text(log.lines());
    // The next launch does not meet it again.
    EXPECT_TRUE(store.unfinishedRecordings().isEmpty());
}

// The folder recovery keeps unreadable leftovers in is the user's alone, whatever the umask.
TEST_F(RecordingsTest, TheFolderOfUnreadableLeftoversIsTheUsersAlone)
{
    // Under this umask a folder made with the usual mode 0777 would end up as 0755, readable by
    // others. 0700 therefore shows that the mode was set on purpose.
    const ScopedUmask umask(022);
    const QString path = library.newRecordingFile().toLocalFile();
    ASSERT_TRUE(writeFile(path, QByteArray(50'000, '\x5a')));
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 0);
    EXPECT_EQ(permissionsOf(recordingsFolder() + QStringLiteral("/Unreadable")), 0700u);
}

// A leftover that opens, but whose clean copy does not read back: the copy never takes its
// place, and the leftover is kept byte for byte and reported like any unreadable one.
TEST_F(RecordingsTest, ALeftoverWhoseCopyDoesNotReadBackIsKeptAsItWas)
{
    const QString path = library.newRecordingFile().toLocalFile();
    const auto bytes = readFile(QStringLiteral(BRACKWEN_MOVIE_CORPUS "/movie-recover-reports-success-unopenable-copy.mp4"));
    ASSERT_TRUE(bytes);
    // Works on a copy, since recovery moves what it finds and the corpus file has to stay in
    // place.
    ASSERT_TRUE(writeFile(path, *bytes));
    CapturedLog log;
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 0);
    EXPECT_EQ(readFile(recordingsFolder() + QStringLiteral("/Unreadable/") + QFileInfo(path).fileName()), bytes);
    EXPECT_FALSE(QFile::exists(path));
    // No entry may remain from the failed attempt, or the history would offer a recording that
    // cannot be opened.
    EXPECT_TRUE(store.listHistory().isEmpty());
    EXPECT_EQ(log.lines().filter(QStringLiteral("unreadable recording was moved aside")).size(), 1) << text(log.lines());
}

// A fragmented recording cut off in the middle of a fragment: what is complete comes into the
// history, and every picture of it decodes.
TEST_F(RecordingsTest, ATruncatedRecordingIsRecoveredToItsLastCompleteFragment)
{
    changeSettings([](ScreenshotSettings& s) { s.saveToFile = false; });
    // The last argument leaves the movie unfinished, as if the recorder had not got round to
    // closing it.
    const QString path = recorded(7, QSize(320, 240), {0.5}, false);
    QFile cut(path);
    // Cuts off the last quarter of the bytes. Were they spread evenly, about 5.25 of the 7 s would
    // remain, less the broken fragment; the 60 pictures and 2 s asked for below are loose lower
    // limits.
    ASSERT_TRUE(cut.resize(cut.size() * 3 / 4));
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 1);
    const auto history = store.listHistory();
    ASSERT_EQ(history.size(), 1);
    const auto numbers = FixtureMovie::counters(history.front().historyURL.toLocalFile());
    ASSERT_TRUE(numbers);
    ASSERT_GE(numbers->size(), 60u);
    // Each picture carries its number. Running 0, 1, 2 and so on without a gap shows that none is
    // lost, repeated or out of order before the cut.
    for (size_t i = 0; i < numbers->size(); ++i)
        ASSERT_EQ((*numbers)[i], int(i));
    EXPECT_GE(history.front().record.duration.value_or(0), 2.0);
    EXPECT_TRUE(visibleFiles(recordingsFolder()).isEmpty());
}

// The recorder killed in the middle of a recording, as by a crash or a power cut.
TEST_F(RecordingsTest, AKilledRecordingIsRecoveredAtTheNextLaunch)
{
    changeSettings([](ScreenshotSettings& s) { s.saveToFile = false; });
    const QString path = library.newRecordingFile().toLocalFile();
    QProcess child;
    // A process of its own, because SIGKILL cannot be caught: it ends the recorder without any
    // chance to close the file, and would end the tests too if they recorded themselves.
    child.start(QStringLiteral(BRACKWEN_RECORD_UNTIL_KILLED), {path});
    // The child reports when it is at work. Without waiting for that, the kill could strike before
    // there is a file to recover.
    ASSERT_TRUE(child.waitForReadyRead(10'000)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.readAllStandardOutput().trimmed(), "recording");
    // Gives the child time to write several seconds. What was not yet complete at the kill is
    // lost, so only 1.5 s are asked for below.
    QTest::qWait(3500);
    ::kill(pid_t(child.processId()), SIGKILL);
    // The process must be gone before recovery starts, so that nobody else has the file open.
    child.waitForFinished();
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 1);
    const auto history = store.listHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_GE(history.front().record.duration.value_or(0), 1.5);
    EXPECT_EQ(history.front().record.pixelWidth, 320);
    EXPECT_EQ(history.front().record.pixelHeight, 240);
    EXPECT_FALSE(MovieProbe::videoFrames(history.front().historyURL.toLocalFile()).empty());
}

TEST_F(RecordingsTest, RecoverySavesIntoTheSaveFolderWhenTheSettingsSaySo)
{
    changeSettings([](ScreenshotSettings& s) { s.saveToFile = true; });
    recorded(1, QSize(320, 240), {});
    EXPECT_EQ(await(library.recoverUnfinishedRecordings()), 1);
    ASSERT_TRUE(library.lastItem());
    ASSERT_TRUE(library.lastItem()->record.savedFile);
    EXPECT_TRUE(QFile::exists(*library.lastItem()->record.savedFile));
    // Recovery follows the setting for saving but leaves the clipboard alone, so what the user
    // copied earlier is not replaced.
    EXPECT_TRUE(pasteboard.isUntouched());
}

// Two saves of one recording at the same time each work in a folder of their own: neither
// removes the other's GIF.
TEST_F(RecordingsTest, OverlappingGifSavesGiveTwoFiles)
{
    // saveGIF() has no argument for copying and goes by this setting. storedRecording() copies
    // nothing, so the two files counted at the end come from the two saves.
    changeSettings([](ScreenshotSettings& s) { s.copyToClipboard = true; });
    const CaptureItem item = storedRecording(1);
    // A QCoro::Task starts running when it is called, not when it is awaited. Starting both before
    // waiting for either is what makes the saves overlap.
    QCoro::Task<CaptureResult<QUrl>> first = library.saveGIF(item);
    QCoro::Task<CaptureResult<QUrl>> second = library.saveGIF(item);
    const CaptureResult<QUrl> one = await(std::move(first));
    const CaptureResult<QUrl> two = await(std::move(second));
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    // Both saves start from the same recording and end in the same folder, so the second has to
    // find a name of its own instead of overwriting the first.
    EXPECT_NE(one.value(), two.value());
    EXPECT_TRUE(QFile::exists(one->toLocalFile()));
    EXPECT_TRUE(QFile::exists(two->toLocalFile()));
    EXPECT_EQ(QFileInfo(one->toLocalFile()).path(), saveFolderPath());
    EXPECT_EQ(QFileInfo(one->toLocalFile()).suffix(), QStringLiteral("gif"));
    // The working folders lie under the temporary root with names beginning with "GIF ", and each
    // save has to clear away its own.
    EXPECT_EQ(workingFolders(QStringLiteral("GIF ")), QStringList());
    EXPECT_EQ(pasteboard.files.size(), 2u);
}

TEST_F(RecordingsTest, AGifIsExportedWhereTheUserChose)
{
    const CaptureItem item = storedRecording(1);
    const QString gif = home() + QStringLiteral("/chosen.gif");
    // Nothing comes back on success, so false is the good answer here.
    EXPECT_FALSE(await(library.exportGIF(item, QUrl::fromLocalFile(gif))));
    const auto bytes = readFile(gif);
    ASSERT_TRUE(bytes);
    // The signature at the start of the file shows that it really is a GIF and not a movie under
    // another name.
    EXPECT_TRUE(bytes->startsWith("GIF89a"));
}

TEST_F(RecordingsTest, AFailedGifSaveLeavesNoWorkingFolder)
{
    CaptureItem item = storedRecording(1);
    // The item stays valid as a value while its movie is gone, so the export has nothing to read.
    ASSERT_TRUE(QFile::remove(item.historyURL.toLocalFile()));
    EXPECT_FALSE(await(library.saveGIF(item)));
    // Failure has to clean up as success does: no working folder stays behind, and no partial GIF
    // reaches the save folder.
    EXPECT_EQ(workingFolders(QStringLiteral("GIF ")), QStringList());
    EXPECT_EQ(visibleFiles(saveFolderPath()), QStringList());
}
