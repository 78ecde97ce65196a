/*
 * Tests how the model turns the library's listings into what the history shows: which listing wins
 * when several overlap, what a reload or a stop keeps, and how filter, search and time zone shape
 * the visible items and days. The fixture joins a model to a fake library, a decoder that counts
 * its calls and a zone that a test can change. An answered listing is not applied at once, so
 * tests run the event loop until the model has it, or until idle to show that nothing changes.
 */
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/tests/HistoryFakes.h"
#include "tests/support/RunUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;
using brackwen::testing::runUntilIdle;

namespace {

struct ModelFixture : ::testing::Test {
    // Shared, so that copies of the decoder count in one place and do not depend on the fixture's
    // lifetime; atomic, so that decodes on other threads may count too.
    std::shared_ptr<std::atomic_int> decodes = std::make_shared<std::atomic_int>(0);
    // Decodes count calls and answer a small picture, or nothing for the "unreadable" app.
    HistoryPreviews::Decode decode = [calls = decodes](const CaptureItem& item, int) -> std::optional<QImage> {
        ++*calls;
        if (item.record.appName == QStringLiteral("unreadable"))
            return std::nullopt;
        return QImage(8, 6, QImage::Format_ARGB32);
    };
    FakeHistoryLibrary library;
    // What the system answers for its zone at the moment.
    QTimeZone zone{3600};
    // The zone function returns the member's present value at each call, so a test changes the
    // zone by assigning to it. Declared last, the model is destroyed before the library it refers
    // to.
    HistoryModel model{library, std::make_unique<HistoryPreviews>(decode, 240), [this] { return zone; }};

    // Replaces the model's list through a full reload. A failed wait ends only this helper, not
    // the test that called it, though the test still counts as failed.
    void load(const QList<CaptureItem>& items)
    {
        model.reload();
        library.answerLast(items);
        ASSERT_TRUE(runUntil([&] { return model.items() == items; }));
    }
    // True once the decode has an outcome, a picture or a failure, so a caller that needs one of
    // the two has to check which.
    bool previewed(const CaptureItem& item)
    {
        model.loadPreview(item);
        return runUntil([&] { return model.previews().preview(item.id()) || model.previews().isUnreadable(item.id()); });
    }
};

QList<QUuid> ids(const QList<CaptureItem>& items)
{
    QList<QUuid> list;
    for (const CaptureItem& item : items)
        list.append(item.id());
    return list;
}

} // namespace

TEST_F(ModelFixture, OnlyTheNewestReloadIsAppliedWhicheverListingReturnsFirst)
{
    const QList<CaptureItem> older{historyItem(QStringLiteral("2026-12-10T10:00:00Z"))};
    const QList<CaptureItem> newer{historyItem(QStringLiteral("2026-12-11T10:00:00Z")),
                                   historyItem(QStringLiteral("2026-12-10T10:00:00Z"))};
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst);
        model.reload();
        model.reload();
        // The index of the earlier of the two reloads just asked for. Listings add up over both
        // passes: 2 - 2 = 0 in the first, 4 - 2 = 2 in the second.
        const size_t first = library.listings.size() - 2;
        if (newestFirst) {
            library.answer(first + 1, newer);
            ASSERT_TRUE(runUntil([&] { return model.items() == newer; }));
            library.answer(first, older);
        } else {
            library.answer(first, older);
            library.answer(first + 1, newer);
        }
        ASSERT_TRUE(runUntil([&] { return model.items() == newer; }));
        // The older listing, whenever it comes, changes nothing: its names are folded on the
        // pool before it would be applied.
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(model.items(), newer);
        EXPECT_FALSE(model.isLoading());
    }
}

TEST_F(ModelFixture, TheFirstLoadShowsTheNewestCapturesAheadOfTheWholeHistoryButNeverAfterIt)
{
    const CaptureItem newest = historyItem(QStringLiteral("2026-12-11T10:00:00Z"));
    const QList<CaptureItem> whole{newest, historyItem(QStringLiteral("2026-11-02T10:00:00Z"), QStringLiteral("area"),
                                                       QStringLiteral("Terminal"))};
    // Held, so that the glimpse and the whole listing, both asked for by start(), are answered one
    // at a time.
    library.holdGlimpses = true;
    model.start();
    ASSERT_EQ(library.glimpses.size(), 1u);
    library.answerGlimpse(0, {newest});
    ASSERT_TRUE(runUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.items(), QList<CaptureItem>{newest});
    library.answerLast(whole);
    ASSERT_TRUE(runUntil([&] { return model.items() == whole; }));
    // Terminal is in the whole listing only, so a match proves that the names searched were
    // replaced together with the items.
    model.setQuery(QStringLiteral("termi"));
    EXPECT_EQ(ids(model.visible()), QList<QUuid>{whole[1].id()}) << "the whole listing's names are searched";

    emit library.historyDidChange();
    EXPECT_EQ(library.glimpses.size(), 1u) << "only the first load reads ahead";
}

TEST_F(ModelFixture, AGlimpseThatIsLateOrEmptyChangesNothing)
{
    const QList<CaptureItem> whole{historyItem(QStringLiteral("2026-12-11T10:00:00Z")),
                                   historyItem(QStringLiteral("2026-11-02T10:00:00Z"))};
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late);
        // Each pass needs its own library and model, because a glimpse is read on the first load
        // only.
        FakeHistoryLibrary fake;
        HistoryModel fresh{fake, std::make_unique<HistoryPreviews>(decode, 240), [] { return QTimeZone(3600); }};
        fake.holdGlimpses = true;
        fresh.start();
        if (late) {
            fake.answerLast(whole);
            ASSERT_TRUE(runUntil([&] { return fresh.items() == whole; }));
            // Applied, this would shorten the list from two items to one.
            fake.answerGlimpse(0, {whole[0]});
            ASSERT_TRUE(runUntilIdle());
            EXPECT_EQ(fresh.items(), whole);
        } else {
            fake.answerGlimpse(0, {});
            ASSERT_TRUE(runUntilIdle());
            EXPECT_TRUE(fresh.isLoading()) << "an empty glimpse is no answer";
            fake.answerLast(whole);
            ASSERT_TRUE(runUntil([&] { return fresh.items() == whole; }));
        }
    }
}

TEST_F(ModelFixture, FollowsTheLibraryOnlyWhileStartedAndKeepsItsStateWhenStopped)
{
    model.start();
    model.start();
    EXPECT_EQ(library.listings.size(), 1u) << "a second start neither registers nor reloads";
    EXPECT_TRUE(model.isLoading());
    const CaptureItem item = historyItem(QStringLiteral("2026-12-10T10:00:00Z"));
    library.answerLast({item});
    ASSERT_TRUE(runUntil([&] { return !model.isLoading(); }));
    // Values other than the defaults, so that a reset by stop() would be noticed. The item, mode
    // area and app Files, passes both filter and query.
    model.setFilter(HistoryFilter::screenshots);
    model.setQuery(QStringLiteral("fil"));
    model.setSelection({item.id()});
    ASSERT_TRUE(previewed(item));

    emit library.historyDidChange();
    EXPECT_EQ(library.listings.size(), 2u);
    model.stop();
    EXPECT_EQ(model.previews().cachedCount(), 0);
    emit library.historyDidChange();
    EXPECT_EQ(library.listings.size(), 2u) << "no reload once stopped";
    EXPECT_EQ(model.items(), QList<CaptureItem>{item});
    EXPECT_EQ(model.selection(), QSet<QUuid>{item.id()});
    EXPECT_EQ(model.filter(), HistoryFilter::screenshots);
    EXPECT_EQ(model.query(), QStringLiteral("fil"));

    // A restart asks for a listing again, yet the model does not count as loading, since it kept
    // its items.
    model.start();
    EXPECT_EQ(library.listings.size(), 3u);
    EXPECT_FALSE(model.isLoading()) << "the old list shows at once";
    // Had the cached picture survived the stop, previewed() would succeed with no new decode and
    // the count would stay the same.
    const int before = *decodes;
    ASSERT_TRUE(previewed(item));
    EXPECT_EQ(*decodes, before + 1) << "previews are decoded again after a stop";
}

TEST_F(ModelFixture, AReloadKeepsThePreviewsOfUnchangedRecordsOnly)
{
    CaptureItem kept = historyItem(QStringLiteral("2026-12-10T10:00:00Z"));
    // Unreadable on purpose: it shows that a remembered failure, not just a picture, is dropped
    // when the record changes.
    CaptureItem changed = historyItem(QStringLiteral("2026-12-10T09:00:00Z"), QStringLiteral("area"),
                                      QStringLiteral("unreadable"));
    CaptureItem gone = historyItem(QStringLiteral("2026-12-10T08:00:00Z"));
    load({kept, changed, gone});
    // All three outcomes must exist before the reload, or their absence later would prove nothing.
    ASSERT_TRUE(previewed(kept) && previewed(changed) && previewed(gone));
    ASSERT_TRUE(model.previews().isUnreadable(changed.id()));
    model.setSelection({kept.id(), gone.id()});

    changed.record.savedFile = QStringLiteral("/home/user/Pictures/shot.png");
    load({kept, changed});
    EXPECT_TRUE(model.previews().preview(kept.id()));
    EXPECT_FALSE(model.previews().isUnreadable(changed.id())) << "a changed record is decoded again";
    EXPECT_FALSE(model.previews().preview(gone.id()));
    EXPECT_EQ(model.selection(), QSet<QUuid>{kept.id()});
}

TEST_F(ModelFixture, TheFilterAdmitsItsKindAndSelectedItemsIncludeHiddenOnes)
{
    const CaptureItem shot = historyItem(QStringLiteral("2026-12-10T10:00:00Z"));
    const CaptureItem movie = historyItem(QStringLiteral("2026-12-10T09:00:00Z"), QStringLiteral("recording"));
    const CaptureItem opened = historyItem(QStringLiteral("2026-12-10T08:00:00Z"), QStringLiteral("import"));
    load({shot, movie, opened});
    // The mode decides the kind: area is a screenshot, recording a recording and import an opened
    // image.
    const struct {
        HistoryFilter filter;
        QList<CaptureItem> visible;
    } table[] = {
        {HistoryFilter::all, {shot, movie, opened}},
        {HistoryFilter::screenshots, {shot}},
        {HistoryFilter::recordings, {movie}},
        {HistoryFilter::opened, {opened}},
    };
    for (const auto& row : table) {
        model.setFilter(row.filter);
        EXPECT_EQ(ids(model.visible()), ids(row.visible)) << HistoryFilters::rawValue(row.filter).toStdString();
    }
    model.setFilter(HistoryFilter::recordings);
    model.setSelection({shot.id(), movie.id()});
    // The recordings filter hides shot, but it is selected and so returned. The selection is a
    // set, so the order comes from the item list.
    EXPECT_EQ(ids(model.selectedItems()), ids({shot, movie}));
}

TEST_F(ModelFixture, TheSearchIgnoresCaseAndAccentsAndLooksOnlyAtNames)
{
    // Each of the first three items has its name in a different field: app, window title, source.
    // The helper's default app is switched off where it would add a second name, and nameless has
    // cafe in its saved path only.
    CaptureItem cafe = historyItem(QStringLiteral("2026-12-10T10:00:00Z"), QStringLiteral("area"), QStringLiteral("Café Menu"));
    CaptureItem window = historyItem(QStringLiteral("2026-12-10T09:00:00Z"), QStringLiteral("area"), std::nullopt);
    window.record.windowTitle = QStringLiteral("Résumé.txt");
    CaptureItem source = historyItem(QStringLiteral("2026-12-10T08:00:00Z"), QStringLiteral("import"), std::nullopt);
    source.record.sourceName = QStringLiteral("Clipboard");
    CaptureItem nameless = historyItem(QStringLiteral("2026-12-10T07:00:00Z"), QStringLiteral("area"), std::nullopt);
    nameless.record.savedFile = QStringLiteral("/home/user/cafe.png");
    load({cafe, window, source, nameless});
    const struct {
        QString query;
        QList<CaptureItem> visible;
    } table[] = {
        {QString(), {cafe, window, source, nameless}},
        {QStringLiteral("cafe"), {cafe}},
        {QStringLiteral("CAFÉ m"), {cafe}},
        {QStringLiteral("resume"), {window}},
        {QStringLiteral("board"), {source}},
        {QStringLiteral(" cafe"), {}},       // used as typed, not trimmed
        {QStringLiteral("800"), {}},         // the pixel size is not searched
        {QStringLiteral("area"), {}},        // nor the mode
        {QStringLiteral("png"), {}},         // nor the saved path
    };
    // Query and names are folded alike and compared as substrings: CAFÉ m becomes cafe m, found in
    // cafe menu across the space, and board is found inside Clipboard.
    for (const auto& row : table) {
        model.setQuery(row.query);
        EXPECT_EQ(ids(model.visible()), ids(row.visible)) << row.query.toStdString();
    }
}

TEST_F(ModelFixture, CapturesEitherSideOfMidnightFallIntoTwoDaysTheLaterFirst)
{
    // The model's zone is UTC+1: 22:59 and 23:01 UTC are 23:59 and 00:01 there.
    const CaptureItem after = historyItem(QStringLiteral("2026-12-10T23:01:00Z"));
    const CaptureItem before = historyItem(QStringLiteral("2026-12-10T22:59:00Z"));
    const CaptureItem sameDay = historyItem(QStringLiteral("2026-12-10T08:00:00Z"));
    load({after, before, sameDay});
    const QList<HistoryDay>& days = model.days();
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].date, QDate(2026, 12, 11));
    EXPECT_EQ(ids(days[0].items), ids({after}));
    EXPECT_EQ(days[1].date, QDate(2026, 12, 10));
    EXPECT_EQ(ids(days[1].items), ids({before, sameDay}));
}

TEST_F(ModelFixture, DaysFollowAZoneChangedSinceTheLastLook)
{
    // At UTC+1 this is 00:30 on the 11th; at UTC-5 it is 18:30 on the 10th. The early item stays
    // on the 10th in both, at 09:00 and 03:00.
    const CaptureItem late = historyItem(QStringLiteral("2026-12-10T23:30:00Z"));
    const CaptureItem early = historyItem(QStringLiteral("2026-12-10T08:00:00Z"));
    load({late, early});
    ASSERT_EQ(model.days().size(), 2) << "23:30 UTC is past midnight at UTC+1";

    // No signal tells the model of the change, so days() has to compare the zone each time it is
    // asked.
    zone = QTimeZone(-5 * 3600);
    const QList<HistoryDay>& days = model.days();
    ASSERT_EQ(days.size(), 1) << "both are on the 10th five hours behind UTC";
    EXPECT_EQ(days[0].date, QDate(2026, 12, 10));
    EXPECT_EQ(ids(days[0].items), ids({late, early}));
    EXPECT_EQ(model.zone(), QTimeZone(-5 * 3600));
}

TEST_F(ModelFixture, SettingAnEqualValueNotifiesNobody)
{
    QSignalSpy filters(&model, &HistoryModel::filterChanged);
    QSignalSpy queries(&model, &HistoryModel::queryChanged);
    // The model starts with the filter all and an empty query, so these two calls change nothing.
    // Of the next two only the first does: one signal in all.
    model.setFilter(HistoryFilter::all);
    model.setQuery(QString());
    model.setQuery(QStringLiteral("a"));
    model.setQuery(QStringLiteral("a"));
    EXPECT_EQ(filters.count(), 0);
    EXPECT_EQ(queries.count(), 1);
}
