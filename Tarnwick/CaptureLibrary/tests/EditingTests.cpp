/*
 * Checks what can be done with a capture once it is in the history: keeping edit data beside it,
 * saving an edited picture, replacing the stored one, and importing, exporting or copying
 * pictures. Most tests store a capture, await one library call and then read files, record and
 * change count back from the fixture. Items are plain values, so a call that changes a capture
 * returns a new item and the old one keeps its old record. The ticket counter that orders edit
 * data saves is also tested directly, from several threads.
 */
#include "Tarnwick/CaptureLibrary/ProjectWrites.h"
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class EditingTest : public LibraryTest {
protected:
    EditingTest()
    {
        // A fixed format lets the tests tell a file that follows the setting from one that follows
        // its own extension.
        changeSettings([](ScreenshotSettings& s) {
            s.format = ImageFormat::png;
            s.fileNameTemplate = QStringLiteral("Shot");
        });
    }

    // Derived from the item's URL and not from its date, so the helpers also find a capture whose
    // folder was moved.
    static QString folderOf(const CaptureItem& item) { return QFileInfo(item.historyURL.toLocalFile()).path(); }
    static QString projectFile(const CaptureItem& item) { return folderOf(item) + QStringLiteral("/document.json"); }
    // Returns bare file names, to be joined with folderOf before reading.
    static QStringList setAside(const CaptureItem& item)
    {
        return QDir(folderOf(item)).entryList({QStringLiteral("document-unreadable-*.json")}, QDir::Files);
    }
    // The capture with the record naming a saved file at the path.
    static CaptureItem savedAs(CaptureItem item, const QString& path)
    {
        // The item was passed by value: neither the caller's item nor the record on disk learns of
        // this path.
        item.record.savedFile = path;
        return item;
    }
    // Empty both when the file cannot be read and when its bytes are no picture.
    static std::optional<ImageDecoder::Decoded> decoded(const QString& path)
    {
        const auto bytes = readFile(path);
        return bytes ? ImageDecoder::decode(*bytes) : std::nullopt;
    }
};

// Judges by the first bytes and not by the file name, so a wrong format under the right extension
// is noticed. An unreadable file counts as no JPEG.
bool isJpegData(const std::optional<QByteArray>& bytes)
{
    return bytes && bytes->startsWith("\xFF\xD8");
}

bool isPngData(const std::optional<QByteArray>& bytes)
{
    return bytes && bytes->startsWith("\x89PNG");
}

} // namespace

// Both saves are started before either is awaited. The overtaken one must answer without an error
// as well: an empty answer means success, not that its bytes were written.
TEST_F(EditingTest, TheNewestSaveOfEditDataWins)
{
    const CaptureItem item = stored(capture(picture(30, 20)));
    auto first = library.saveProject("first", item);
    auto second = library.saveProject("second", item);
    EXPECT_FALSE(await(std::move(first)));
    EXPECT_FALSE(await(std::move(second)));
    EXPECT_EQ(readFile(projectFile(item)), QByteArray("second"));
    EXPECT_EQ(await(library.loadProject(item)).value(), QByteArray("second"));
}

// A save at close or quit is never overwritten by an autosave already under way.
TEST_F(EditingTest, ASaveNowOvertakesPendingSaves)
{
    const CaptureItem item = stored(capture(picture(30, 20)));
    // Repeated because the autosave may have got to a different point each time the immediate save
    // arrives.
    for (int round = 0; round < 20; ++round) {
        // The round number makes each text unique, so bytes left from the round before cannot pass
        // for this round's.
        const QByteArray now = "now " + QByteArray::number(round);
        auto pending = library.saveProject("autosave", item);
        EXPECT_FALSE(library.saveProjectNow(now, item));
        // Awaited before the file is read; an autosave that still wrote late would otherwise go
        // unnoticed.
        EXPECT_FALSE(await(std::move(pending)));
        EXPECT_EQ(readFile(projectFile(item)), now);
    }
}

// Being overtaken is a matter within one capture: a newer save for another capture must not cancel
// an older one here.
TEST_F(EditingTest, SavesOfTwoCapturesDoNotDropEachOther)
{
    const CaptureItem one = stored(capture(picture(30, 20)));
    const CaptureItem two = stored(capture(picture(20, 30)));
    auto first = library.saveProject("one", one);
    auto second = library.saveProject("two", two);
    EXPECT_FALSE(await(std::move(first)));
    EXPECT_FALSE(await(std::move(second)));
    EXPECT_EQ(readFile(projectFile(one)), QByteArray("one"));
    EXPECT_EQ(readFile(projectFile(two)), QByteArray("two"));
}

TEST_F(EditingTest, ACaptureWithoutEditDataLoadsNothing)
{
    const CaptureItem item = stored(capture(picture(30, 20)));
    const auto loaded = await(library.loadProject(item));
    ASSERT_TRUE(loaded);
    // Loading has three outcomes: bytes, success with nothing when there is no edit data, and an
    // error when something is there that cannot be read.
    EXPECT_EQ(loaded.value(), std::nullopt);
    // A folder where the file should be is there but cannot be read.
    ASSERT_TRUE(QDir().mkpath(projectFile(item)));
    EXPECT_FALSE(await(library.loadProject(item)));
}

// Tickets from many threads: writes never overlap, and an overtaken ticket never writes.
TEST(ProjectWrites, OnlyTheNewestTicketWritesAndWritesNeverOverlap)
{
    ProjectWrites writes;
    // No such file is needed, since the URL serves only as the key and the callbacks below write
    // nothing.
    const QUrl project = QUrl::fromLocalFile(QStringLiteral("/history/A/capture.png"));
    // Counts the callbacks running at this moment; each must find it at 0 when it enters.
    std::atomic<int> writing = 0;
    // Counts both kinds of violation: a callback entered while another was running, and a ticket
    // written after a newer one.
    std::atomic<int> overlaps = 0;
    std::atomic<qint64> lastWritten = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // Drawing and writing are separate steps, so other threads can draw newer tickets
                // in between. This one is then outdated and its callback is skipped.
                const qint64 ticket = writes.ticket(project);
                writes.writeIfLatest(project, ticket, [&] {
                    if (writing.fetch_add(1) != 0)
                        ++overlaps;
                    if (ticket < lastWritten)
                        ++overlaps;
                    lastWritten = ticket;
                    writing.fetch_sub(1);
                });
            }
        });
    }
    // The threads use the locals by reference, so they must have ended before the counts are read
    // and before the test returns.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps, 0);
    // Eight threads drew 500 tickets each, so the next one is 4001: counting starts at 1 and no
    // number is lost or given twice. Drawing it also makes 4000 outdated, which the next check
    // relies on.
    EXPECT_EQ(writes.ticket(project), 8 * 500 + 1);
    EXPECT_FALSE(writes.writeIfLatest(project, 8 * 500, [] {}));
    EXPECT_TRUE(writes.writeIfLatest(project, 8 * 500 + 1, [] {}));
    // Each project has its own count, so a second URL starts again at 1.
    EXPECT_EQ(writes.ticket(QUrl::fromLocalFile(QStringLiteral("/history/B/capture.png"))), 1);
}

TEST_F(EditingTest, UnreadableEditDataAreSetAside)
{
    const CaptureItem item = stored(capture(picture(30, 20)));
    // Written straight to disk, past the library, to get edit data that break off in the middle.
    ASSERT_TRUE(writeFile(projectFile(item), "{broken"));
    await(library.setAsideUnreadableProject(item));
    EXPECT_FALSE(QFile::exists(projectFile(item)));
    const QStringList aside = setAside(item);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(folderOf(item) + u'/' + aside.front()), QByteArray("{broken"));
    EXPECT_EQ(changes.count(), 1) << "only the delivery";

    // Nothing to set aside: the failure is logged, never answered.
    CapturedLog log;
    await(library.setAsideUnreadableProject(item));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("ERROR [capture] Could not set aside the project: ")))
        << log.lines().front().toStdString();
}

TEST_F(EditingTest, SaveEditedWritesOverTheSavedCopyInItsOwnFormat)
{
    const CaptureItem item = stored(capture(picture(60, 40)));
    const QString jpeg = saveFolderPath() + QStringLiteral("/Before.jpg");
    // The file has to exist for it to be written over; a missing saved copy leads to a new file
    // instead.
    ASSERT_TRUE(writeFile(jpeg, "old"));
    const auto result = await(library.saveEdited(savedAs(item, jpeg), picture(30, 20, Qt::red)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), savedAs(item, jpeg));
    EXPECT_TRUE(isJpegData(readFile(jpeg))) << "whatever the format setting says";
    EXPECT_EQ(decoded(jpeg)->image.size(), QSize(30, 20));
    // The list must hold this one name: no second copy and no visible leftover from writing.
    EXPECT_EQ(visibleFiles(saveFolderPath()), QStringList{QStringLiteral("Before.jpg")});
}

TEST_F(EditingTest, SaveEditedSavesANewFileWhenTheSavedCopyIsGone)
{
    // Only the item names this file; it was never created.
    const CaptureItem item = savedAs(stored(capture(picture(60, 40))), saveFolderPath() + QStringLiteral("/Gone.png"));
    const auto result = await(library.saveEdited(item, picture(30, 20)));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->record.savedFile);
    EXPECT_NE(*result->record.savedFile, *item.record.savedFile);
    EXPECT_EQ(QFileInfo(*result->record.savedFile).path(), saveFolderPath());
    EXPECT_TRUE(isPngData(readFile(*result->record.savedFile)));
    // The new path must reach the record in the history too, not just the returned item.
    EXPECT_EQ(recordOnDisk(item.historyURL)->savedFile, result->record.savedFile);
}

TEST_F(EditingTest, ReplaceImageStoresTheNewPictureAndDropsTheEditData)
{
    // Starts at scale 2 and is replaced at scale 1, so that a scale left unchanged would show.
    const CaptureItem item = stored(capture(picture(60, 40), 2));
    ASSERT_EQ(library.lastItem(), item);
    ASSERT_TRUE(library.saveProjectNow("{\"imageSize\":[60,40]}", item) == std::nullopt);
    // Taken after the set-up, whose own notices would otherwise blur the check for exactly one
    // more.
    const int before = changes.count();

    const auto replaced = await(library.replaceImage(item, picture(30, 20), 1));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->record.pixelWidth, 30);
    EXPECT_EQ(replaced->record.pixelHeight, 20);
    EXPECT_EQ(replaced->record.scale, 1);
    EXPECT_EQ(replaced->record.id, item.record.id);
    EXPECT_EQ(replaced->record.date, item.record.date);
    EXPECT_EQ(recordOnDisk(item.historyURL), replaced->record);
    // From here on this name hides the helper picture(), which can no longer be called in this
    // test.
    const auto picture = decoded(item.historyURL.toLocalFile());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.size(), QSize(30, 20));
    EXPECT_EQ(picture->scale, 1) << "72 dots per inch";
    // The old edit data belong to a picture of another size. They leave their place but are not
    // deleted: one set-aside file remains.
    EXPECT_FALSE(QFile::exists(projectFile(item)));
    EXPECT_EQ(setAside(item).size(), 1);
    EXPECT_EQ(library.lastItem(), replaced.value());
    EXPECT_EQ(changes.count(), before + 1);
}

// Copies handed out before the picture was replaced show the old one: they go with it.
TEST_F(EditingTest, ReplaceImageDropsTheTemporaryCopiesOfTheOldPicture)
{
    const CaptureItem item = stored(capture(picture(60, 40)));
    ASSERT_FALSE(item.record.savedFile) << "the shared copy is a temporary one";
    const auto shared = await(library.shareableFile(item));
    const auto edited = await(library.temporaryFile(picture(60, 40), item));
    ASSERT_TRUE(shared && edited);

    const auto replaced = await(library.replaceImage(item, picture(30, 20), 1));
    ASSERT_TRUE(replaced);
    // The check is on the folders around the copies, so an emptied folder left behind would fail
    // it as well.
    EXPECT_FALSE(exists(QFileInfo(shared->toLocalFile()).path()));
    EXPECT_FALSE(exists(QFileInfo(edited->toLocalFile()).path()));
    const auto again = await(library.shareableFile(replaced.value()));
    ASSERT_TRUE(again);
    const auto copy = decoded(again->toLocalFile());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->image.size(), QSize(30, 20)) << "the new picture, not the old copy";
}

// A flip or scaling hands over edit data made for the new picture: they take the old ones' place.
TEST_F(EditingTest, ReplaceImageWithEditDataForTheNewPictureKeepsThem)
{
    const CaptureItem item = stored(capture(picture(60, 40), 2));
    ASSERT_TRUE(library.saveProjectNow("{\"imageSize\":[60,40]}", item) == std::nullopt);
    const QByteArray edits("{\"imageSize\":[30,20]}");

    // The last argument is what differs from the tests above: with it the old edit data are
    // overwritten in place and nothing is set aside.
    ASSERT_TRUE(await(library.replaceImage(item, picture(30, 20), 1, edits)));

    EXPECT_EQ(readFile(projectFile(item)), edits);
    EXPECT_TRUE(setAside(item).isEmpty());
    EXPECT_EQ(await(library.loadProject(item)).value(), edits);
}

TEST_F(EditingTest, ReplaceImageOfAnotherCaptureLeavesTheLastItem)
{
    const CaptureItem older = stored(capture(picture(60, 40)));
    const CaptureItem last = stored(capture(picture(50, 40)));
    ASSERT_TRUE(await(library.replaceImage(older, picture(10, 10), 1)));
    EXPECT_EQ(library.lastItem(), last);
    EXPECT_TRUE(setAside(older).isEmpty()) << "no edit data, nothing set aside";
}

// A capture whose folder is not the one its date gives (a record whose date was read back
// clamped, a folder moved by hand) is changed where it is, never duplicated elsewhere.
TEST_F(EditingTest, ReplaceImageWritesIntoTheCapturesOwnFolder)
{
    CaptureItem item = stored(capture(picture(60, 40)));
    const QString elsewhere = root() + QStringLiteral("/1999-01/") + QFileInfo(folderOf(item)).fileName();
    // Only the month folder is made; the rename needs an existing parent but a target that does
    // not exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
    ASSERT_TRUE(QDir().rename(folderOf(item), elsewhere));
    item.historyURL = QUrl::fromLocalFile(elsewhere + QStringLiteral("/capture.png"));

    const auto replaced = await(library.replaceImage(item, picture(30, 20), 1));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->historyURL, item.historyURL);
    // A write to the folder given by the date would have created a second entry here.
    const QList<HistoryEntry> entries = store.listHistory();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().historyURL, item.historyURL);
    EXPECT_EQ(decoded(item.historyURL.toLocalFile())->image.size(), QSize(30, 20));
}

TEST_F(EditingTest, ReplaceImageRewritesOnlyTheUsersPictureFile)
{
    struct Case {
        QString name;
        bool link;
        // Receives the bytes found afterwards, or nothing if the file could not be read, and says
        // whether they are as expected.
        std::function<bool(const std::optional<QByteArray>&)> expected;
    };
    // Not a picture at all, so a file that was rewritten is easily told from one left alone.
    const QByteArray old = "the user's own bytes";
    const Case cases[] = {
        {QStringLiteral("Shot.png"), false, isPngData},
        {QStringLiteral("Shot.JPG"), false, isJpegData},
        {QStringLiteral("Shot.jpeg"), false, isJpegData},
        // Not a picture file this capture was saved as: left alone.
        {QStringLiteral("notes.txt"), false, [old](const auto& bytes) { return bytes == old; }},
        {QStringLiteral("Shot.tiff"), false, [old](const auto& bytes) { return bytes == old; }},
        {QStringLiteral("Shot"), false, [old](const auto& bytes) { return bytes == old; }},
        // Never through a link.
        {QStringLiteral("Link.png"), true, [old](const auto& bytes) { return bytes == old; }},
    };
    for (const auto& c : cases) {
        const CaptureItem item = stored(capture(picture(60, 40)));
        const QString path = saveFolderPath() + u'/' + c.name;
        // Lies outside the save folder, so a write through the link would show in a different
        // place.
        const QString target = home() + QStringLiteral("/target-") + c.name;
        if (c.link) {
            ASSERT_TRUE(writeFile(target, old));
            ASSERT_TRUE(QFile::link(target, path));
        } else {
            ASSERT_TRUE(writeFile(path, old));
        }
        const auto replaced = await(library.replaceImage(savedAs(item, path), picture(30, 20), 1));
        ASSERT_TRUE(replaced) << c.name.toStdString();
        // For a link the target is read, as its bytes are the ones that must survive.
        EXPECT_TRUE(c.expected(readFile(c.link ? target : path))) << c.name.toStdString();
        EXPECT_EQ(decoded(item.historyURL.toLocalFile())->image.size(), QSize(30, 20)) << "the history has it either way";
        // The path is cleared before the next case; for a link this removes the link and not its
        // target.
        QFile::remove(path);
    }
}

TEST_F(EditingTest, ImportImageMakesANewCapture)
{
    const int before = changes.count();
    const auto imported = await(library.importImage(picture(40, 30), 2, std::nullopt));
    ASSERT_TRUE(imported);
    const CaptureRecord& record = imported->record;
    EXPECT_EQ(record.mode, QStringLiteral("import"));
    EXPECT_EQ(record.pixelWidth, 40);
    EXPECT_EQ(record.pixelHeight, 30);
    EXPECT_EQ(record.scale, 2);
    EXPECT_FALSE(record.sourceName);
    // One check for all the optional fields: a single one that is set makes it fail.
    EXPECT_FALSE(record.appName || record.windowTitle || record.savedFile || record.fileName || record.duration);
    // The date is the time of the import, compared in UTC with a minute's tolerance either way.
    EXPECT_LE(qAbs(record.date.secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_EQ(recordOnDisk(imported->historyURL), record);
    EXPECT_EQ(decoded(imported->historyURL.toLocalFile())->scale, 2);
    EXPECT_EQ(library.lastItem(), imported.value());
    EXPECT_EQ(changes.count(), before + 1);

    const auto named = await(library.importImage(picture(4, 3), 1, QStringLiteral("Diagram")));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->record.sourceName, QStringLiteral("Diagram"));
    EXPECT_EQ(store.listHistory().size(), 2);
}

TEST_F(EditingTest, ExportOfAnEditedPictureTakesTheFormatOfTheExtension)
{
    const QString heic = home() + QStringLiteral("/Edited.HEIC");
    // These calls answer with an optional error, so false means the file was written.
    ASSERT_FALSE(await(library.exportTo(picture(32, 32), 1, QUrl::fromLocalFile(heic))));
    // A HEIC file starts with a four-byte box size, then "ftyp" and the brand, which makes eight
    // bytes from offset 4. The upper-case extension must be understood too.
    EXPECT_EQ(readFile(heic)->mid(4, 8), QByteArray("ftypheic"));
    const QString tiff = home() + QStringLiteral("/Edited.tiff");
    ASSERT_FALSE(await(library.exportTo(picture(32, 32), 1, QUrl::fromLocalFile(tiff))));
    // An extension without an encoder of its own gets PNG data; the name stays as the user gave
    // it.
    EXPECT_TRUE(isPngData(readFile(tiff)));
    EXPECT_TRUE(await(library.exportTo(QImage(), 1, QUrl::fromLocalFile(tiff)))) << "nothing to encode";
}

TEST_F(EditingTest, CopyAndBytes)
{
    ASSERT_FALSE(await(library.copy(picture(20, 10), 2)));
    ASSERT_EQ(pasteboard.images.size(), 1u);
    const auto copied = ImageDecoder::decode(pasteboard.images.front());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->image.size(), QSize(20, 10));
    EXPECT_EQ(copied->scale, 2);
    EXPECT_EQ(await(library.copy(QImage(), 1)), CaptureError::encodingFailed());
    // The failed copy added nothing: the one picture is still that of the first call.
    EXPECT_EQ(pasteboard.images.size(), 1u);

    const auto png = await(library.pngData(picture(5, 5), 1));
    ASSERT_TRUE(png);
    EXPECT_TRUE(isPngData(png.value()));

    const QUrl file = QUrl::fromLocalFile(home() + QStringLiteral("/Project.shot"));
    ASSERT_FALSE(await(library.writeFile("{\"version\":2}", file)));
    EXPECT_EQ(await(library.readFile(file)).value(), QByteArray("{\"version\":2}"));
    // A missing file is an error here, not an empty result.
    EXPECT_FALSE(await(library.readFile(QUrl::fromLocalFile(home() + QStringLiteral("/missing.shot")))));
    const auto loaded = await(library.loadImage(stored(capture(picture(7, 6)))));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(7, 6));
}
