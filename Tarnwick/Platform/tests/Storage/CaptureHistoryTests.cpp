/*
 * Tests the on-disk capture history of LiveCaptureStore against a real directory tree: saving,
 * listing, updating, replacing, trashing and removal by age. Expected paths are built from
 * XDG_DATA_HOME, HOME and the store's own root, and results are checked both through the listing
 * and by reading the files directly. Failures are provoked by handing a second store on the same
 * root a file layer that makes a chosen call fail, while the fixture's plain store looks at what
 * is left. Several tests check that the history root does not exist at the end, so they rely on
 * starting with no history on disk.
 */
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"
#include "tests/support/CapturedLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// GoogleTest builds a new fixture for each test, so the store is new each time, but the files
// belong to the environment's data folder and not to this object. The helpers work out their paths
// on each call instead of keeping them.
class CaptureHistoryTest : public ::testing::Test {
protected:
    QString dataHome() const { return qEnvironmentVariable("XDG_DATA_HOME"); }
    QString root() const { return store.root(); }
    QString trashFiles() const { return dataHome() + QStringLiteral("/Trash/files"); }

    // A capture folder written by hand, as an older version or another program may leave it.
    QString writeEntry(const QString& month, const QString& name, const QJsonObject& meta) const
    {
        // The month and name are taken as given, so a test can put a record in a month that does
        // not match its date, or under a name that is no UUID. Only meta.json is written; a test
        // that needs a picture adds it itself.
        const QString folder = root() + u'/' + month + u'/' + name;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(writeFile(folder + QStringLiteral("/meta.json"), QJsonDocument(meta).toJson()));
        return folder;
    }

    // Comparing sets keeps the tests independent of the order in which the listing returns its
    // entries. A capture listed twice would not show here; tests that care compare the whole list
    // or count entries.
    QSet<QUuid> listedIDs() const
    {
        QSet<QUuid> ids;
        for (const HistoryEntry& entry : store.listHistory())
            ids.insert(entry.record.id);
        return ids;
    }

    LiveCaptureStore store {LiveCaptureStore::historyRoot()};
};

// The tests only compare these bytes and never decode them, so anything distinct would do. Text
// put straight after a hex escape must not begin with a hex digit, or it would become part of the
// escape.
const QByteArray pngBytes = QByteArrayLiteral("\x89PNG\r\n\x1a\nnot really a picture");

// A save writes the picture, then the record: the second write of a file fails.
ScriptedLayer::Failure recordWriteFails(std::error_code error)
{
    // The counter lives in the closure, which is why the lambda is mutable and why each call of
    // this function starts again at zero. Because && stops early, calls other than the two writes
    // do not advance it. The first write passes, the second gets the error, and later ones pass
    // again, so a clean-up after the failure is not disturbed.
    return [error, writes = 0](const QString& call, const QString&) mutable {
        const bool isWrite = call == u"writeAtomically" || call == u"writeNew";
        return isWrite && ++writes == 2 ? error : std::error_code();
    };
}

} // namespace

TEST_F(CaptureHistoryTest, SavesIntoTheUtcMonthFolderNamedByTheUpperCaseID)
{
    // The month comes from the date in UTC, not from the date as given. 22:00 on 31 March at five
    // hours behind UTC is 03:00 on 1 April, hence 2025-04; 00:30 on 1 January at +01:00 is 23:30
    // on 31 December, hence 2025-12.
    const struct {
        QDateTime date;
        const char* month;
    } cases[] = {
        {utc("2025-03-31T23:30:00Z"), "2025-03"},
        {QDateTime(QDate(2025, 3, 31), QTime(22, 0), QTimeZone(-5 * 3600)), "2025-04"},
        {utc("2026-01-01T00:30:00+01:00"), "2025-12"},
    };
    for (const auto& c : cases) {
        CaptureRecord record = makeRecord();
        record.date = c.date;
        const QUrl url = store.saveToHistory(pngBytes, record);

        const QString id = record.id.toString(QUuid::WithoutBraces).toUpper();
        const QString folder = root() + u'/' + QLatin1String(c.month) + u'/' + id;
        EXPECT_EQ(path(url), folder + QStringLiteral("/capture.png")) << c.month;
        EXPECT_EQ(readFile(path(url)), pngBytes) << c.month;
        // The exact listing also proves that no temporary file is left beside the two that belong
        // there.
        EXPECT_EQ(treeOf(folder), QStringList({"capture.png", "meta.json"})) << c.month;
    }
}

TEST_F(CaptureHistoryTest, MetaJsonIsIndentedWithSortedKeysAndMilliseconds)
{
    // Dates are written in UTC with exactly three decimals, whatever the input had: 11:26:53.5 at
    // +02:00 becomes 09:26:53.500Z, and a whole second gets .000.
    const struct {
        const char* date;
        const char* written;
    } cases[] = {
        {"2025-03-14T09:26:53.589Z", "2025-03-14T09:26:53.589Z"},
        {"2025-03-14T09:26:53Z", "2025-03-14T09:26:53.000Z"},
        {"2025-03-14T11:26:53.5+02:00", "2025-03-14T09:26:53.500Z"},
    };
    for (const auto& c : cases) {
        CaptureRecord record = makeRecord(c.date);
        record.appName = QStringLiteral("Files");
        // The slash and quotes check that the title is escaped in such a way that it decodes to
        // the same text.
        record.windowTitle = QStringLiteral("a/b \"quoted\"");
        record.duration = 12.5;
        const QUrl url = store.saveToHistory(pngBytes, record);
        const QByteArray text = *readFile(store.historyFolder(record) + QStringLiteral("/meta.json"));

        EXPECT_TRUE(text.startsWith("{\n")) << text.constData();
        EXPECT_TRUE(text.contains(QByteArray("\"date\": \"") + c.written + '"')) << text.constData();
        QStringList keysInText;
        // In multiline mode the caret matches at each line start, and at least one space must
        // follow. So only indented lines that begin with a key are caught, and the quoted word
        // inside the window title is not taken for one.
        const QRegularExpression keyLine(QStringLiteral("^ +\"(\\w+)\": "), QRegularExpression::MultilineOption);
        for (auto match = keyLine.globalMatch(QString::fromUtf8(text)); match.hasNext();)
            keysInText.append(match.next().captured(1));
        QStringList sorted = keysInText;
        sorted.sort();
        EXPECT_EQ(keysInText, sorted) << text.constData();
        // Two empty lists would also compare as sorted, so the count proves that the pattern found
        // the keys. It has to change whenever a record with these fields writes more or fewer
        // keys.
        EXPECT_EQ(keysInText.size(), 9) << text.constData();
        EXPECT_EQ(LiveCaptureStore::decodedRecord(text), record) << text.constData();
    }
}

TEST_F(CaptureHistoryTest, ListingPointsAtEachCaptureFile)
{
    // The default date of makeRecord must lie before the movie's 2 April 2025, since the checks
    // below take the image as the first entry after sorting.
    const CaptureRecord image = makeRecord();
    const QUrl imageURL = store.saveToHistory(pngBytes, image);

    // Written by hand: a recording whose date has no fractional seconds.
    CaptureRecord movie = makeRecord("2025-04-02T10:00:00.000Z", QStringLiteral("capture.mp4"));
    // Only the text of the date is changed. It names the same instant as the movie's own date, so
    // the listed record must still equal the movie.
    QJsonObject meta = movie.toJson();
    meta.insert(QLatin1StringView("date"), QStringLiteral("2025-04-02T10:00:00Z"));
    const QString movieFolder
        = writeEntry(QStringLiteral("2025-04"), movie.id.toString(QUuid::WithoutBraces).toUpper(), meta);

    QList<HistoryEntry> listed = store.listHistory();
    // The sort gives the two entries fixed places, so the test does not depend on the listing's
    // own order.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.record.date < b.record.date; });
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], (HistoryEntry {image, imageURL}));
    // No capture.mp4 was ever written, so this also shows that the listing forms the address from
    // the folder and the record's file name without asking for the picture to exist.
    EXPECT_EQ(listed[1], (HistoryEntry {movie, QUrl::fromLocalFile(movieFolder + QStringLiteral("/capture.mp4"))}));
}

TEST_F(CaptureHistoryTest, ListingOfAMissingRootIsEmpty)
{
    // Neither the listing nor the removal may create the root as a side effect, which the last
    // check confirms.
    EXPECT_TRUE(store.listHistory().isEmpty());
    EXPECT_EQ(store.removeHistory(utc("2100-01-01T00:00:00Z")), 0);
    EXPECT_FALSE(exists(root()));
}

// Broken and hostile folders: the listing skips them, removal by age never touches them,
// and nothing outside the history is ever listed, followed or removed.
TEST_F(CaptureHistoryTest, BrokenAndHostileEntriesAreSkippedAndNeverRemoved)
{
    // This folder lies in the data folder but is no part of the history. It holds a valid and long
    // expired record, both directly and under a month-like folder, so that a followed link would
    // show up as an extra listed ID or a missing file.
    const QString outside = dataHome() + QStringLiteral("/outside");
    const CaptureRecord outsideRecord = makeRecord("2020-01-05T00:00:00.000Z");
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    writeFile(outside + QStringLiteral("/meta.json"), QJsonDocument(outsideRecord.toJson()).toJson());
    writeFile(outside + QStringLiteral("/month/") + outsideRecord.id.toString(QUuid::WithoutBraces).toUpper()
                  + QStringLiteral("/meta.json"),
              QJsonDocument(outsideRecord.toJson()).toJson());
    // This is the file that the first hostile name below leads to: from a capture folder two
    // levels under the root, "../../x" is exactly root/x.
    writeFile(root() + QStringLiteral("/x"), "beside the month folders");
    const QStringList outsideBefore = treeOf(outside);

    const QString month = QStringLiteral("2020-01");
    const CaptureRecord good = makeRecord("2020-01-10T00:00:00.000Z");
    const QString goodFolder = writeEntry(month, good.id.toString(QUuid::WithoutBraces).toUpper(), good.toJson());
    // The one valid capture also holds a subfolder and a link out of the history. Removing it has
    // to take the nested file and the link itself, but nothing behind the link.
    writeFile(goodFolder + QStringLiteral("/sub/inner.txt"), "inner");
    ASSERT_TRUE(QFile::link(outside, goodFolder + QStringLiteral("/link-out")));

    // Collects the real folders that must still be there after the removal. The links are checked
    // separately, since isDir would also be true for a link to a folder.
    QStringList skipped;
    const auto addSkipped = [&](const char* name, const QJsonObject& meta) {
        skipped.append(writeEntry(month, QString::fromLatin1(name), meta));
    };
    QDir().mkpath(root() + u'/' + month + QStringLiteral("/no-meta"));
    skipped.append(root() + u'/' + month + QStringLiteral("/no-meta"));
    writeFile(root() + u'/' + month + QStringLiteral("/not-a-record/meta.json"), "[1, 2, 3]");
    skipped.append(root() + u'/' + month + QStringLiteral("/not-a-record"));
    writeFile(root() + u'/' + month + QStringLiteral("/garbage/meta.json"), "{\"id\": ");
    skipped.append(root() + u'/' + month + QStringLiteral("/garbage"));
    QJsonObject badDate = makeRecord().toJson();
    badDate.insert(QLatin1StringView("date"), QStringLiteral("14.03.2020 09:26"));
    addSkipped("bad-date", badDate);
    QJsonObject noMode = makeRecord("2020-01-01T00:00:00Z").toJson();
    noMode.remove(QLatin1StringView("mode"));
    addSkipped("no-mode", noMode);
    // Each name goes into an otherwise valid record, so the file name alone is the reason for
    // passing over the entry. The set covers climbing out, an absolute path, no name at all, the
    // folder itself, its parent and a path with a separator.
    const char* hostileNames[] = {"../../x", "/etc/passwd", "", ".", "..", "a/b", "../keep.txt"};
    int n = 0;
    for (const char* name : hostileNames) {
        QJsonObject meta = makeRecord("2020-01-01T00:00:00Z").toJson();
        meta.insert(QLatin1StringView("fileName"), QString::fromLatin1(name));
        addSkipped(QByteArray("hostile-" + QByteArray::number(n++)).constData(), meta);
    }
    QJsonObject withNul = makeRecord("2020-01-01T00:00:00Z").toJson();
    // QString keeps the NUL as an ordinary character, but a C path ends at it, so the name checked
    // and the name opened could differ: the system would see just "capture".
    withNul.insert(QLatin1StringView("fileName"), QStringLiteral("capture") + QChar(0) + QStringLiteral(".png"));
    addSkipped("hostile-nul", withNul);
    // A "meta.json" that is a pipe nobody writes to must not hold up the listing.
    QDir().mkpath(root() + u'/' + month + QStringLiteral("/fifo-meta"));
    // Opening a pipe for reading normally blocks until someone opens it for writing. If the
    // listing did that, this test would hang instead of failing.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(root() + u'/' + month + QStringLiteral("/fifo-meta/meta.json")).constData(), 0600),
        0);
    skipped.append(root() + u'/' + month + QStringLiteral("/fifo-meta"));
    // A capture folder and a "meta.json" that are links to a valid record outside.
    ASSERT_TRUE(QFile::link(outside, root() + u'/' + month + QStringLiteral("/linked-folder")));
    QDir().mkpath(root() + u'/' + month + QStringLiteral("/linked-meta"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/meta.json"),
                            root() + u'/' + month + QStringLiteral("/linked-meta/meta.json")));
    // A month folder that is a link, and stray files at both levels.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/month"), root() + QStringLiteral("/2020-02")));
    writeFile(root() + QStringLiteral("/stray.txt"), "stray");
    writeFile(root() + u'/' + month + QStringLiteral("/stray.txt"), "stray");

    EXPECT_EQ(listedIDs(), QSet<QUuid>({good.id}));
    // The limit lies after the date of every readable record here, so age spares nothing. Exactly
    // one removal means that only the good capture counted as a capture.
    EXPECT_EQ(store.removeHistory(utc("2100-01-01T00:00:00Z")), 1);

    EXPECT_FALSE(exists(goodFolder));
    for (const QString& folder : skipped)
        EXPECT_TRUE(QFileInfo(folder).isDir()) << text(folder);
    EXPECT_EQ(treeOf(outside), outsideBefore);
    EXPECT_EQ(readFile(root() + QStringLiteral("/x")), QByteArray("beside the month folders"));
    // Both links must remain links: removal may neither follow them nor delete them as if they
    // were captures or empty months.
    EXPECT_TRUE(QFileInfo(root() + u'/' + month + QStringLiteral("/linked-folder")).isSymLink());
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/2020-02")).isSymLink());
    EXPECT_TRUE(exists(root() + QStringLiteral("/stray.txt")));
}

TEST_F(CaptureHistoryTest, RemovalByAgeKeepsTheBoundaryAndDropsEmptyMonths)
{
    const CaptureRecord march = makeRecord("2025-03-14T09:26:53.589Z");
    const CaptureRecord april = makeRecord("2025-04-02T08:00:00.000Z");
    store.saveToHistory(pngBytes, march);
    store.saveToHistory(pngBytes, april);
    // One month folder is truly empty and the other holds only a hidden file. Just the first may
    // go, so the check for emptiness has to see hidden files too.
    QDir().mkpath(root() + QStringLiteral("/2019-07"));
    writeFile(root() + QStringLiteral("/2019-08/.hidden"), "");

    // A capture dated exactly at the limit stays; only strictly older ones are expired. One
    // millisecond more, below, is enough to remove it.
    EXPECT_EQ(store.removeHistory(march.date), 0);
    EXPECT_EQ(listedIDs(), QSet<QUuid>({march.id, april.id}));

    EXPECT_EQ(store.removeHistory(march.date.addMSecs(1)), 1);
    EXPECT_EQ(listedIDs(), QSet<QUuid>({april.id}));
    // The pattern keeps paths without a slash, which are the entries directly under the root.
    // 2025-03 is gone because its last capture was removed, and 2019-07 because it was empty from
    // the start.
    EXPECT_EQ(treeOf(root()).filter(QRegularExpression(QStringLiteral("^[^/]+$"))),
              QStringList({"2019-08", "2025-04"}));
}

// A capture folder that removal would have to stop in half-way is left whole, and listed.
TEST_F(CaptureHistoryTest, RemovalByAgeTakesACaptureWhollyOrNotAtAll)
{
    // Both captures are expired, so a difference in what happens to them comes from the nesting
    // alone. Leaving the deep one must not keep the plain one from being removed.
    const CaptureRecord deep = makeRecord("2020-01-10T00:00:00.000Z");
    const CaptureRecord plain = makeRecord("2020-01-11T00:00:00.000Z");
    const QUrl deepURL = store.saveToHistory(pngBytes, deep);
    store.saveToHistory(pngBytes, plain);
    QString nested = store.historyFolder(deep);
    // Each level gets a file of its own, so a removal that worked its way down and then gave up
    // would leave a visible gap in the contents compared below.
    for (int level = 0; level < 40; ++level) {
        nested += QStringLiteral("/d");
        writeFile(nested + QStringLiteral("/f"), "level");
    }
    ASSERT_TRUE(writeFile(nested + QStringLiteral("/inner.txt"), "inner"));
    const auto before = contentsOf(store.historyFolder(deep));

    // The log has to be captured before the removal runs, or its message would be missed.
    CapturedLog log;
    EXPECT_EQ(store.removeHistory(utc("2100-01-01T00:00:00Z")), 1);
    EXPECT_EQ(contentsOf(store.historyFolder(deep)), before);
    EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{deep, deepURL}}));
    EXPECT_FALSE(exists(store.historyFolder(plain)));
    // Said once a run, with the capture's place inside the history.
    const QString where = QDir(root()).relativeFilePath(store.historyFolder(deep));
    // The whole line is compared, so the count, the relative path and the reason are all fixed
    // here. A change of the wording in the store needs the same change in this test.
    EXPECT_EQ(log.lines().filter(QStringLiteral("clean-up")),
              QStringList{QStringLiteral("WARN [capture] History clean-up left 1 expired captures in place: ") + where
                          + QStringLiteral(" (nested too deep)")});
}

TEST_F(CaptureHistoryTest, UpdateRecordRewritesOnlyMetaJson)
{
    CaptureRecord record = makeRecord();
    const QUrl url = store.saveToHistory(pngBytes, record);
    // The date is left alone, and the update is given the address of the capture, so the entry
    // must come back in the same place with the new record.
    record.savedFile = QStringLiteral("/home/someone/Pictures/Screenshots/Shot.png");
    store.updateRecord(record, url);

    EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{record, url}}));
    EXPECT_EQ(readFile(path(url)), pngBytes);

    // The update must fail with the system's "no such file" error and must not make the missing
    // folder in order to succeed.
    const QUrl elsewhere = QUrl::fromLocalFile(root() + QStringLiteral("/2025-03/missing/capture.png"));
    EXPECT_EQ(errorOf([&] { store.updateRecord(record, elsewhere); }),
              CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_FALSE(exists(root() + QStringLiteral("/2025-03/missing")));
}

TEST_F(CaptureHistoryTest, FailedFirstSaveLeavesNoFolderBehind)
{
    auto layer = std::make_shared<ScriptedLayer>();
    // The picture has already been written when the record fails, so there is something to clean
    // up.
    layer->failure = recordWriteFails(posix(EIO));
    const LiveCaptureStore failing(root(), layer);

    const auto error = errorOf([&] { failing.saveToHistory(pngBytes, makeRecord()); });
    EXPECT_EQ(error, CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(EIO))));
    // The root did not exist before this save. Undoing it therefore means removing the folders
    // made on the way as well, up to the root itself.
    EXPECT_FALSE(exists(root()));
}

// A process that dies in the middle of a save must leave no capture folder that lacks its
// picture or its record: until the last step the files sit in a hidden folder that the
// listing passes over.
TEST_F(CaptureHistoryTest, NewCaptureAppearsOnlyWhenComplete)
{
    const CaptureRecord record = makeRecord();
    const QString folder = store.historyFolder(record);
    auto layer = std::make_shared<ScriptedLayer>();
    int renames = 0;
    // This hook runs inside the save, just before the call it is asked about, and an empty error
    // code lets that call go ahead. That makes it a view of the disk at the last moment before the
    // capture appears.
    layer->failure = [&](const QString& call, const QString& target) {
        if (call != u"renameNoReplace")
            return std::error_code();
        ++renames;
        EXPECT_EQ(target, folder);
        EXPECT_FALSE(exists(folder));
        // The plain store reads the same root as another process would, and must find nothing yet.
        EXPECT_TRUE(store.listHistory().isEmpty());
        const QStringList month = treeOf(QFileInfo(folder).path());
        // The three entries are the hidden folder and the two files in it. Paths are relative to
        // the month, so the files start with the folder's dot as well.
        EXPECT_EQ(month.size(), 3) << text(month);
        for (const QString& entry : month)
            EXPECT_TRUE(entry.startsWith(u'.')) << text(entry);
        return std::error_code();
    };
    const QUrl url = LiveCaptureStore(root(), layer).saveToHistory(pngBytes, record);

    // Without this count the checks in the hook would pass unnoticed if the save never made that
    // call.
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(treeOf(QFileInfo(folder).path()),
              QStringList({QFileInfo(folder).fileName(), QFileInfo(folder).fileName() + QStringLiteral("/capture.png"),
                           QFileInfo(folder).fileName() + QStringLiteral("/meta.json")}));
    EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{record, url}}));
}

// What a dead process left half-written is never listed, and goes once it is clearly abandoned.
TEST_F(CaptureHistoryTest, AbandonedSavesAreHiddenAndClearedWhenOld)
{
    const CaptureRecord kept = makeRecord("2020-01-10T00:00:00.000Z");
    store.saveToHistory(pngBytes, kept);
    const QString month = QFileInfo(store.historyFolder(kept)).path();
    const QString abandoned = month + QStringLiteral("/.4C1D2A60-0F65-4C8A-9D0B-3B1F0A9C7E21.partial");
    const QString young = month + QStringLiteral("/.9B3E7C11-6A2D-4F0E-8C55-0D7A1E2B4F90.partial");
    const QString otherHidden = month + QStringLiteral("/.thumbnails");
    // All three folders hold a picture and a readable record. Their hidden names are then the only
    // reason why the listing passes over them.
    for (const QString& folder : {abandoned, young, otherHidden}) {
        writeFile(folder + QStringLiteral("/capture.png"), pngBytes);
        writeFile(folder + QStringLiteral("/meta.json"), LiveCaptureStore::encodedRecord(makeRecord("2020-01-11T00:00:00.000Z")));
    }
    const QString outside = dataHome() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    const QString linked = month + QStringLiteral("/.0D6F1B2C-3A4E-4B5C-8D9E-0F1A2B3C4D5E.partial");
    ASSERT_TRUE(QFile::link(outside, linked));
    // The folder times are set after the files are written, because adding a file to a folder
    // renews the folder's modification time. Two hours must be beyond the age at which the store
    // calls a save abandoned.
    const timespec twoHoursAgo {::time(nullptr) - 7200, 0};
    const timespec times[2] = {twoHoursAgo, twoHoursAgo};
    // The other hidden folder is made just as old as the abandoned one, to show that age alone is
    // not enough: the name must be that of a partial save too.
    for (const QString& folder : {abandoned, otherHidden})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);

    EXPECT_EQ(listedIDs(), QSet<QUuid>({kept.id}));
    // The limit lies before every record here, so nothing expires. The result is 0 although the
    // abandoned folder goes, which means that clearing it is not counted as a removed capture.
    EXPECT_EQ(store.removeHistory(utc("2000-01-01T00:00:00Z")), 0);

    EXPECT_FALSE(exists(abandoned));
    EXPECT_TRUE(exists(young + QStringLiteral("/meta.json")));
    EXPECT_TRUE(exists(otherHidden + QStringLiteral("/meta.json")));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(listedIDs(), QSet<QUuid>({kept.id}));
}

// A second save of the same capture that fails must not take the first one with it.
TEST_F(CaptureHistoryTest, FailedResaveRemovesOnlyWhatItWrote)
{
    const CaptureRecord record = makeRecord();
    const QUrl url = store.saveToHistory(pngBytes, record);
    const QString folder = store.historyFolder(record);
    // The save itself does not write this file. It stands for whatever else lies in a capture's
    // folder and must survive both a failed and a successful save.
    writeFile(folder + QStringLiteral("/document.json"), "{\"marks\": []}");
    const auto metaBefore = readFile(folder + QStringLiteral("/meta.json"));

    auto layer = std::make_shared<ScriptedLayer>();
    // A full disk is reported as an error of its own, unlike EIO, which becomes a general write
    // failure with the system's text.
    layer->failure = recordWriteFails(posix(ENOSPC));
    const LiveCaptureStore failing(root(), layer);
    EXPECT_EQ(errorOf([&] { failing.saveToHistory("second picture", record); }), CaptureError::diskFull());

    EXPECT_EQ(treeOf(folder), QStringList({"capture.png", "document.json", "meta.json"}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/meta.json")), metaBefore);
    // The new picture was written before the record failed, so finding the old bytes here shows
    // that it had not yet taken the place of the old one.
    EXPECT_EQ(readFile(path(url)), pngBytes);
    EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{record, url}}));
}

// Each write and move of a second save of a capture fails in turn, on file systems with and
// without an atomic swap: every failure leaves the capture as it was, and the save that gets
// through replaces picture and record together.
TEST_F(CaptureHistoryTest, FailedResaveLeavesTheCaptureAsItWas)
{
    for (const bool canSwap : {true, false}) {
        const CaptureRecord first = makeRecord();
        const QUrl url = store.saveToHistory(pngBytes, first);
        writeFile(store.historyFolder(first) + QStringLiteral("/document.json"), "{\"marks\": []}");
        CaptureRecord second = first;
        second.pixelWidth = 640;
        second.savedFile = QStringLiteral("/home/someone/Pictures/Shot.png");
        const auto before = contentsOf(root());
        // With canSwap false every exchange is refused with EINVAL, as on a file system that lacks
        // it. That refusal alone must not fail the save; the store has to get there another way.
        const ScriptedLayer::Failure noSwap = [canSwap](const QString& call, const QString&) {
            return !canSwap && call == u"exchange" ? posix(EINVAL) : std::error_code();
        };

        // Each round moves the failure one call further. The loop ends at the first round without
        // an error, when the save has got through before reaching the failing call, so the final
        // value tells how many failures were tried: ending at 5 means four failed saves.
        int failing = 1;
        for (; failing < 20; ++failing) {
            const LiveCaptureStore failingStore(root(), layerFailingCall(failing, noSwap));
            const auto error = errorOf([&] { failingStore.saveToHistory("second picture", second); });
            if (!error)
                break;
            EXPECT_EQ(error, CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(EIO))))
                << canSwap << " " << failing;
            // The whole root is compared and not just the capture's folder, so leftovers of a
            // failed save beside it are noticed as well.
            EXPECT_EQ(contentsOf(root()), before) << canSwap << " " << failing;
            // Counting instead of comparing lists is needed because the second pass of the outer
            // loop still finds the capture of the first pass in the history.
            EXPECT_EQ(store.listHistory().count(HistoryEntry {first, url}), 1) << canSwap << " " << failing;
        }
        // The lower bound proves that several different steps did fail. The upper bound proves
        // that a save got through, since the loop would otherwise run out at 20.
        EXPECT_GE(failing, 5) << canSwap;
        EXPECT_LT(failing, 20) << canSwap;
        EXPECT_EQ(readFile(path(url)), QByteArray("second picture")) << canSwap;
        EXPECT_EQ(store.listHistory().count(HistoryEntry {second, url}), 1) << canSwap;
        EXPECT_EQ(treeOf(store.historyFolder(first)), QStringList({"capture.png", "document.json", "meta.json"}))
            << canSwap;
    }
}

// What would not read back is never written: the capture keeps its record and stays listed.
TEST_F(CaptureHistoryTest, UpdateRecordRefusesWhatTheListingCouldNotReadBack)
{
    const CaptureRecord record = makeRecord();
    const QUrl url = store.saveToHistory(pngBytes, record);
    const auto before = contentsOf(root());

    // Each case starts from a copy of the saved record with one field spoilt, so that field alone
    // is the reason for the refusal.
    const auto changed = [&](const std::function<void(CaptureRecord&)>& change) {
        CaptureRecord copy = record;
        change(copy);
        return copy;
    };
    // The two dates lie one millisecond outside the range that can be written: the first falls
    // just before year 1, the second is the first instant of year 10000. The scale fails because
    // JSON has no number for NaN.
    const struct {
        const char* name;
        CaptureRecord record;
    } cases[] = {
        {"no date", changed([](CaptureRecord& r) { r.date = QDateTime(); })},
        {"before year 1", changed([](CaptureRecord& r) { r.date = utc("0001-01-01T00:00:00.000Z").addMSecs(-1); })},
        {"after year 9999", changed([](CaptureRecord& r) { r.date = utc("9999-12-31T23:59:59.999Z").addMSecs(1); })},
        {"scale not a number", changed([](CaptureRecord& r) { r.scale = std::nan(""); })},
        {"file name leading out", changed([](CaptureRecord& r) { r.fileName = QStringLiteral("../x.png"); })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { store.updateRecord(c.record, url); }),
                  CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(EINVAL))))
            << c.name;
        // A new save has to apply the same check as an update, and before it changes anything.
        // Both calls are therefore followed by one comparison of the whole history.
        EXPECT_EQ(errorOf([&] { store.saveToHistory("other picture", c.record); }),
                  CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(EINVAL))))
            << c.name;
        EXPECT_EQ(contentsOf(root()), before) << c.name;
    }
    EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{record, url}}));
}

// Records whose offset puts the date before year 1 or after year 9999 in UTC: listed, they
// are rewritten, and are listed again with what was written.
TEST_F(CaptureHistoryTest, DatesBeyondTheWritableYearsSurviveARewrite)
{
    // In UTC the first is 10:00 on the day before 1 January of year 1, and the second is 01:00 on
    // 1 January of year 10000. With their offsets both stay within four-digit years, and the
    // second also has an offset without a colon.
    const char* dates[] = {"0001-01-01T00:00:00+14:00", "9999-12-31T20:00:00-0500"};
    for (const char* date : dates) {
        const CaptureRecord record = makeRecord();
        QJsonObject meta = record.toJson();
        meta.insert(QLatin1StringView("date"), QString::fromLatin1(date));
        // The folder's month does not match the date. The entry is found where it lies, and the
        // update uses the listed address, so no month has to be worked out from such a date.
        const QString folder
            = writeEntry(QStringLiteral("2025-03"), record.id.toString(QUuid::WithoutBraces).toUpper(), meta);
        writeFile(folder + QStringLiteral("/capture.png"), pngBytes);
        // The lookup goes by ID because the history still holds the entry of the previous date in
        // the second round.
        const auto find = [&]() -> std::optional<HistoryEntry> {
            for (const HistoryEntry& entry : store.listHistory()) {
                if (entry.record.id == record.id)
                    return entry;
            }
            return std::nullopt;
        };

        const auto listed = find();
        ASSERT_TRUE(listed) << date;
        CaptureRecord renamed = listed->record;
        renamed.windowTitle = QStringLiteral("renamed");
        store.updateRecord(renamed, listed->historyURL);

        EXPECT_EQ(find(), (HistoryEntry {renamed, listed->historyURL})) << date;
        const auto written = QJsonDocument::fromJson(*readFile(folder + QStringLiteral("/meta.json"))).object();
        // The texts are compared as parsed dates, so the rewrite may choose another way of writing
        // the date as long as it names the same instant.
        EXPECT_EQ(captureDateFromText(written.value(QLatin1StringView("date")).toString()), listed->record.date)
            << date;
    }
}

TEST_F(CaptureHistoryTest, SaveNeverWritesThroughALinkedCaptureFolder)
{
    const CaptureRecord record = makeRecord();
    const QString outside = dataHome() + QStringLiteral("/outside");
    // The target must exist so that the link leads to a real folder. With a dangling link a write
    // through it would fail anyway and the test would prove nothing.
    QDir().mkpath(outside);
    const QString folder = store.historyFolder(record);
    QDir().mkpath(QFileInfo(folder).path());
    ASSERT_TRUE(QFile::link(outside, folder));

    const auto error = errorOf([&] { store.saveToHistory(pngBytes, record); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CaptureError::Kind::writeFailed);
    EXPECT_TRUE(treeOf(outside).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isSymLink());
}

// Another program swaps a month folder for a link to a copy of it elsewhere between the
// listing and the removal.
TEST_F(CaptureHistoryTest, RemovalByAgeNeverFollowsAMonthFolderSwappedForALink)
{
    // A file layer that runs a hook right before the first tree removal and otherwise behaves like
    // the real one. This places the change exactly between choosing a capture and deleting it.
    class SwappingLayer : public FileLayer {
    public:
        // Mutable because removeTree is const but has to clear the hook.
        mutable std::function<void()> beforeRemoval;
        std::error_code removeTree(const QString& folder) const override
        {
            // The hook is emptied before it runs, so further removals in the same pass do not
            // repeat the swap.
            if (beforeRemoval)
                std::exchange(beforeRemoval, nullptr)();
            return FileLayer::removeTree(folder);
        }
    };
    const CaptureRecord record = makeRecord("2020-01-10T00:00:00.000Z");
    store.saveToHistory(pngBytes, record);
    const QString month = QFileInfo(store.historyFolder(record)).path();
    const QString outside = dataHome() + QStringLiteral("/outside");
    auto layer = std::make_shared<SwappingLayer>();
    // After the swap the old path still leads to the same capture, but through a link. A removal
    // that simply trusted the path would delete the moved copy.
    layer->beforeRemoval = [&] {
        ASSERT_TRUE(QDir().rename(month, outside));
        ASSERT_TRUE(QFile::link(outside, month));
    };
    // Taken from the month before the swap, because this same tree is what lies outside
    // afterwards.
    const QStringList outsideBefore = treeOf(month);

    EXPECT_EQ(LiveCaptureStore(root(), layer).removeHistory(utc("2100-01-01T00:00:00Z")), 0);
    EXPECT_EQ(treeOf(outside), outsideBefore);
    // Also shows that the swap really took place; without it the month would still be an ordinary
    // folder.
    EXPECT_TRUE(QFileInfo(month).isSymLink());
}

TEST_F(CaptureHistoryTest, SaveNeverMakesAFolderThroughALinkedMonthFolder)
{
    const CaptureRecord record = makeRecord();
    const QString outside = dataHome() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    const QString month = QFileInfo(store.historyFolder(record)).path();
    // Only the root is made, because the month's place has to be free for the link.
    QDir().mkpath(root());
    ASSERT_TRUE(QFile::link(outside, month));

    const auto error = errorOf([&] { store.saveToHistory(pngBytes, record); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CaptureError::Kind::writeFailed);
    EXPECT_TRUE(treeOf(outside).isEmpty()) << text(treeOf(outside));
    EXPECT_TRUE(QFileInfo(month).isSymLink());
}

TEST_F(CaptureHistoryTest, TrashMovesTheFolderAndTheSavedRegularFile)
{
    const CaptureRecord record = makeRecord();
    const QUrl url = store.saveToHistory(pngBytes, record);
    const QString pictures = qEnvironmentVariable("HOME") + QStringLiteral("/Pictures");
    writeFile(pictures + QStringLiteral("/Shot.png"), "saved copy");
    QDir().mkpath(pictures + QStringLiteral("/A folder.png"));
    ASSERT_TRUE(QFile::link(pictures + QStringLiteral("/A folder.png"), pictures + QStringLiteral("/Link.png")));

    // The missing file, the folder and the link come before the regular file, so passing over them
    // must neither throw nor end the loop early.
    const QList<QUrl> extras = {
        QUrl::fromLocalFile(pictures + QStringLiteral("/Gone.png")),
        QUrl::fromLocalFile(pictures + QStringLiteral("/A folder.png")),
        QUrl::fromLocalFile(pictures + QStringLiteral("/Link.png")),
        QUrl::fromLocalFile(pictures + QStringLiteral("/Shot.png")),
    };
    store.trash(url, extras);

    const QString id = record.id.toString(QUuid::WithoutBraces).toUpper();
    // The capture folder arrives in the trash whole, under its own name, and Shot.png is the only
    // extra that came with it.
    EXPECT_EQ(treeOf(trashFiles()),
              QStringList({id, id + QStringLiteral("/capture.png"), id + QStringLiteral("/meta.json"), "Shot.png"}));
    EXPECT_TRUE(store.listHistory().isEmpty());
    EXPECT_TRUE(QFileInfo(pictures + QStringLiteral("/A folder.png")).isDir());
    EXPECT_TRUE(QFileInfo(pictures + QStringLiteral("/Link.png")).isSymLink());
}

TEST_F(CaptureHistoryTest, TrashStopsAtTheFirstFailure)
{
    const QUrl url = store.saveToHistory(pngBytes, makeRecord());
    const QString first = qEnvironmentVariable("HOME") + QStringLiteral("/first.png");
    const QString second = qEnvironmentVariable("HOME") + QStringLiteral("/second.png");
    writeFile(first, "1");
    writeFile(second, "2");
    auto layer = std::make_shared<ScriptedLayer>();
    // Only the move of the first extra is refused; the capture folder's own move passes. EACCES
    // must come out as the "not permitted" error.
    layer->failure = [&](const QString& call, const QString& path) {
        return call == u"moveToTrash" && path == first ? posix(EACCES) : std::error_code();
    };

    const auto error = errorOf([&] {
        LiveCaptureStore(root(), layer).trash(url, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    });
    EXPECT_EQ(error, CaptureError::writeNotPermitted());
    // The capture folder is moved before the extras and is not brought back when one of them
    // fails. The second file is still there because nothing after the failure is tried.
    EXPECT_TRUE(store.listHistory().isEmpty());
    EXPECT_TRUE(exists(first));
    EXPECT_TRUE(exists(second));
}

TEST_F(CaptureHistoryTest, TrashRefusesWhatIsNoCaptureFolderOfTheHistory)
{
    const QString outside = dataHome() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/capture.png"), "not ours");
    const QString linked = root() + QStringLiteral("/2025-03/linked");
    QDir().mkpath(root() + QStringLiteral("/2025-03"));
    ASSERT_TRUE(QFile::link(outside, linked));
    QDir().mkpath(outside + QStringLiteral("/month/ABC"));
    // Here the month itself is a link and ABC behind it is a real folder, so a check of the last
    // folder alone would not notice.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/month"), root() + QStringLiteral("/2025-04")));

    // In order: a file outside the history, a path that starts inside but climbs three levels from
    // the month and so leaves the root, a linked capture folder, a file directly in the root
    // without a month, and a capture folder reached through a linked month.
    const QString urls[] = {
        outside + QStringLiteral("/capture.png"),
        root() + QStringLiteral("/2025-03/../../../outside/capture.png"),
        linked + QStringLiteral("/capture.png"),
        root() + QStringLiteral("/capture.png"),
        root() + QStringLiteral("/2025-04/ABC/capture.png"),
    };
    for (const QString& url : urls) {
        const auto error = errorOf([&] { store.trash(QUrl::fromLocalFile(url), {}); });
        ASSERT_TRUE(error) << text(url);
        EXPECT_EQ(error->kind(), CaptureError::Kind::writeFailed) << text(url);
    }
    EXPECT_EQ(treeOf(outside), QStringList({"capture.png", "month", "month/ABC"}));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    // A refusal comes before any move, so not even the trash folder has been created.
    EXPECT_FALSE(exists(trashFiles()));
}

// A replaced picture goes into the capture's own folder, wherever that lies in the history,
// and nowhere else: not a folder outside the history, not another file name, not a folder
// that is missing.
TEST_F(CaptureHistoryTest, ReplacedPictureStaysInItsOwnFolder)
{
    CaptureRecord record = makeRecord();
    // The month is deliberately not the one the record's date would give, and no meta.json exists
    // yet. The replacement has to follow the address it is given and write the record there.
    const QString folder = root() + QStringLiteral("/2001-01/") + record.id.toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/capture.png"), "old"));
    const QUrl url = QUrl::fromLocalFile(folder + QStringLiteral("/capture.png"));
    record.pixelWidth = 3;
    store.replacePicture("new", record, url);
    EXPECT_EQ(readFile(folder + QStringLiteral("/capture.png")), QByteArray("new"));
    EXPECT_EQ(LiveCaptureStore::decodedRecord(*readFile(folder + QStringLiteral("/meta.json"))), record);
    EXPECT_FALSE(QFileInfo::exists(store.historyFolder(record))) << "no folder worked out from the date";

    const QString outside = qEnvironmentVariable("HOME") + QStringLiteral("/2001-01/X/capture.png");
    ASSERT_TRUE(writeFile(outside, "theirs"));
    // The last address contains the capture's folder name, but resolves to capture.png directly in
    // 2001-01, one level too high. The second one lies in the right folder but names the record
    // instead of the picture.
    const QUrl refused[] = {
        QUrl::fromLocalFile(outside),
        QUrl::fromLocalFile(folder + QStringLiteral("/meta.json")),
        QUrl::fromLocalFile(root() + QStringLiteral("/2001-01/MISSING/capture.png")),
        QUrl::fromLocalFile(folder + QStringLiteral("/../../2001-01/") + QFileInfo(folder).fileName() + QStringLiteral("/../capture.png")),
    };
    for (const QUrl& target : refused)
        EXPECT_THROW(store.replacePicture("bad", record, target), CaptureError) << target.toString().toStdString();
    EXPECT_EQ(readFile(outside), QByteArray("theirs"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/capture.png")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/2001-01/MISSING")));
}

TEST_F(CaptureHistoryTest, TheLatestListingIsTheNewestMonthThatHoldsAReadableCapture)
{
    const CaptureRecord october = makeRecord("2026-10-20T10:00:00.000Z");
    const CaptureRecord november = makeRecord("2026-11-03T10:00:00.000Z");
    const CaptureRecord alsoNovember = makeRecord("2026-11-28T10:00:00.000Z");
    for (const CaptureRecord& record : {october, november, alsoNovember})
        store.saveToHistory(pngBytes, record);
    // December holds only an unreadable record and a capture still being written.
    const CaptureRecord december = makeRecord("2026-12-01T10:00:00.000Z");
    // Unreadable content in a properly named folder, so the content is what rules it out.
    ASSERT_TRUE(writeFile(root() + QStringLiteral("/2026-12/") + december.id.toString(QUuid::WithoutBraces).toUpper()
                              + QStringLiteral("/meta.json"),
                          "{ not json"));
    // Here the record is valid and only the leading dot of the folder name rules it out.
    writeEntry(QStringLiteral("2026-12"), QStringLiteral(".staging"), december.toJson());

    // If either December folder counted, the latest listing would stop there. Instead it goes back
    // to November and returns both captures of that month, not just the newest, and leaves October
    // to the full listing.
    QSet<QUuid> latest;
    for (const HistoryEntry& entry : store.listLatestHistory())
        latest.insert(entry.record.id);
    EXPECT_EQ(latest, QSet<QUuid>({november.id, alsoNovember.id}));
    EXPECT_EQ(listedIDs(), QSet<QUuid>({october.id, november.id, alsoNovember.id}));
}
