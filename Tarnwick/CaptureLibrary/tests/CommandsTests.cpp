/*
 * Checks what the library does with a capture that already exists when the user copies, saves,
 * exports or trashes it. A test makes an item, runs a command on it, then compares the answer with
 * the files on disk and with what the pasteboard, the change signal and the log recorded. Items
 * are plain values: a command that alters the record answers a new item, and the one passed in
 * keeps its old savedFile, so later steps must choose which of the two they use. The recorders add
 * up over a test, so they are cleared or created just before the step they measure.
 */
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class CommandsTest : public LibraryTest {
protected:
    // Runs before each test body. With these settings a picture saved to the save folder becomes
    // "Shot.jpg", while the history holds PNG, so finding JPEG bytes there proves the file was
    // encoded for the user and not copied from the history.
    CommandsTest()
    {
        changeSettings([](ScreenshotSettings& s) {
            s.format = ImageFormat::jpeg;
            s.fileNameTemplate = QStringLiteral("Shot");
        });
    }

    // The item comes out of a real delivery, so its savedFile names a file that is on disk. A
    // fatal ASSERT cannot be used in a function that returns a value; a failed delivery is
    // therefore noted with EXPECT, and an empty item is answered instead of reading an empty
    // result.
    CaptureItem savedCapture()
    {
        const auto delivered = deliver(capture(picture(60, 40)), false, true);
        EXPECT_TRUE(delivered && delivered->item.record.savedFile);
        return delivered ? delivered->item : CaptureItem{};
    }
    // Goes straight to the store without a delivery: the bytes are written as a take in the home
    // folder, and the URL the store answers is paired with the record. The bytes need not be a
    // playable movie unless a test depends on their kind.
    CaptureItem storedRecording(const QByteArray& movie = "movie bytes")
    {
        CaptureRecord record = makeRecord("2025-03-14T09:26:53.589Z", QStringLiteral("Recording.mov"));
        const QString source = home() + QStringLiteral("/take.mov");
        EXPECT_TRUE(writeFile(source, movie));
        return CaptureItem{record, store.saveRecordingToHistory(QUrl::fromLocalFile(source), record), std::nullopt,
                           std::nullopt};
    }
    // A history entry is a folder, and it is trashed as a whole under its own name. For
    // ".../ABC/capture.png" the inner path() gives ".../ABC" and the outer fileName() gives "ABC".
    // This works on the text of the path alone, so it still answers after the folder has been
    // moved away.
    QString trashed(const CaptureItem& item) const
    {
        return trashFiles() + u'/' + QFileInfo(QFileInfo(item.historyURL.toLocalFile()).path()).fileName();
    }
};

// The first two bytes of a JPEG stream. An unreadable file arrives as an empty optional and counts
// as no JPEG, so a missing file fails the check.
bool isJpeg(const std::optional<QByteArray>& bytes)
{
    return bytes && bytes->startsWith("\xFF\xD8");
}

// The start of the PNG signature. The hex escape ends before the P, because P is no hex digit.
bool isPng(const std::optional<QByteArray>& bytes)
{
    return bytes && bytes->startsWith("\x89PNG");
}

} // namespace

// The stored PNG as it is, never decoded; nothing reaches the clipboard when it cannot be read.
TEST_F(CommandsTest, CopyPutsTheStoredPngOnTheClipboard)
{
    const CaptureItem item = stored(capture(picture(60, 40)));
    // A command of this kind answers an error or nothing, so false means that it succeeded.
    ASSERT_FALSE(await(library.copy(item)));
    // Comparing the whole list checks two things at once: exactly one picture was put there, and
    // its bytes are those of the history file, which a new encoding need not match.
    EXPECT_EQ(pasteboard.images, std::vector<QByteArray>({*readFile(item.historyURL.toLocalFile())}));

    // Emptied after the copy that succeeds, so that the last check speaks for the two failing
    // copies alone.
    pasteboard.images.clear();
    const QString picturePath = item.historyURL.toLocalFile();
    const QString outside = home() + QStringLiteral("/outside.png");
    ASSERT_TRUE(QFile::rename(picturePath, outside));
    EXPECT_TRUE(await(library.copy(item)));
    // The link leads to the same valid PNG under the expected name. Its contents would do, so the
    // refusal can come only from its being a link.
    ASSERT_TRUE(QFile::link(outside, picturePath));
    EXPECT_TRUE(await(library.copy(item))) << "never through a link";
    EXPECT_TRUE(pasteboard.isUntouched());
}

TEST_F(CommandsTest, CopyOfARecordingPutsAFileOnTheClipboard)
{
    const CaptureItem item = storedRecording("moving pictures");
    ASSERT_FALSE(await(library.copy(item)));
    ASSERT_EQ(pasteboard.files.size(), 1u);
    // The pasted file lies under the temporary root and is thus a copy; a program that changes it
    // does not touch the movie in the history.
    EXPECT_TRUE(pasteboard.files[0].startsWith(library.temporaryRoot() + u'/'));
    EXPECT_EQ(readFile(pasteboard.files[0]), QByteArray("moving pictures"));
    EXPECT_TRUE(pasteboard.images.empty());
}

// A saved copy that is still there is enough; once it is gone the capture is saved anew.
TEST_F(CommandsTest, SaveWritesOnlyWhenTheSavedCopyIsGone)
{
    const CaptureItem item = savedCapture();
    const QStringList before = visibleFiles(saveFolderPath());
    // The delivery that made the item announced changes of its own, which must not be counted
    // here.
    changes.clear();
    CapturedLog log;
    EXPECT_EQ(await(library.save(item)).value(), item);
    EXPECT_EQ(visibleFiles(saveFolderPath()), before);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(log.lines().isEmpty());

    // The record still names the path after this. A savedFile in the record is therefore not
    // enough: the file itself has to be there.
    ASSERT_TRUE(QFile::remove(*item.record.savedFile));
    const auto saved = await(library.save(item));
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->record.savedFile);
    EXPECT_TRUE(isJpeg(readFile(*saved->record.savedFile)));
    // The new path has to reach both the answered item and the record in the history, or the next
    // start would not know of the saved file.
    EXPECT_EQ(recordOnDisk(item.historyURL), saved->record);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(log.lines(), QStringList({"INFO [capture] Saved a .jpg file"}));
}

TEST_F(CommandsTest, SaveOfARecordingCopiesItsMovie)
{
    const CaptureItem item = storedRecording("moving pictures");
    const auto saved = await(library.save(item));
    ASSERT_TRUE(saved);
    // The name comes from the template, but the extension is the movie's own: the JPEG setting
    // does not apply to recordings.
    EXPECT_EQ(saved->record.savedFile, saveFolderPath() + QStringLiteral("/Shot.mov"));
    EXPECT_EQ(readFile(saveFolderPath() + QStringLiteral("/Shot.mov")), QByteArray("moving pictures"));
    EXPECT_EQ(readFile(item.historyURL.toLocalFile()), QByteArray("moving pictures"));
}

// Exactly to the file given, in the format its extension names (PNG for any other), replacing
// a file there; the record stays as it was.
TEST_F(CommandsTest, ExportWritesTheFormatOfTheExtension)
{
    const CaptureItem item = stored(capture(picture(60, 40)));
    changes.clear();
    struct Case {
        const char* name;
        bool jpeg;
    };
    for (const Case& c : {Case{"Export.JPG", true}, Case{"Export.jpeg", true}, Case{"Export.png", false},
                          Case{"Export.bmp", false}, Case{"Export", false}}) {
        const QString file = home() + QStringLiteral("/Exports/") + QLatin1StringView(c.name);
        QDir().mkpath(QFileInfo(file).path());
        // The old contents are neither JPEG nor PNG, so the format check below also fails if the
        // file was not replaced.
        ASSERT_TRUE(writeFile(file, "an older file"));
        EXPECT_FALSE(await(library.exportTo(item, QUrl::fromLocalFile(file)))) << c.name;
        const auto bytes = readFile(file);
        EXPECT_TRUE(c.jpeg ? isJpeg(bytes) : isPng(bytes)) << c.name;
        EXPECT_EQ(ImageDecoder::decode(*bytes)->image.size(), QSize(60, 40)) << c.name;
    }
    // Here export differs from a save to a chosen file: no savedFile is recorded and no change is
    // announced.
    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);
    EXPECT_EQ(changes.count(), 0);

    const CaptureItem recording = storedRecording("moving pictures");
    const QString movie = home() + QStringLiteral("/Exports/clip.gif");
    EXPECT_FALSE(await(library.exportTo(recording, QUrl::fromLocalFile(movie))));
    EXPECT_EQ(readFile(movie), QByteArray("moving pictures")) << "a movie is copied as it is";
}

// What the user chose is replaced only when it is a file: never a link or a folder.
TEST_F(CommandsTest, ExportNeverWritesThroughALinkOrOverAFolder)
{
    const CaptureItem item = stored(capture(picture(60, 40)));
    const QString outside = home() + QStringLiteral("/outside.png");
    ASSERT_TRUE(writeFile(outside, "keep"));
    const QString link = home() + QStringLiteral("/link.png");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString folder = home() + QStringLiteral("/folder.png");
    // Something inside the folder makes it visible if the folder were emptied or replaced.
    QDir().mkpath(folder + QStringLiteral("/inside"));

    for (const QString& target : {link, folder}) {
        const MaybeError failed = await(library.exportTo(item, QUrl::fromLocalFile(target)));
        ASSERT_TRUE(failed) << text(target);
        EXPECT_EQ(failed->kind(), CaptureError::Kind::writeFailed);
        // A save to a chosen file has to refuse the same targets as an export. It must also leave
        // the record alone, which is checked after the loop.
        EXPECT_TRUE(await(library.save(item, QUrl::fromLocalFile(target))).error().kind() == CaptureError::Kind::writeFailed);
    }
    EXPECT_EQ(readFile(outside), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);
}

TEST_F(CommandsTest, SaveToAChosenFileRecordsIt)
{
    const CaptureItem item = stored(capture(picture(60, 40)));
    // The name will come from the user and not from the template, so the counter has to be the
    // same afterwards.
    const qint64 counter = settings.screenshot().fileCounter;
    changes.clear();
    const QString chosen = home() + QStringLiteral("/Chosen.png");

    const auto saved = await(library.save(item, QUrl::fromLocalFile(chosen)));

    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->record.savedFile, chosen);
    // The extension of the chosen file decides the format, even though the settings ask for JPEG.
    EXPECT_TRUE(isPng(readFile(chosen)));
    EXPECT_EQ(recordOnDisk(item.historyURL), saved->record);
    EXPECT_EQ(library.lastItem(), saved.value());
    EXPECT_EQ(changes.count(), 1);
    // A plain save that follows finds the recorded file still there and answers the same item, so
    // the save folder stays empty.
    EXPECT_EQ(await(library.save(saved.value())).value(), saved.value()) << "saved already";
    EXPECT_TRUE(visibleFiles(saveFolderPath()).isEmpty());
    EXPECT_EQ(settings.screenshot().fileCounter, counter);
}

// A name the user typed in the save panel may end in any extension; the file is still the
// saved copy: no second copy is written, and the Trash takes it.
TEST_F(CommandsTest, AFileSavedUnderAnotherExtensionIsTheSavedCopy)
{
    // The name "Clip.gif" says nothing of a movie, so the bytes begin with a QuickTime file type
    // box: 4 + 4 + 4 + 4 + 4 = 20 bytes, the 0x14 in its size field. The length is passed because
    // the text holds zero bytes, where the constructor would otherwise stop. The literal is split
    // after \x14 because the f that follows is a hex digit and would be read as part of the
    // escape.
    const QByteArray movie = QByteArray("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20) + "moving pictures";
    struct Case {
        const char* name;
        bool recording;
    };
    for (const Case& c : {Case{"Chosen.tiff", false}, Case{"Chosen.png.old", false}, Case{"Chosen", false},
                          Case{"Clip.gif", true}}) {
        SCOPED_TRACE(c.name);
        const CaptureItem item = c.recording ? storedRecording(movie) : stored(capture(picture(60, 40)));
        const QString chosen = home() + QStringLiteral("/Chosen/") + QLatin1StringView(c.name);
        QDir().mkpath(QFileInfo(chosen).path());
        const auto saved = await(library.save(item, QUrl::fromLocalFile(chosen)));
        ASSERT_TRUE(saved);

        // From here on the answered item is used; the one passed in has no record of the chosen
        // file.
        EXPECT_EQ(await(library.save(saved.value())).value(), saved.value());
        EXPECT_TRUE(visibleFiles(saveFolderPath()).isEmpty()) << text(visibleFiles(saveFolderPath()));
        const auto shared = await(library.shareableFile(saved.value()));
        ASSERT_TRUE(shared);
        // The chosen file itself is handed out, not a temporary copy, which shows that it was
        // accepted as the saved copy.
        EXPECT_EQ(shared->toLocalFile(), chosen);

        ASSERT_FALSE(await(library.trash(saved.value())));
        EXPECT_FALSE(exists(chosen));
        EXPECT_TRUE(exists(trashFiles() + u'/' + QFileInfo(chosen).fileName()));
    }
}

TEST_F(CommandsTest, TrashTakesTheFolderAndTheSavedCopy)
{
    // Without a saved file the history folder goes to the Trash by itself, and that is no error.
    const CaptureItem unsaved = stored(capture(picture(60, 40)));
    ASSERT_FALSE(await(library.trash(unsaved)));
    EXPECT_TRUE(exists(trashed(unsaved) + QStringLiteral("/capture.png")));

    const CaptureItem item = savedCapture();
    const QString saved = *item.record.savedFile;
    // Makes a temporary folder for the item, so that the trash command has one to clear away as
    // well.
    const auto copy = await(library.temporaryFile(picture(60, 40), item));
    ASSERT_TRUE(copy);
    changes.clear();

    ASSERT_FALSE(await(library.trash(item)));

    EXPECT_FALSE(exists(QFileInfo(item.historyURL.toLocalFile()).path()));
    EXPECT_TRUE(exists(trashed(item) + QStringLiteral("/meta.json")));
    EXPECT_FALSE(exists(saved));
    EXPECT_TRUE(exists(trashFiles() + u'/' + QFileInfo(saved).fileName()));
    EXPECT_FALSE(exists(QFileInfo(copy->toLocalFile()).path()));
    EXPECT_FALSE(library.lastItem());
    EXPECT_EQ(changes.count(), 1);
    // Both captures of this test were trashed, so nothing may be left in the list.
    EXPECT_TRUE(store.listHistory().isEmpty());
}

// The saved file a record names is read from "meta.json": a link, a folder, a file of another
// kind or a path that is not plain is no saved copy. It is not handed out, does not count as
// saved, and never goes to the Trash.
TEST_F(CommandsTest, UntrustedSavedFileIsNeverActedOn)
{
    const QString outside = home() + QStringLiteral("/outside");
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/real.png"), "someone's picture"));
    ASSERT_TRUE(writeFile(saveFolderPath() + QStringLiteral("/notes.txt"), "someone's notes"));
    QDir().mkpath(saveFolderPath() + QStringLiteral("/folder.png/inside"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/real.png"), saveFolderPath() + QStringLiteral("/link.png")));
    // In order: a link to a real picture, a folder with a picture's name, an existing file that is
    // no picture, a path that leaves the save folder through "..", and a relative path.
    const QStringList hostile = {
        saveFolderPath() + QStringLiteral("/link.png"),
        saveFolderPath() + QStringLiteral("/folder.png"),
        saveFolderPath() + QStringLiteral("/notes.txt"),
        saveFolderPath() + QStringLiteral("/../outside/real.png"),
        QStringLiteral("outside/real.png"),
    };
    const auto untouched = [&] {
        EXPECT_EQ(readFile(outside + QStringLiteral("/real.png")), QByteArray("someone's picture"));
        EXPECT_EQ(readFile(saveFolderPath() + QStringLiteral("/notes.txt")), QByteArray("someone's notes"));
        EXPECT_TRUE(QFileInfo(saveFolderPath() + QStringLiteral("/folder.png/inside")).isDir());
        EXPECT_TRUE(QFileInfo(saveFolderPath() + QStringLiteral("/link.png")).isSymLink());
    };

    for (const QString& path : hostile) {
        SCOPED_TRACE(text(path));
        CaptureItem item = stored(capture(picture(60, 40)));
        item.record.savedFile = path;
        await(library.recordChanged(item));

        const auto shared = await(library.shareableFile(item));
        ASSERT_TRUE(shared);
        // A path under the temporary root means that a fresh copy was made from the history
        // instead of handing out the named file.
        EXPECT_TRUE(shared->toLocalFile().startsWith(library.temporaryRoot() + u'/')) << text(shared->toLocalFile());

        const auto saved = await(library.save(item));
        ASSERT_TRUE(saved);
        ASSERT_TRUE(saved->record.savedFile);
        EXPECT_NE(*saved->record.savedFile, path) << "written anew";
        EXPECT_TRUE(isJpeg(readFile(*saved->record.savedFile)));

        CapturedLog log;
        // Gets the old item, whose savedFile still holds the path under test, not the one the save
        // answered. Leaving that file out is no failure: the history folder is trashed all the
        // same.
        EXPECT_FALSE(await(library.trash(item)));
        EXPECT_TRUE(exists(trashed(item) + QStringLiteral("/capture.png")));
        untouched();
        // The relative path may lead nowhere from the working directory, and then no warning is
        // asked for.
        if (exists(path)) {
            EXPECT_TRUE(log.lines().contains(
                QStringLiteral("WARN [capture] Left out of the Trash: the saved file is no saved copy of the capture")))
                << text(log.lines());
        }
    }
    // Captures arrive in the Trash as folders, so a plain file at its top level would be a saved
    // file that was taken along.
    EXPECT_EQ(QDir(trashFiles()).entryList(QDir::Files).size(), 0) << text(treeOf(trashFiles()));
}
