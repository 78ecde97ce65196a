/*
 * Checks the texts shown on and around the history tiles, and the search that filters them. The
 * text functions are static and are called directly with fixed values. The search goes through a
 * real model over a fake library, so matching is tested together with the path from a listing to
 * the visible items.
 */
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryTile.h"
#include "Tarnwick/History/HistoryView.h"
#include "Tarnwick/History/tests/HistoryFakes.h"
#include "tests/support/RunUntil.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

TEST(HistoryTile, ALengthHasMinutesAndSecondsAndNoHourField)
{
    // Seconds are rounded to a whole number before they are split, so 59.5 becomes 60 and reads
    // 1:00, not 0:60. Minutes run past 59: 3725 is 62 times 60 plus 5, hence 62:05. A length that
    // is not a number gives dashes.
    const struct {
        double seconds;
        const char* text;
    } table[] = {
        {0, "0:00"}, {0.5, "0:01"}, {59.4, "0:59"}, {59.5, "1:00"}, {61, "1:01"}, {3725, "62:05"},
        {36000, "600:00"}, {std::numeric_limits<double>::quiet_NaN(), "–:––"},
    };
    for (const auto& row : table)
        EXPECT_EQ(HistoryTile::length(row.seconds), QString::fromUtf8(row.text)) << row.seconds;
}

TEST(HistoryTile, TheCaptionNamesTheAppElseTheSource)
{
    CaptureRecord record;
    // With neither name set the caption is empty, without a lone dot.
    EXPECT_EQ(HistoryTile::captionName(record), QString());
    record.sourceName = QStringLiteral("Clipboard");
    EXPECT_EQ(HistoryTile::captionName(record), QStringLiteral("· Clipboard"));
    // The source name is still set at this point, so this shows that the app name wins over it.
    record.appName = QStringLiteral("Files");
    EXPECT_EQ(HistoryTile::captionName(record), QStringLiteral("· Files"));
    record.pixelWidth = 2880;
    record.pixelHeight = 1800;
    EXPECT_EQ(HistoryTile::sizeText(record), QStringLiteral("2880 \u00D7 1800"));
}

TEST(HistoryTile, DayTitlesAreTodayYesterdayOrTheCapitalisedDateWithoutTheYear)
{
    // A default-constructed QLocale takes the current default, which is shared by the whole
    // process; it is put back at the end so that other tests don't run in French.
    const QLocale previous;
    // The current day is passed in, so the result does not depend on the clock.
    const QDate today(2026, 12, 13);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(HistoryTile::dayTitle(today, today), QStringLiteral("Today"));
    EXPECT_EQ(HistoryTile::dayTitle(today.addDays(-1), today), QStringLiteral("Yesterday"));
    EXPECT_EQ(HistoryTile::dayTitle(QDate(2026, 12, 9), today), QStringLiteral("Wednesday, December 9"));
    EXPECT_EQ(HistoryTile::dayTitle(QDate(2025, 6, 2), today), QStringLiteral("Monday, June 2"));
    // French writes weekdays in lower case; the title starts with a capital all the same.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString french = HistoryTile::dayTitle(QDate(2026, 12, 9), today);
    EXPECT_TRUE(french.startsWith(QStringLiteral("Mercredi"))) << french.toStdString();
    EXPECT_FALSE(french.contains(QStringLiteral("2026"))) << french.toStdString();
    QLocale::setDefault(previous);
}

TEST(HistorySearch, NamesAreFoundWhateverTheirCaseAndAccents)
{
    const struct {
        const char* text;
        const char* query;
        bool found;
    } table[] = {
        {"Café", "cafe", true}, {"CAFÉ", "café", true}, {"Résumé.txt", "RESUME", true}, {"Ångström", "angs", true},
        {"Files", "fil", true}, {"Files", "x", false}, {"Files", "", true},
    };
    // Through the model's own search: one capture of an app by that name, then the query.
    for (const auto& row : table) {
        tarnwick::testing::FakeHistoryLibrary library;
        HistoryModel model(library, std::make_unique<HistoryPreviews>(HistoryPreviews::Decode(), 100));
        const CaptureItem item = tarnwick::testing::historyItem(QStringLiteral("2026-12-10T10:00:00Z"), QStringLiteral("area"),
                                                      QString::fromUtf8(row.text));
        model.reload();
        // The fake library answers a listing only when told to, and the items may reach the model
        // later, hence the wait before the query is set.
        library.answerLast({item});
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return !model.items().isEmpty(); }));
        model.setQuery(QString::fromUtf8(row.query));
        // Case and accents are ignored on both sides, so RESUME finds Résumé.txt and café finds
        // CAFÉ. An empty query lets everything through.
        EXPECT_EQ(model.visible().size(), row.found ? 1 : 0) << row.text << " / " << row.query;
    }
}

TEST(HistoryView, TheEmptyTitleFollowsTheFilterAndTheSearch)
{
    EXPECT_EQ(HistoryView::emptyTitle(false, 0), QStringLiteral("No screenshots yet"));
    EXPECT_EQ(HistoryView::emptyTitle(false, 1), QStringLiteral("No screenshots yet"));
    EXPECT_EQ(HistoryView::emptyTitle(false, 2), QStringLiteral("No recordings yet"));
    EXPECT_EQ(HistoryView::emptyTitle(false, 3), QStringLiteral("No opened images yet"));
    // While a search is active the filter no longer matters: all four give the same title.
    for (int filter = 0; filter < 4; ++filter)
        EXPECT_EQ(HistoryView::emptyTitle(true, filter), QStringLiteral("Nothing found"));
}
