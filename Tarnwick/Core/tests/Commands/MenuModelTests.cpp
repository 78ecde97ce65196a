/*
 * Checks the menu model against one table that lists each entry with its text, group and action.
 * Free functions map an item to its group and action, and a group back to its items.
 * MenuLayout::split builds on that grouping: given a set of hidden items, it divides the menu into
 * sections to show and sections for more. Both parts keep menu order, and a group with no entries
 * in a part gets no section there.
 */
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Commands/MenuGroup.h"
#include "Tarnwick/Core/Commands/MenuItem.h"
#include "Tarnwick/Core/Commands/MenuLayout.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// One row of the expected menu. text is the raw value of item and is checked in both directions.
struct Entry {
    MenuItem item;
    const char* text;
    MenuGroup group;
    AppAction action;
};

// Plain capture entries differ only in mode; the entries that recognize text or pin spell out
// their follow-up in the table.
AppAction standard(CaptureMode mode)
{
    return AppAction::capture(mode, CaptureFollowUp::standard);
}

// The whole menu, in order.
std::vector<Entry> menu()
{
    using G = MenuGroup;
    // Row order counts, because the test compares row i with the i-th case of MenuItem. The groups
    // hold 6, 3, 4, 5 and 4 rows, 22 in all.
    return {
        {MenuItem::captureArea, "captureArea", G::capture, standard(CaptureMode::area)},
        {MenuItem::capturePreviousArea, "capturePreviousArea", G::capture, standard(CaptureMode::previousArea)},
        {MenuItem::captureFullscreen, "captureFullscreen", G::capture, standard(CaptureMode::fullscreen)},
        {MenuItem::captureWindow, "captureWindow", G::capture, standard(CaptureMode::window)},
        {MenuItem::captureScrolling, "captureScrolling", G::capture, standard(CaptureMode::scrolling)},
        {MenuItem::captureTimed, "captureTimed", G::capture, standard(CaptureMode::timedArea)},
        {MenuItem::recordArea, "recordArea", G::record, AppAction::record(RecordMode::area)},
        {MenuItem::recordWindow, "recordWindow", G::record, AppAction::record(RecordMode::window)},
        {MenuItem::recordFullscreen, "recordFullscreen", G::record, AppAction::record(RecordMode::fullscreen)},
        {MenuItem::recognizeText, "recognizeText", G::textAndPins,
         AppAction::capture(CaptureMode::area, CaptureFollowUp::recognizeText)},
        {MenuItem::recognizeTextFromFile, "recognizeTextFromFile", G::textAndPins, AppAction::recognizeTextFromFile()},
        {MenuItem::captureAndPin, "captureAndPin", G::textAndPins,
         AppAction::capture(CaptureMode::area, CaptureFollowUp::pin)},
        {MenuItem::pinLast, "pinLast", G::textAndPins, AppAction::pin(PinCommand::pinLast())},
        {MenuItem::editLast, "editLast", G::editAndHistory, AppAction::editor(EditorCommand::openLast())},
        {MenuItem::editClipboard, "editClipboard", G::editAndHistory, AppAction::editor(EditorCommand::openClipboard())},
        {MenuItem::openFile, "openFile", G::editAndHistory, AppAction::editor(EditorCommand::openFile())},
        {MenuItem::history, "history", G::editAndHistory, AppAction::openHistory()},
        {MenuItem::desktopIcons, "desktopIcons", G::editAndHistory, AppAction::toggleDesktopIcons()},
        {MenuItem::restoreThumbnail, "restoreThumbnail", G::thumbnails,
         AppAction::quickAccess(QuickAccessCommand::restoreLast())},
        {MenuItem::saveAllThumbnails, "saveAllThumbnails", G::thumbnails,
         AppAction::quickAccess(QuickAccessCommand::saveAll())},
        {MenuItem::closeAllThumbnails, "closeAllThumbnails", G::thumbnails,
         AppAction::quickAccess(QuickAccessCommand::closeAll())},
        {MenuItem::toggleThumbnails, "toggleThumbnails", G::thumbnails,
         AppAction::quickAccess(QuickAccessCommand::toggleVisibility())},
    };
}

// Each section is put in brackets, so a failure message shows where the entries were split as well
// as which ones are there.
std::string describe(const QList<QList<MenuItem>>& sections)
{
    std::string out;
    for (const auto& section : sections) {
        out += "[";
        for (const MenuItem item : section)
            out += rawValue(item).toStdString() + " ";
        out += "]";
    }
    return out;
}

} // namespace

TEST(MenuItem, TextsGroupsAndActionsInOrder)
{
    const auto entries = menu();
    const auto items = allCases<MenuItem>();
    // Ends the test when the counts differ, since the loop indexes both lists. An item added to
    // MenuItem therefore needs a row in menu too.
    ASSERT_EQ(items.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        EXPECT_EQ(items[i], e.item) << e.text;
        EXPECT_EQ(rawValue(e.item).toStdString(), e.text);
        // The text must also lead back to the item, which would fail if two items shared one text.
        EXPECT_EQ(fromRawValue<MenuItem>(QString::fromLatin1(e.text)), e.item) << e.text;
        EXPECT_EQ(group(e.item), e.group) << e.text;
        EXPECT_EQ(action(e.item), e.action) << e.text << " performs " << action(e.item).caseName().toStdString();
    }
}

TEST(MenuItem, FromTextTakesOnlyTheExactTexts)
{
    // Wrong capitals, a trailing space and an empty string are refused. So is captureTimedArea:
    // the item is captureTimed, although its action uses CaptureMode::timedArea.
    for (const char* text : {"History", "captureTimedArea", "", "history ", "CAPTUREAREA"})
        EXPECT_EQ(fromRawValue<MenuItem>(QString::fromLatin1(text)), std::nullopt) << '"' << text << '"';
}

TEST(MenuItem, OpenFileCarriesNoFile)
{
    const AppAction open = action(MenuItem::openFile);
    ASSERT_NE(open.as<AppAction::Editor>(), nullptr);
    const auto* file = open.as<AppAction::Editor>()->command.as<EditorCommand::OpenFile>();
    ASSERT_NE(file, nullptr);
    // The empty url sets this apart from an openFile command that already names its file.
    EXPECT_EQ(file->url, std::nullopt);
}

TEST(MenuGroup, FromIntAndItems)
{
    // Valid numbers run from 0 to 4, so -1 and 5 are the nearest values outside the range.
    EXPECT_EQ(menuGroupFromInt(-1), std::nullopt);
    EXPECT_EQ(menuGroupFromInt(5), std::nullopt);
    const MenuGroup groups[] = {MenuGroup::capture, MenuGroup::record, MenuGroup::textAndPins,
                                MenuGroup::editAndHistory, MenuGroup::thumbnails};
    // Given in the order of groups. Moving a menu entry to another group changes two of these
    // numbers.
    const qsizetype sizes[] = {6, 3, 4, 5, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(menuGroupFromInt(i), groups[i]) << i;
        EXPECT_EQ(items(groups[i]).size(), sizes[i]) << i;
    }
    EXPECT_EQ(items(MenuGroup::textAndPins), (QList<MenuItem>{MenuItem::recognizeText, MenuItem::recognizeTextFromFile,
                                                               MenuItem::captureAndPin, MenuItem::pinLast}));
}

TEST(MenuLayout, NothingHiddenShowsFiveSections)
{
    const auto sections = MenuLayout::split({});
    ASSERT_EQ(sections.shown.size(), 5) << describe(sections.shown);
    EXPECT_TRUE(sections.more.isEmpty());
    // The group values 0 to 4 follow menu order, so section i must hold exactly the items of group
    // i.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sections.shown[i], items(MenuGroup(i))) << i;
}

TEST(MenuLayout, HiddenEntriesMoveToMoreInMenuOrder)
{
    struct Case {
        const char* name;
        MenuItemSet hidden;
        QList<QList<MenuItem>> shown;
        QList<QList<MenuItem>> more;
    };
    const auto capture = items(MenuGroup::capture);
    const auto record = items(MenuGroup::record);
    const auto text = items(MenuGroup::textAndPins);
    const auto edit = items(MenuGroup::editAndHistory);
    const auto thumbnails = items(MenuGroup::thumbnails);
    const auto every = allCases<MenuItem>();
    // A fully hidden group leaves no empty section behind: hiding the three recording entries
    // gives four shown sections and one in more. In the second case history is named first in the
    // hidden set, yet the captureWindow section comes first in more, as in the menu. Hiding every
    // entry leaves no shown sections at all.
    const Case cases[] = {
        {"all recording entries",
         {MenuItem::recordArea, MenuItem::recordWindow, MenuItem::recordFullscreen},
         {capture, text, edit, thumbnails},
         {record}},
        {"one of two groups",
         {MenuItem::history, MenuItem::captureWindow},
         {{MenuItem::captureArea, MenuItem::capturePreviousArea, MenuItem::captureFullscreen,
           MenuItem::captureScrolling, MenuItem::captureTimed},
          record,
          text,
          {MenuItem::editLast, MenuItem::editClipboard, MenuItem::openFile, MenuItem::desktopIcons},
          thumbnails},
         {{MenuItem::captureWindow}, {MenuItem::history}}},
        {"every entry",
         MenuItemSet(every.begin(), every.end()),
         {},
         {capture, record, text, edit, thumbnails}},
    };
    for (const auto& c : cases) {
        const auto sections = MenuLayout::split(c.hidden);
        EXPECT_EQ(sections.shown, c.shown) << c.name << ": " << describe(sections.shown);
        EXPECT_EQ(sections.more, c.more) << c.name << ": " << describe(sections.more);
    }
}
