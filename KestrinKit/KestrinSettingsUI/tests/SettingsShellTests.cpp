/*
 * Runs the whole settings shell over a small catalogue of sections, rows and bound settings. The
 * navigation object is the hub: typing, clicks, shortcuts and direct calls change its section or
 * query, and the shell follows with the sidebar, the window title and either a section's page or
 * the search results. Tests set the navigation or use the widgets, then check both the navigation
 * and what is shown. Those that click or check visibility show the window first, and updates that
 * may come later are waited for.
 */
#include "TestCatalogue.h"

#include "KestrinKit/KestrinSettingsUI/AppHeader.h"
#include "KestrinKit/KestrinSettingsUI/DividedRows.h"
#include "KestrinKit/KestrinSettingsUI/MenuLabel.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSearchResults.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSidebar.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

// The pattern covers all cases of the parameterised suite below, which activates its window to use
// shortcuts.
BRACKWEN_TAKES_THE_FOCUS("BackForwardKeys.*");

using namespace kestrin;
using namespace kestrin::testing;

namespace {

// Shown and laid out, so that a click lands on it.
bool waitShown(QWidget* widget)
{
    return brackwen::testing::runUntil([widget] { return widget->isVisible() && !widget->rect().isEmpty(); });
}

// A shell over the test catalogue, in a window of its own.
struct SettingsShellFixture {
    // The settings and the navigation stand before the window because the shell inside it works on
    // both; in reverse order of destruction the window and shell go first.
    TestSettings settings;
    SettingsNavigation navigation{QStringLiteral("general")};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Not owned here: the window is its parent and deletes it.
    SettingsShell* shell;

    // Passing std::nullopt, unlike the default text, leaves the header to show the application
    // version. The callbacks below capture this, so the fixture has to stay where it was built.
    explicit SettingsShellFixture(std::optional<QString> subtitle = QStringLiteral("Test build"))
    {
        shell = new SettingsShell(
            &navigation, testBlocks(), std::move(subtitle), [this] { return testSearchItems(settings); },
            [this](const QString& section) { return testPage(settings, section); }, nullptr, window.get());
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shell);
        window->resize(880, 620);
    }

    // Enters the text through the sidebar's field key by key, so the navigation sees the query
    // grow: "sound" passes through "s", "so" and so on. The field is cleared first, so an earlier
    // text is replaced rather than extended.
    void type(const QString& query)
    {
        QLineEdit* field = shell->sidebar()->searchField();
        field->clear();
        field->setFocus();
        QTest::keyClicks(field, query);
    }

    // Gives the titles in the order shown. The list is empty both when no search is on and when
    // the section has no rows, so tests that must tell these apart check results() first.
    QStringList resultTitles(const QString& section) const
    {
        QStringList titles;
        if (shell->results())
            for (SettingRow* row : shell->results()->shownRows(section))
                titles.append(row->title());
        return titles;
    }
};

// A query and what it should find. The sidebar list is expected of the results view too, and the
// last two lists are row titles in those sections.
struct SearchCase {
    const char* name;
    const char* query;
    QStringList sidebar;
    QStringList screenshots;
    QStringList recording;
};

// The case's name, in test listings and failures.
void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

class SearchCases : public ::testing::TestWithParam<SearchCase> {};

} // namespace

TEST_P(SearchCases, FindsRowsGroupedBySection)
{
    const SearchCase& c = GetParam();
    SettingsShellFixture f;
    // The query is a plain char string that may hold Cyrillic, so it is read as UTF-8.
    f.navigation.setQuery(QString::fromUtf8(c.query));
    EXPECT_EQ(f.shell->sidebar()->shownSections(), c.sidebar);
    ASSERT_NE(f.shell->results(), nullptr);
    // While searching, the results view itself takes the place of the section's page.
    EXPECT_EQ(f.shell->shownDetail(), f.shell->results());
    EXPECT_EQ(f.shell->results()->shownSections(), c.sidebar);
    EXPECT_EQ(f.resultTitles(QStringLiteral("screenshots")), c.screenshots);
    EXPECT_EQ(f.resultTitles(QStringLiteral("recording")), c.recording);
}

// "  TIMER " is trimmed and matched without regard to case. A row need not match by title:
// "shutter" finds "Play sound", and "capture" finds two rows whose titles lack the word. "record"
// finds a section by its own title, so the section is listed with no rows. The lambda turns the
// names into test names, which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchCases,
    ::testing::Values(
        SearchCase{"PaddedUpperCase", "  TIMER ", {"screenshots", "recording"}, {"Self-Timer"}, {"Countdown"}},
        SearchCase{"RussianKeyword", "таймер", {"screenshots"}, {"Self-Timer"}, {}},
        SearchCase{"RussianAccentless", "ОБРАТНЫЙ ОТСЧЕТ", {"recording"}, {}, {"Countdown"}},
        SearchCase{"TabsAndSubtitle", "\tshutter\t", {"screenshots"}, {"Play sound"}, {}},
        SearchCase{"KeywordOfTwoRows", "capture", {"screenshots"}, {"Play sound", "Self-Timer"}, {}},
        SearchCase{"SectionTitleOnly", "record", {"recording"}, {}, {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(SettingsShell, TrimsOnlySpacesAndTabs)
{
    EXPECT_EQ(SettingsShell::trimmedQuery(QStringLiteral(" \t timer \t")), QStringLiteral("timer"));
    // Line breaks at the ends stay, unlike what QString::trimmed would do.
    EXPECT_EQ(SettingsShell::trimmedQuery(QStringLiteral("\ntimer\n")), QStringLiteral("\ntimer\n"));
    EXPECT_EQ(SettingsShell::trimmedQuery(QStringLiteral("   ")), QString());

    // A line break is part of the query: nothing holds it.
    SettingsShellFixture f;
    f.navigation.setQuery(QStringLiteral("timer\n"));
    // The text left after trimming is not empty, so this is still a search, just one that finds
    // nothing.
    ASSERT_NE(f.shell->results(), nullptr);
    EXPECT_TRUE(f.shell->results()->showsPlaceholder());
}

TEST(SettingsShell, TypingSearchesAndTheTitleReadsSearch)
{
    SettingsShellFixture f;
    f.window->show();
    // The title is waited for, here and after typing, because it need not change within the same
    // call.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return f.window->windowTitle() == QStringLiteral("General"); }));
    f.type(QStringLiteral("sound"));
    EXPECT_EQ(f.navigation.query(), QStringLiteral("sound"));
    EXPECT_EQ(f.resultTitles(QStringLiteral("screenshots")), QStringList{QStringLiteral("Play sound")});
    EXPECT_TRUE(brackwen::testing::runUntil([&] { return f.window->windowTitle() == QStringLiteral("Search"); }));
    // No sidebar row is selected while searching.
    EXPECT_EQ(f.shell->sidebar()->selectedSection(), std::nullopt);
}

// Pins the difference between the two readings of blanks: the shell trims them away and goes on
// browsing, while the navigation still holds a query that is not empty and so has no selection.
TEST(SettingsShell, BlanksAreNoSearch)
{
    SettingsShellFixture f;
    f.window->show();
    f.navigation.setQuery(QStringLiteral("  \t "));
    EXPECT_EQ(f.shell->results(), nullptr);
    EXPECT_EQ(f.shell->shownDetail()->objectName(), QStringLiteral("general"));
    EXPECT_EQ(f.shell->sidebar()->shownSections().size(), 4);
    EXPECT_EQ(f.shell->sidebar()->selectedSection(), std::nullopt); // the query is not empty
    EXPECT_EQ(f.shell->title(), QStringLiteral("General"));
    // Asking for the items builds the whole list, so blanks must not cause it.
    EXPECT_EQ(f.shell->searchItemsCalls(), 0);
}

TEST(SettingsShell, NothingFoundNamesTheTrimmedQuery)
{
    SettingsShellFixture f;
    f.navigation.setQuery(QStringLiteral("  zebra  "));
    ASSERT_NE(f.shell->results(), nullptr);
    EXPECT_TRUE(f.shell->results()->showsPlaceholder());
    // The message quotes the query without the blanks around it.
    EXPECT_TRUE(f.shell->results()->placeholderText().contains(QStringLiteral("“zebra”")));
    EXPECT_TRUE(f.shell->sidebar()->shownSections().isEmpty());
}

TEST(SettingsShell, ASectionFoundByTitleAloneShowsItsHeaderWithoutCard)
{
    SettingsShellFixture f;
    // Needed for isVisible below, which is false for a widget whose window is not shown.
    f.window->show();
    f.navigation.setQuery(QStringLiteral("record"));
    ASSERT_NE(f.shell->results(), nullptr);
    QWidget* header = f.shell->results()->sectionHeader(QStringLiteral("recording"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(f.shell->results()->shownRows(QStringLiteral("recording")).isEmpty());
    // The card exists but is hidden, as the section has no matching row to put in it.
    const auto cards = header->parentWidget()->findChildren<SettingsCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_FALSE(cards.first()->isVisible());
}

TEST(SettingsShell, ALiveControlInTheResultsChangesTheSameSetting)
{
    SettingsShellFixture f;
    f.window->show();
    f.navigation.goTo(QStringLiteral("screenshots"));
    // This pointer is used again after the search has begun, so the page must stay alive behind
    // the results.
    auto* pageSwitch = f.shell->shownDetail()->findChild<SwitchControl*>();
    ASSERT_NE(pageSwitch, nullptr);
    ASSERT_TRUE(pageSwitch->isChecked());

    f.navigation.setQuery(QStringLiteral("sound"));
    const auto rows = f.shell->results()->shownRows(QStringLiteral("screenshots"));
    ASSERT_EQ(rows.size(), 1);
    auto* resultSwitch = qobject_cast<SwitchControl*>(rows.first()->control());
    ASSERT_NE(resultSwitch, nullptr);
    // The results build a control of their own; it and the page's are tied together just through
    // the setting both are bound to.
    ASSERT_NE(resultSwitch, pageSwitch);
    ASSERT_TRUE(waitShown(resultSwitch));

    QTest::mouseClick(resultSwitch, Qt::LeftButton);
    EXPECT_FALSE(f.settings.playSound());
    // Exactly one write: the page's switch follows the change without writing the setting again.
    EXPECT_EQ(f.settings.writes, 1);
    EXPECT_FALSE(pageSwitch->isChecked());

    // And back from the page's side.
    f.settings.setPlaySound(true);
    EXPECT_TRUE(resultSwitch->isChecked());
}

TEST(SettingsShell, APickerInTheResultsWritesTheSetting)
{
    SettingsShellFixture f;
    f.navigation.setQuery(QStringLiteral("timer"));
    const auto rows = f.shell->results()->shownRows(QStringLiteral("screenshots"));
    ASSERT_EQ(rows.size(), 1);
    auto* picker = qobject_cast<MenuPicker*>(rows.first()->control());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->label()->text(), QStringLiteral("5 s"));
    // The third entry, 10 s. Triggering the action works without opening the menu, so the window
    // need not be shown.
    picker->menu()->actions().at(2)->trigger();
    EXPECT_EQ(f.settings.timerSeconds(), 10);
    EXPECT_EQ(picker->label()->text(), QStringLiteral("10 s"));
}

TEST(SettingsShell, ShowAndSectionHeadersEndTheSearchThere)
{
    SettingsShellFixture f;
    f.window->show();
    f.navigation.setQuery(QStringLiteral("fps"));
    const auto rows = f.shell->results()->shownRows(QStringLiteral("recording"));
    ASSERT_EQ(rows.size(), 1);
    // This row has no live control in the results; its button leads to the section instead.
    auto* show = qobject_cast<PillButton*>(rows.first()->control());
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("Show"));
    ASSERT_TRUE(waitShown(show));
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(f.navigation.current(), QStringLiteral("recording"));
    EXPECT_EQ(f.navigation.query(), QString());
    // One entry: the click made a single move from general to recording, and ending the search
    // added none.
    EXPECT_EQ(f.navigation.backHistory(), QStringList{QStringLiteral("general")});
    // Browsing again: no result row, nor its control, is left.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return f.window->findChildren<SettingsSearchResults*>().isEmpty(); }));
    EXPECT_EQ(f.shell->shownDetail()->objectName(), QStringLiteral("recording"));

    // The header of the section already current only clears the query.
    f.navigation.setQuery(QStringLiteral("fps"));
    // Fetched again because the new search has a results view of its own.
    QWidget* header = f.shell->results()->sectionHeader(QStringLiteral("recording"));
    ASSERT_TRUE(waitShown(header));
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(f.navigation.query(), QString());
    // Still the one entry from before, so going to the current section was not recorded.
    EXPECT_EQ(f.navigation.backHistory(), QStringList{QStringLiteral("general")});
}

TEST(SettingsShell, ClickingASidebarRowEndsTheSearch)
{
    SettingsShellFixture f;
    f.window->show();
    f.navigation.setQuery(QStringLiteral("timer"));
    QListWidget* list = f.shell->sidebar()->list();
    // Taken while the search is on, when the sidebar lists just the found sections; ending the
    // search changes the rows and would make the rectangle out of date.
    const QRect row = f.shell->sidebar()->rowRect(QStringLiteral("recording"));
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(waitShown(list));
    // The click goes to the viewport, as that is the widget of an item view that receives mouse
    // events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(f.navigation.current(), QStringLiteral("recording"));
    EXPECT_EQ(f.navigation.query(), QString());
    // The field has to follow the navigation, or the old text would stay there with no search
    // behind it.
    EXPECT_EQ(f.shell->sidebar()->searchField()->text(), QString());
    EXPECT_EQ(f.shell->sidebar()->selectedSection(), QStringLiteral("recording"));
    EXPECT_EQ(f.shell->shownDetail()->objectName(), QStringLiteral("recording"));
}

namespace {

// Shortcuts pressed one after another, and the section and enabled actions expected at the end.
// Each walk starts on recording, with general and screenshots behind it.
struct KeyWalk {
    const char* name;
    QList<int> keys; // Qt::Key_BracketLeft (back) or Qt::Key_BracketRight (forward), with Ctrl
    QString current;
    bool backEnabled;
    bool forwardEnabled;
};

// The case's name, in test listings and failures.
void PrintTo(const KeyWalk& c, std::ostream* out)
{
    *out << c.name;
}

class BackForwardKeys : public ::testing::TestWithParam<KeyWalk> {};

} // namespace

TEST_P(BackForwardKeys, MoveThroughTheHistory)
{
    const KeyWalk& walk = GetParam();
    SettingsShellFixture f;
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->activateWindow();
    // Shortcuts work only in the active window, and being exposed does not make a window active.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return f.window->isActiveWindow(); }));
    f.navigation.goTo(QStringLiteral("screenshots"));
    f.navigation.goTo(QStringLiteral("recording"));
    // Set after the moves, since each of them would have cleared it.
    f.navigation.setQuery(QStringLiteral("timer"));
    for (const int key : walk.keys)
        QTest::keyClick(f.window.get(), Qt::Key(key), Qt::ControlModifier);
    EXPECT_EQ(f.navigation.current(), walk.current);
    EXPECT_EQ(f.shell->backAction()->isEnabled(), walk.backEnabled);
    EXPECT_EQ(f.shell->forwardAction()->isEnabled(), walk.forwardEnabled);
    // A walk that ends elsewhere has moved, so its search must be over. Those ending on recording
    // are left out, because some of them never moved and keep the query.
    if (!walk.keys.isEmpty() && walk.current != QStringLiteral("recording")) {
        EXPECT_EQ(f.navigation.query(), QString());
    }
}

// BackTwice goes from recording over screenshots to general, where back is disabled and both
// sections lie ahead. BackPastTheStart presses once more and must end in the same state.
// BackAndForward returns to recording with nothing ahead.
INSTANTIATE_TEST_SUITE_P(
    Table, BackForwardKeys,
    ::testing::Values(KeyWalk{"None", {}, "recording", true, false},
                      KeyWalk{"BackOnce", {Qt::Key_BracketLeft}, "screenshots", true, true},
                      KeyWalk{"BackTwice", {Qt::Key_BracketLeft, Qt::Key_BracketLeft}, "general", false, true},
                      KeyWalk{"BackPastTheStart",
                              {Qt::Key_BracketLeft, Qt::Key_BracketLeft, Qt::Key_BracketLeft},
                              "general",
                              false,
                              true},
                      KeyWalk{"BackAndForward", {Qt::Key_BracketLeft, Qt::Key_BracketRight}, "recording", true, false},
                      KeyWalk{"ForwardWithNothingAhead", {Qt::Key_BracketRight}, "recording", true, false}),
    [](const ::testing::TestParamInfo<KeyWalk>& info) { return std::string(info.param.name); });

TEST(SettingsShell, ForwardWithNothingAheadKeepsTheSearch)
{
    SettingsShellFixture f;
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    f.navigation.setQuery(QStringLiteral("timer"));
    // The fixture starts with no history in either direction, so neither action may move the
    // navigation or clear the query.
    f.shell->forwardAction()->trigger();
    f.shell->backAction()->trigger();
    EXPECT_EQ(f.navigation.query(), QStringLiteral("timer"));
}

TEST(SettingsShell, TheHeaderReadsTheVersionWhenNoSubtitleIsGiven)
{
    // The version belongs to the whole process, so it is kept here and put back at the end for the
    // other tests.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    {
        // Made after the version is set, so that the header is built with it in place; the block
        // ends this shell before the next version comes.
        SettingsShellFixture f(std::nullopt);
        EXPECT_EQ(f.shell->sidebar()->header()->subtitleLabel()->text(), QStringLiteral("Version —"));
    }
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4"));
    {
        SettingsShellFixture f(std::nullopt);
        EXPECT_EQ(f.shell->sidebar()->header()->subtitleLabel()->text(), QStringLiteral("Version 1.4"));
    }
    // The checks above are EXPECT, which carry on after a failure. An ASSERT would return early
    // and leave the changed version behind.
    QCoreApplication::setApplicationVersion(before);
}

TEST(SettingsShell, SearchItemsAreAskedOncePerQueryAndNeverWhileBrowsing)
{
    SettingsShellFixture f;
    f.navigation.goTo(QStringLiteral("screenshots"));
    EXPECT_EQ(f.shell->searchItemsCalls(), 0);
    f.navigation.setQuery(QStringLiteral("t"));
    f.navigation.setQuery(QStringLiteral("ti"));
    // One call for each of the two queries, so the rows and the sidebar must share one answer.
    EXPECT_EQ(f.shell->searchItemsCalls(), 2);
}

TEST(SettingsShell, ResultRowsFollowTheOrderOfTheItemsWhateverWasFoundFirst)
{
    SettingsShellFixture f;
    // Finds just "Self-Timer", so its row is made first. The next query adds "Play sound", which
    // has to go before that row and not after it.
    f.navigation.setQuery(QStringLiteral("delay"));
    EXPECT_EQ(f.resultTitles(QStringLiteral("screenshots")), QStringList{QStringLiteral("Self-Timer")});
    f.navigation.setQuery(QStringLiteral("capture"));
    EXPECT_EQ(f.resultTitles(QStringLiteral("screenshots")),
              (QStringList{QStringLiteral("Play sound"), QStringLiteral("Self-Timer")}));
    // Laid out in that order too, one divider between them.
    const auto rows = f.shell->results()->shownRows(QStringLiteral("screenshots"));
    // The visible order is read from the container itself, as shownRows might sort its answer
    // while the layout kept the order of creation.
    auto* divided = qobject_cast<DividedRows*>(rows.first()->parentWidget());
    ASSERT_NE(divided, nullptr);
    QStringList laidOut;
    // A row that no longer matches may stay in the container, hidden, so it is skipped.
    for (QWidget* row : divided->rows())
        if (!row->isHidden())
            laidOut.append(static_cast<SettingRow*>(row)->title());
    EXPECT_EQ(laidOut, (QStringList{QStringLiteral("Play sound"), QStringLiteral("Self-Timer")}));
    EXPECT_EQ(divided->dividers().size(), 1);
}

TEST(SettingsShell, ManyResultsAreMadeAFewAtATimeAndEndInOrder)
{
    SettingsNavigation navigation(QStringLiteral("general"));
    TestSettings settings;
    // Options 0 to 29 belong to screenshots and 30 to 59 to recording. The list is declared before
    // the shell because the shell's callback reads it by reference.
    QList<SettingsSearchItem> items;
    for (int i = 0; i < 60; ++i)
        items.append({i < 30 ? QStringLiteral("screenshots") : QStringLiteral("recording"),
                      QStringLiteral("Option %1").arg(i), std::nullopt, {}, [&settings] {
                          return new SwitchControl(settings.playSoundBinding());
                      }});
    SettingsShell shell(&navigation, testBlocks(), QStringLiteral("Test"), [&] { return items; },
                        [&](const QString& section) { return testPage(settings, section); });
    shell.resize(880, 620);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));

    // Reads results() anew on each call and does not check it for null, so it may be used just
    // while a search is on.
    const auto titles = [&](const QString& section) {
        QStringList found;
        for (SettingRow* row : shell.results()->shownRows(section))
            found.append(row->title());
        return found;
    };
    // The upper end is left out: from 30 to 60 gives "Option 30" to "Option 59".
    const auto expected = [](int from, int to, int step = 1) {
        QStringList made;
        for (int i = from; i < to; i += step)
            made.append(QStringLiteral("Option %1").arg(i));
        return made;
    };
    navigation.setQuery(QStringLiteral("option"));
    // The first rows at once, at the top.
    EXPECT_GE(titles(QStringLiteral("screenshots")).size(), SettingsSearchResults::rowsAlways);
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return shell.results()->complete(); }));
    EXPECT_EQ(titles(QStringLiteral("screenshots")), expected(0, 30));
    EXPECT_EQ(titles(QStringLiteral("recording")), expected(30, 60));

    // Narrower: only those rows, in order, the others hidden.
    navigation.setQuery(QStringLiteral("option 5"));
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return shell.results()->complete(); }));
    EXPECT_EQ(titles(QStringLiteral("screenshots")), expected(5, 6));
    EXPECT_EQ(titles(QStringLiteral("recording")), expected(50, 60));
    EXPECT_EQ(shell.results()->shownSections(), (QStringList{QStringLiteral("screenshots"), QStringLiteral("recording")}));
}

TEST(SettingsShell, AFooterStaysAtTheFootOfTheSidebarOutsideTheList)
{
    for (const bool withFooter : {false, true}) {
        SettingsNavigation navigation(QStringLiteral("general"));
        TestSettings settings;
        QWidget* footer = withFooter ? new PillButton(QStringLiteral("Help")) : nullptr;
        SettingsShell shell(&navigation, testBlocks(), QStringLiteral("Test"), [&] { return testSearchItems(settings); },
                            [&](const QString& section) { return testPage(settings, section); }, footer);
        shell.resize(880, 300);
        shell.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
        SettingsSidebar* sidebar = shell.sidebar();
        QListWidget* list = sidebar->list();
        const int listBottom = list->geometry().bottom();
        if (!withFooter) {
            // QRect::bottom() is the last pixel inside, so the list reaches the lower edge of the
            // sidebar when there is no footer.
            EXPECT_EQ(listBottom, sidebar->height() - 1);
            continue;
        }
        ASSERT_TRUE(waitShown(footer));
        // The footer's own geometry is relative to its direct parent, so it is mapped into the
        // sidebar to be compared with the list and the sidebar's size.
        const QRect shown(footer->mapTo(sidebar, QPoint()), footer->size());
        EXPECT_FALSE(list->isAncestorOf(footer));
        // The footer keeps 10 pixels free below it: in a sidebar 300 high its last pixel row is
        // 289.
        EXPECT_EQ(shown.bottom(), sidebar->height() - 1 - 10);
        EXPECT_GT(shown.top(), listBottom);
        // One pixel of difference is allowed, because halving an odd width rounds.
        EXPECT_LE(std::abs(shown.center().x() - sidebar->width() / 2), 1);
    }
}
