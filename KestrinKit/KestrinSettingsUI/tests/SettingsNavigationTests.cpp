/*
 * Checks the history, the query and the change signals of SettingsNavigation, and the text
 * matching of SettingsSearchItem. Most history rules are written as walks: short strings are
 * turned into calls one after another, and the end state is compared with a table row. The
 * remaining tests call the classes directly where signals, an absent selection or matching matter.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSearchItem.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

// One step of a navigation walk: "go X", "back", "forward" or "query X".
void perform(SettingsNavigation& navigation, const QString& step)
{
    // The verb is the text before the first space and the argument all that follows, so "query a
    // b" would set "a b". A step without a space has an empty argument. A verb outside the four
    // does nothing, so the table must spell them exactly.
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString argument = step.section(QLatin1Char(' '), 1);
    if (verb == QStringLiteral("go"))
        navigation.goTo(argument);
    else if (verb == QStringLiteral("back"))
        navigation.goBack();
    else if (verb == QStringLiteral("forward"))
        navigation.goForward();
    else if (verb == QStringLiteral("query"))
        navigation.setQuery(argument);
}

// Steps to perform from section A, and the state expected at their end. The back history is listed
// oldest first: "go B", "go C" leaves A, B behind C.
struct Walk {
    const char* name;
    QStringList steps;
    QString current;
    QStringList back;
    QStringList forward;
    QString query;
};

// The case's name, in test listings and failures.
void PrintTo(const Walk& c, std::ostream* out)
{
    *out << c.name;
}

class NavigationWalks : public ::testing::TestWithParam<Walk> {};

} // namespace

TEST_P(NavigationWalks, EndsWhereTheHistorySays)
{
    const Walk& walk = GetParam();
    SettingsNavigation navigation(QStringLiteral("A"));
    for (const QString& step : walk.steps)
        perform(navigation, step);
    EXPECT_EQ(navigation.current(), walk.current);
    EXPECT_EQ(navigation.backHistory(), walk.back);
    EXPECT_EQ(navigation.forwardHistory(), walk.forward);
    EXPECT_EQ(navigation.query(), walk.query);
    // The two flags must agree with the lists, so they are derived from the expected histories
    // instead of being given in the table.
    EXPECT_EQ(navigation.canGoBack(), !walk.back.isEmpty());
    EXPECT_EQ(navigation.canGoForward(), !walk.forward.isEmpty());
}

// In CurrentOnlyClearsQuery, "go B" and "back" leave A current with B ahead; "go A" then clears
// the query but keeps B, whereas a move to another section drops what lay ahead. BackThenForward
// runs A, B, C, B, A, B, so C is still ahead at the end. AlternatingGrowsBack shows that repeated
// sections are not merged. The names become parts of test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationWalks,
    ::testing::Values(
        Walk{"TwoSteps", {"go B", "go C"}, "C", {"A", "B"}, {}, ""},
        Walk{"BackOnce", {"go B", "go C", "back"}, "B", {"A"}, {"C"}, ""},
        Walk{"NewStepDropsForward", {"go B", "go C", "back", "go D"}, "D", {"A", "B"}, {}, ""},
        Walk{"BackThenForward", {"go B", "go C", "back", "back", "forward"}, "B", {"A"}, {"C"}, ""},
        Walk{"CurrentOnlyClearsQuery", {"go B", "back", "query x", "go A"}, "A", {}, {"B"}, ""},
        Walk{"BackWithoutHistoryKeepsQuery", {"query timer", "back"}, "A", {}, {}, "timer"},
        Walk{"ForwardWithoutHistoryKeepsQuery", {"go B", "query timer", "forward"}, "B", {"A"}, {}, "timer"},
        Walk{"BackClearsQuery", {"go B", "query timer", "back"}, "A", {}, {"B"}, ""},
        Walk{"ForwardClearsQuery", {"go B", "back", "query timer", "forward"}, "B", {"A"}, {}, ""},
        Walk{"AlternatingGrowsBack", {"go B", "go A", "go B", "go A"}, "A", {"A", "B", "A", "B"}, {}, ""}),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

TEST(SettingsNavigation, SelectionIsAbsentWhileAnyQueryIsTyped)
{
    SettingsNavigation navigation(QStringLiteral("general"));
    EXPECT_EQ(navigation.selection(), QStringLiteral("general"));
    navigation.setQuery(QStringLiteral("  "));
    // Two blanks already count as a typed query here, since the navigation does not trim.
    EXPECT_EQ(navigation.selection(), std::nullopt);

    // Absent is ignored; the current section only ends the search.
    navigation.setSelection(std::nullopt);
    EXPECT_EQ(navigation.query(), QStringLiteral("  "));
    navigation.setSelection(QStringLiteral("general"));
    EXPECT_EQ(navigation.query(), QString());
    // Choosing the section already current ended the search without adding a history entry.
    EXPECT_FALSE(navigation.canGoBack());

    navigation.setSelection(QStringLiteral("history"));
    EXPECT_EQ(navigation.current(), QStringLiteral("history"));
    EXPECT_EQ(navigation.backHistory(), QStringList{QStringLiteral("general")});
}

TEST(SettingsNavigation, TellsObserversOnlyOfChanges)
{
    SettingsNavigation navigation(QStringLiteral("A"));
    QSignalSpy current(&navigation, &SettingsNavigation::currentChanged);
    QSignalSpy query(&navigation, &SettingsNavigation::queryChanged);
    QSignalSpy selection(&navigation, &SettingsNavigation::selectionChanged);
    QSignalSpy history(&navigation, &SettingsNavigation::historyChanged);

    // Three calls without effect: the current section, an unchanged empty query, and a step back
    // with no history.
    navigation.goTo(QStringLiteral("A"));
    navigation.setQuery(QString());
    navigation.goBack();
    EXPECT_EQ(current.count() + query.count() + selection.count() + history.count(), 0);

    navigation.setQuery(QStringLiteral("t"));
    navigation.setQuery(QStringLiteral("ti"));
    // Both texts count as query changes, but the selection was already absent at the second one.
    EXPECT_EQ(query.count(), 2);
    EXPECT_EQ(selection.count(), 1); // from the section to none, once

    navigation.goTo(QStringLiteral("B"));
    // Leaving for B also clears "ti", which is the third change of the query.
    EXPECT_EQ(query.count(), 3);
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(selection.count(), 2); // from none to B, once
}

TEST(SettingsSearchItem, MatchesTitleSubtitleOrKeywordAcrossCaseAndAccents)
{
    // The fields are section, title, subtitle, keywords and a last one left empty here.
    const SettingsSearchItem item{QStringLiteral("capture"), QStringLiteral("Café crème"), std::nullopt,
                                  {QStringLiteral("timer"), QStringLiteral("таймер")}, {}};
    // Case and accents are ignored together, so "CAFE" finds "Café". A match may also start inside
    // a word, as "imer" does in "timer".
    EXPECT_TRUE(item.matches(QStringLiteral("CAFE")));
    EXPECT_TRUE(item.matches(QStringLiteral("Creme")));
    EXPECT_TRUE(item.matches(QStringLiteral("ТАЙМ")));
    EXPECT_TRUE(item.matches(QStringLiteral("imer")));
    EXPECT_FALSE(item.matches(QStringLiteral("sound")));
    // Not trimmed here: the shell trims before it asks.
    EXPECT_FALSE(item.matches(QStringLiteral(" timer")));
}

TEST(SettingsSearchItem, AnEmptyKeywordNeverMatchesAQuery)
{
    const SettingsSearchItem item{QStringLiteral("menu"), QStringLiteral("Items"), QStringLiteral("Shown in the tray"),
                                  {QString()}, {}};
    // An empty text is contained in every other one, so a comparison made the wrong way round
    // would find this item for each query.
    EXPECT_FALSE(item.matches(QStringLiteral("x")));
}

TEST(SettingsSearchItem, IdIsSectionAndTitle)
{
    const SettingsSearchItem one{QStringLiteral("general"), QStringLiteral("Sound"), std::nullopt, {}, {}};
    const SettingsSearchItem two{QStringLiteral("general"), QStringLiteral("Sound"), QStringLiteral("other"), {}, {}};
    EXPECT_EQ(one.id(), QStringLiteral("general|Sound"));
    // The subtitle is not part of the id, so two rows of one section need different titles to have
    // different ids.
    EXPECT_EQ(one.id(), two.id());
}
