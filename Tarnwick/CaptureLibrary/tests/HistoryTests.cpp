/*
 * Checks the order of the history listing, the clean-up by age, the removal of one capture and the
 * choice of the last item at launch. storeRecord() writes straight into the store, past the
 * library, so its records raise no change signal and do not become the last item; stored() and
 * deliver() go through the library and do both. The tests then act through the library and compare
 * its answers with the files on disk, the captured log and the count of signals.
 */
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class HistoryTest : public LibraryTest {
protected:
    // Without an id the record keeps the one it got from makeRecord(). A given id must be
    // well-formed UUID text, since QUuid::fromString() turns malformed text into the null id.
    CaptureItem storeRecord(const char* date, const char* id = nullptr)
    {
        CaptureRecord record = makeRecord(date);
        record.scale = 1;
        if (id)
            record.id = QUuid::fromString(QLatin1StringView(id));
        return CaptureItem{record, store.saveToHistory(pngBytes(), record), std::nullopt, std::nullopt};
    }
    static QByteArray pngBytes()
    {
        static const QByteArray bytes = *ImageEncoder::encode(picture(8, 8), ImageFormat::png, 1, 1);
        return bytes;
    }
    // The library works on this same settings object, so the next clean-up already goes by the new
    // period.
    void setRetention(qint64 days)
    {
        settings.changeHistory([days](HistorySettings& h) { h.retentionDays = days; });
    }
};

// Keeps the order of the items, so comparing two such lists checks the order as well as the
// members, and a failure prints readable ids.
QStringList ids(const QList<CaptureItem>& items)
{
    QStringList texts;
    for (const CaptureItem& item : items)
        texts.append(CaptureNaming::idText(item.id()));
    return texts;
}

} // namespace

// Newest first; captures of the same moment by their ids' upper-case text, greater first,
// the same on every call.
TEST_F(HistoryTest, ListingIsNewestFirstWithTiesByIdText)
{
    // The date decides first: the capture of 20 April leads although its id is the smallest. The
    // three of 2 March tie, so their text decides: "A0...0B" is greater than "A0...00", and both
    // are greater than "9FFF..." because 'A' sorts after '9'.
    storeRecord("2025-03-01T10:00:00.000Z", "0A000000-0000-0000-0000-000000000000");
    storeRecord("2025-03-02T10:00:00.000Z", "9FFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
    storeRecord("2025-03-02T10:00:00.000Z", "A0000000-0000-0000-0000-000000000000");
    storeRecord("2025-03-02T10:00:00.000Z", "A0000000-0000-0000-0000-00000000000B");
    storeRecord("2025-04-20T08:00:00.000Z", "00000000-0000-0000-0000-000000000001");
    const QStringList expected = {
        "00000000-0000-0000-0000-000000000001", "A0000000-0000-0000-0000-00000000000B",
        "A0000000-0000-0000-0000-000000000000", "9FFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
        "0A000000-0000-0000-0000-000000000000",
    };

    const QList<CaptureItem> items = await(library.history());
    EXPECT_EQ(ids(items), expected);
    EXPECT_EQ(ids(await(library.history())), expected);
    for (const CaptureItem& item : items) {
        // Listed items come without a display and a source rectangle, so code that takes an item
        // from the history must cope with both being empty.
        EXPECT_FALSE(item.displayID);
        EXPECT_FALSE(item.sourceRect);
        EXPECT_TRUE(exists(item.historyURL.toLocalFile()));
    }
}

TEST_F(HistoryTest, CleanUpKeepsEverythingWithoutARetentionPeriod)
{
    // Zero and a negative period both switch the clean-up off, so even a capture of 1990 stays.
    // Both passes write into the same store, which therefore holds two records at the end.
    for (const qint64 days : {0, -3}) {
        setRetention(days);
        storeRecord("1990-01-01T00:00:00.000Z");
        CapturedLog log;
        EXPECT_EQ(await(library.cleanUpHistory(utc("2025-03-14T12:00:00.000Z"))), 0);
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_EQ(changes.count(), 0);
    }
    EXPECT_EQ(store.listHistory().size(), 2);
}

// Whole days of 86,400 s before `now`: a capture dated exactly at the cut-off stays.
TEST_F(HistoryTest, CleanUpRemovesWhatIsOlderThanTheCutOff)
{
    setRetention(1);
    const QDateTime now = utc("2025-03-14T12:00:00.000Z");
    // With one day the cut-off is 13 March, 12:00:00. A capture of 11:59:00 is a minute older and
    // goes; one of 12:00:00 is not older and stays.
    const CaptureItem expired = storeRecord("2025-03-13T11:59:00.000Z");
    const CaptureItem boundary = storeRecord("2025-03-13T12:00:00.000Z");
    CapturedLog log;

    EXPECT_EQ(await(library.cleanUpHistory(now)), 1);

    EXPECT_EQ(ids(await(library.history())), ids({boundary}));
    // The capture's whole folder goes, not just the picture in it.
    EXPECT_FALSE(exists(QFileInfo(expired.historyURL.toLocalFile()).path()));
    EXPECT_EQ(log.lines(), QStringList({"INFO [capture] History clean-up removed 1 captures"}));
    EXPECT_EQ(changes.count(), 1);

    EXPECT_EQ(await(library.cleanUpHistory(now)), 0);
    EXPECT_EQ(changes.count(), 1) << "nothing removed, nothing said";
}

TEST_F(HistoryTest, CleanUpForgetsAnExpiredLastItemOnly)
{
    // Seven days before 14 March is 7 March, so the delivery of 1 January has expired. It is also
    // the last item and must be forgotten with its files, or later commands would reach for a
    // picture that is gone.
    setRetention(7);
    CapturedImage old = capture(picture(8, 8));
    old.date = utc("2025-01-01T00:00:00.000Z");
    stored(old);
    ASSERT_TRUE(library.lastItem());
    EXPECT_EQ(await(library.cleanUpHistory(utc("2025-03-14T00:00:00.000Z"))), 1);
    EXPECT_FALSE(library.lastItem());

    // Now the last item is a day old and another capture expires: the count of 1 shows that the
    // clean-up did remove something, and still the last item stands.
    CapturedImage young = capture(picture(8, 8));
    young.date = utc("2025-03-13T00:00:00.000Z");
    const CaptureItem kept = stored(young);
    storeRecord("2025-01-02T00:00:00.000Z");
    EXPECT_EQ(await(library.cleanUpHistory(utc("2025-03-14T00:00:00.000Z"))), 1);
    EXPECT_EQ(library.lastItem(), kept);
}

// Out of the history into the Trash; the user's saved copy and the temporary copies are
// another matter: the first stays, the others go.
TEST_F(HistoryTest, RemovalTrashesTheFolderAndKeepsTheSavedFile)
{
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::png; });
    const auto delivered = deliver(capture(picture(40, 30)), false, true);
    ASSERT_TRUE(delivered && delivered->item.record.savedFile);
    const CaptureItem item = delivered->item;
    const QString saved = *item.record.savedFile;
    // A temporary copy belonging to the item, made only to see that the removal takes its folder
    // away too.
    const auto edited = await(library.temporaryFile(picture(40, 30), item));
    ASSERT_TRUE(edited);
    // The delivery has signalled already; from here on the count is the removal's own.
    changes.clear();

    // The answer is an error or nothing, so false means success.
    EXPECT_FALSE(await(library.removeFromHistory(item)));

    const QString folder = QFileInfo(item.historyURL.toLocalFile()).path();
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(exists(trashFiles() + u'/' + QFileInfo(folder).fileName() + QStringLiteral("/capture.png")));
    EXPECT_TRUE(exists(saved));
    EXPECT_FALSE(exists(QFileInfo(edited->toLocalFile()).path()));
    EXPECT_FALSE(library.lastItem());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(HistoryTest, FailedRemovalChangesNothingElse)
{
    const CaptureItem item = stored(capture(picture(40, 30)));
    changes.clear();
    // Only the move to the Trash fails. An empty error code stands for no failure, so the layer's
    // other calls go ahead.
    layer->failure = [](const QString& call, const QString&) {
        return call == u"moveToTrash" ? posix(EACCES) : std::error_code();
    };

    EXPECT_EQ(await(library.removeFromHistory(item)), CaptureError::writeNotPermitted());

    EXPECT_TRUE(exists(item.historyURL.toLocalFile()));
    EXPECT_EQ(library.lastItem(), item);
    EXPECT_EQ(changes.count(), 0);
}

// After a restart "Annotate Last Capture" and "Pin Last Capture" reach the newest capture in
// the history, across month folders; a capture delivered in this run is not replaced.
TEST_F(HistoryTest, ALaunchTakesTheNewestCaptureAsTheLastItem)
{
    // A second library over the same store and settings plays the part of a new launch: it shares
    // the files but not the last item, which lives in memory.
    CaptureLibrary launched{pasteboard, store, sound, settings, AppFolders::current().sharedCaptures()};
    await(launched.restoreLastItem());
    EXPECT_FALSE(launched.lastItem()) << "an empty history has no last capture";

    storeRecord("2025-02-27T09:00:00.000Z");
    // Shares its moment with the record "09...", and "0A..." wins by the tie rule of the listing.
    // The record of 1 March is written later and still loses, so the order of writing does not
    // count.
    const CaptureItem newest = storeRecord("2025-03-02T10:00:00.000Z", "0A000000-0000-0000-0000-000000000000");
    storeRecord("2025-03-01T10:00:00.000Z");
    storeRecord("2025-03-02T10:00:00.000Z", "09000000-0000-0000-0000-000000000000");
    CaptureLibrary relaunched{pasteboard, store, sound, settings, AppFolders::current().sharedCaptures()};
    await(relaunched.restoreLastItem());
    ASSERT_TRUE(relaunched.lastItem());
    EXPECT_EQ(relaunched.lastItem()->id(), newest.id());
    EXPECT_EQ(relaunched.lastItem()->historyURL, newest.historyURL);

    // Older than what is on disk, so a restore that simply took the newest capture would replace
    // it and be noticed.
    CapturedImage older = capture(picture(8, 8));
    older.date = utc("2025-01-01T00:00:00.000Z");
    const CaptureItem delivered = stored(older);
    await(library.restoreLastItem());
    EXPECT_EQ(library.lastItem(), delivered);
}
