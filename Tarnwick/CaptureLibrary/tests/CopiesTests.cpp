/*
 * Checks the copies of captures that the library makes outside the history, under one temporary
 * root. A copy for sharing lies in a folder named by the capture's id, is remembered and is handed
 * out again; a picture from the editor lies in a second folder, "Edited " and the id, and is
 * replaced at each write. The tests alter or remove these files behind the library's back to tell
 * reuse from a new copy. Clearing works for one item or for the whole root, and a root that is a
 * link is neither followed nor written through.
 */
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class CopiesTest : public LibraryTest {
protected:
    QString temporaryRoot() const { return library.temporaryRoot(); }

    // A recording in the history: its movie under the record's file name.
    CaptureItem storedRecording(const QByteArray& movie = "movie bytes")
    {
        CaptureRecord record = makeRecord("2025-03-14T09:26:53.589Z", QStringLiteral("Recording.mov"));
        // Gives the {app} placeholder of a file name template something to stand for.
        record.appName = QStringLiteral("Talks");
        const QString source = home() + QStringLiteral("/take.mov");
        EXPECT_TRUE(writeFile(source, movie));
        return CaptureItem{record, store.saveRecordingToHistory(QUrl::fromLocalFile(source), record), std::nullopt,
                           std::nullopt};
    }
};

// Uses lstat, so a link is judged by itself and not by its target. The mask drops the file type
// and keeps the permission bits: 040700 for a folder becomes 0700. A path that cannot be read
// gives 0, which never equals the mode a test expects.
unsigned modeOf(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

TEST_F(CopiesTest, ClearingRemovesTheWholeFolderAndNeverFollowsALink)
{
    // One folder of each kind, shared and edited, as an earlier run would leave them.
    writeFile(temporaryRoot() + QStringLiteral("/ABC/Shot.png"), "left from last time");
    writeFile(temporaryRoot() + QStringLiteral("/Edited ABC/Shot.png"), "left from last time");
    CaptureLibrary::removeTemporaryFiles(temporaryRoot());
    EXPECT_FALSE(exists(temporaryRoot()));
    CaptureLibrary::removeTemporaryFiles(temporaryRoot()); // nothing there: no harm

    const QString elsewhere = home() + QStringLiteral("/elsewhere");
    writeFile(elsewhere + QStringLiteral("/keep.png"), "keep");
    // The link is about to take the place of the root itself, so the folder above it has to exist
    // first.
    QDir().mkpath(QFileInfo(temporaryRoot()).path());
    ASSERT_TRUE(QFile::link(elsewhere, temporaryRoot()));
    CaptureLibrary::removeTemporaryFiles(temporaryRoot());
    EXPECT_EQ(readFile(elsewhere + QStringLiteral("/keep.png")), QByteArray("keep"));
}

TEST_F(CopiesTest, DefaultRootIsSharedCapturesInTheCache)
{
    EXPECT_EQ(CaptureLibrary::defaultTemporaryRoot(),
              AppFolders::current().cacheFolder() + QStringLiteral("/Shared Captures"));
    // The slash at the end matters: without it a sibling folder whose name merely begins like the
    // cache folder's would pass too.
    EXPECT_TRUE(CaptureLibrary::defaultTemporaryRoot().startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + u'/'));
}

// The saved copy is handed out while it is there; then a copy named like it is made once, in
// a folder of its own in a private root, and reused.
TEST_F(CopiesTest, ShareableFileIsTheSavedCopyElseAReusedTemporaryOne)
{
    // With a capture at scale 2 these settings give "Shot" + "@2x" + ".jpg", and since nothing is
    // scaled down the copy keeps its 80 by 60 pixels.
    changeSettings([](ScreenshotSettings& s) {
        s.format = ImageFormat::jpeg;
        s.addRetinaSuffix = true;
        s.scaleRetinaTo1x = false;
        s.fileNameTemplate = QStringLiteral("Shot");
    });
    const auto delivered = deliver(capture(picture(80, 60), 2), false, true);
    ASSERT_TRUE(delivered && delivered->item.record.savedFile);
    const CaptureItem item = delivered->item;
    EXPECT_EQ(await(library.shareableFile(item)).value(), QUrl::fromLocalFile(*item.record.savedFile));

    // The record goes on naming the file; that it is missing on disk is what makes the library
    // turn to a temporary copy.
    ASSERT_TRUE(QFile::remove(*item.record.savedFile));
    const auto copy = await(library.shareableFile(item));
    ASSERT_TRUE(copy);
    const QString expected = temporaryRoot() + u'/' + CaptureNaming::idText(item.id()) + QStringLiteral("/Shot@2x.jpg");
    EXPECT_EQ(copy->toLocalFile(), expected);
    const auto decoded = ImageDecoder::decode(*readFile(expected));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(80, 60));
    // Nobody but the owner may list or enter the root.
    EXPECT_EQ(modeOf(temporaryRoot()), 0700u);

    // Marks the copy with bytes the library would never write. If they are still there after the
    // next call, the file was not made again; it also shows that reuse asks whether the file
    // exists, not what it holds.
    ASSERT_TRUE(writeFile(expected, "marked"));
    EXPECT_EQ(await(library.shareableFile(item)).value(), copy.value());
    EXPECT_EQ(readFile(expected), QByteArray("marked")) << "made once, then reused";

    // Gone from the disk: made again.
    ASSERT_TRUE(QFile::remove(expected));
    EXPECT_EQ(await(library.shareableFile(item)).value(), copy.value());
    EXPECT_TRUE(ImageDecoder::decode(*readFile(expected)));
}

TEST_F(CopiesTest, RecordingCopyKeepsItsMovieAndExtension)
{
    changeSettings([](ScreenshotSettings& s) {
        s.addRetinaSuffix = true;
        s.fileNameTemplate = QStringLiteral("{app}");
    });
    const CaptureItem item = storedRecording("moving pictures");

    const auto copy = await(library.shareableFile(item));

    ASSERT_TRUE(copy);
    // The suffix is switched on, yet the movie's name stays without "@2x".
    EXPECT_EQ(copy->toLocalFile(), temporaryRoot() + u'/' + CaptureNaming::idText(item.id()) + QStringLiteral("/Talks.mov"));
    EXPECT_EQ(readFile(copy->toLocalFile()), QByteArray("moving pictures"));
    // The movie was copied, not moved: the history keeps its own.
    EXPECT_EQ(readFile(item.historyURL.toLocalFile()), QByteArray("moving pictures"));
}

// The editor's picture is written anew each time; the folder never holds more than one.
TEST_F(CopiesTest, EditedPictureReplacesTheLastOne)
{
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::png; });
    const CaptureItem item = stored(capture(picture(40, 30)));
    const QString folder = temporaryRoot() + QStringLiteral("/Edited ") + CaptureNaming::idText(item.id());

    const auto first = await(library.temporaryFile(picture(40, 30, Qt::red), item));
    // Another format gives the second file another extension, so it cannot simply overwrite the
    // first. That one file is left proves that the older one was removed.
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::jpeg; });
    const auto second = await(library.temporaryFile(picture(50, 20, Qt::blue), item));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(visibleFiles(folder), QStringList({QFileInfo(second->toLocalFile()).fileName()}));
    EXPECT_TRUE(second->toLocalFile().endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(ImageDecoder::decode(*readFile(second->toLocalFile()))->image.size(), QSize(50, 20));

    // Answers directly, without await, and has to keep to the same folder and the same rule of one
    // file.
    const auto now = library.temporaryFileNow(picture(30, 30), item);
    ASSERT_TRUE(now);
    EXPECT_EQ(visibleFiles(folder).size(), 1);
    EXPECT_EQ(ImageDecoder::decode(*readFile(now->toLocalFile()))->image.size(), QSize(30, 30));
    // A null image cannot be encoded, and that comes back as an error instead of an empty file.
    EXPECT_EQ(library.temporaryFileNow(QImage(), item).error(), CaptureError::encodingFailed());
}

TEST_F(CopiesTest, RemovingCopiesTakesBothFoldersAndTheCache)
{
    const CaptureItem untouched = stored(capture(picture(20, 20)));
    library.removeTemporaryCopies(untouched); // never had any: nothing happens

    const CaptureItem item = stored(capture(picture(40, 30)));
    const auto copy = await(library.shareableFile(item));
    const auto edited = await(library.temporaryFile(picture(40, 30), item));
    ASSERT_TRUE(copy && edited);

    library.removeTemporaryCopies(item);

    EXPECT_FALSE(exists(QFileInfo(copy->toLocalFile()).path()));
    EXPECT_FALSE(exists(QFileInfo(edited->toLocalFile()).path()));
    // Puts a foreign file at the very path of the old copy. Had the library kept its memory of
    // that copy, it would find a file there and hand this one out; decoding the answer below tells
    // the two apart.
    ASSERT_TRUE(writeFile(copy->toLocalFile(), "not ours any more"));
    const auto again = await(library.shareableFile(item));
    ASSERT_TRUE(again);
    EXPECT_TRUE(ImageDecoder::decode(*readFile(again->toLocalFile()))) << "made anew, not taken from the cache";
}

// Copies of the user's captures go only where nobody else can look.
TEST_F(CopiesTest, RootThatIsALinkIsRefused)
{
    const CaptureItem item = stored(capture(picture(40, 30)));
    const QString elsewhere = home() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QDir().mkpath(QFileInfo(temporaryRoot()).path());
    // The target is an ordinary empty folder that could be written to, so the refusal comes from
    // the link alone.
    ASSERT_TRUE(QFile::link(elsewhere, temporaryRoot()));

    const auto copy = await(library.shareableFile(item));

    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().kind(), CaptureError::Kind::writeFailed);
    // The error has to come before anything is written: no folder or file may have gone through
    // the link.
    EXPECT_TRUE(treeOf(elsewhere).isEmpty());
}
