/*
 * Checks the settings catalog as data and as built controls. The catalog is asked for its cards
 * again after a change of the store, the desktop name or the microphone list, and the tests
 * compare row counts, titles, footers and menu entries with fixed tables. Where behaviour matters,
 * a control is made from its row, clicked or triggered, and the store or the launcher is read
 * afterwards. The store and the catalog come from the shared fixture, and the desktop name is an
 * environment variable that a scoped object sets and puts back.
 */
#include "SettingsTestSupport.h"

#include "KestrinKit/KestrinSettingsUI/MenuLabel.h"
#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "Tarnwick/Core/Commands/MenuItem.h"
#include "Tarnwick/Platform/System/ProgramLaunching.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

namespace tarnwick::testing {

namespace {

class SettingsCatalogTest : public SettingsFixture { };

QStringList titlesOf(const QList<kestrin::SettingsSearchItem>& items)
{
    QStringList titles;
    for (const kestrin::SettingsSearchItem& item : items)
        titles.append(item.title);
    return titles;
}

// Filters with the item's own matches and keeps the order, so a test sees what a query would find
// in the catalog.
QList<kestrin::SettingsSearchItem> found(const QList<kestrin::SettingsSearchItem>& items, const QString& query)
{
    QList<kestrin::SettingsSearchItem> result;
    for (const kestrin::SettingsSearchItem& item : items) {
        if (item.matches(query))
            result.append(item);
    }
    return result;
}

// Gives one number per card, so comparing with {6, 4, 3} checks that there are three cards as well
// as how many rows each has.
QList<int> rowCounts(const QList<SettingsGroup>& groups)
{
    QList<int> counts;
    for (const SettingsGroup& group : groups)
        counts.append(int(group.rows.size()));
    return counts;
}

// Reads the entries in menu order, so the comparisons below check the order too.
QStringList menuTitles(kestrin::MenuPicker& picker)
{
    QStringList titles;
    for (QAction* action : picker.menu()->actions())
        titles.append(action->text());
    return titles;
}

// Names the desktop session for the catalog while it lives, as the session would.
class CurrentDesktopNamed {
public:
    // The old value is read in the initializer list, before the body overwrites the variable. An
    // unset variable is kept as nullopt, apart from one that is set but empty.
    explicit CurrentDesktopNamed(const QByteArray& names)
        : m_saved(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt)
    {
        qputenv(variable, names);
    }
    ~CurrentDesktopNamed()
    {
        // Puts back the exact earlier state: a variable that was not set is removed again rather
        // than left empty.
        if (m_saved)
            qputenv(variable, *m_saved);
        else
            qunsetenv(variable);
    }
    // A copy would restore the variable a second time, perhaps after another object had named a
    // new desktop.
    CurrentDesktopNamed(const CurrentDesktopNamed&) = delete;
    CurrentDesktopNamed& operator=(const CurrentDesktopNamed&) = delete;

private:
    static constexpr const char* variable = "XDG_CURRENT_DESKTOP";
    std::optional<QByteArray> m_saved;
};

// Remembers what it was asked to start instead of starting it.
class StartedPrograms final : public ProgramLaunching {
public:
    // Program and arguments go into one list, for example {"gnome-control-center", "keyboard"}, so
    // one comparison covers the whole command. The answer is true, as for a start that worked.
    bool launch(const QString& program, const QStringList& arguments) override
    {
        started.append(QStringList{program} + arguments);
        return true;
    }
    QList<QStringList> started;
};

} // namespace

TEST(SettingsSectionTest, RawValuesAreTheCaseNamesExactly)
{
    EXPECT_EQ(fromRawValue<SettingsSection>(u"quickAccess"), SettingsSection::quickAccess);
    // A difference in case, an added space or an empty text gives no section; the lookup does not
    // try to be lenient.
    for (const char* wrong : {"QuickAccess", "Quick Access", ""})
        EXPECT_EQ(fromRawValue<SettingsSection>(QString::fromLatin1(wrong)), std::nullopt) << wrong;
    // Joining the blocks must give the full list in the same order, so a section that is missing
    // from a block, repeated or moved makes the comparison fail.
    QList<SettingsSection> flattened;
    for (const QList<SettingsSection>& block : SettingsSections::blocks())
        flattened += block;
    EXPECT_EQ(flattened, SettingsSections::all());
    EXPECT_EQ(SettingsSections::blocks(),
              (QList<QList<SettingsSection>>{{SettingsSection::general, SettingsSection::menu},
                                             {SettingsSection::screenshots, SettingsSection::capture,
                                              SettingsSection::recording, SettingsSection::quickAccess,
                                              SettingsSection::history, SettingsSection::text},
                                             {SettingsSection::shortcuts, SettingsSection::about}}));
    EXPECT_EQ(SettingsSections::title(SettingsSection::capture), QStringLiteral("Capturing"));
}

TEST(SettingsGroupTest, AGroupIsKnownByItsTitleElseItsFirstRow)
{
    const SettingsRow keep = SettingsRow::make(QStringLiteral("Keep line breaks"), std::nullopt, {}, {});
    // The title wins even when a row exists; without a title the first row's name is used, and
    // with neither the id is empty.
    EXPECT_EQ((SettingsGroup{QStringLiteral("Saving"), std::nullopt, {keep}}.id()), QStringLiteral("Saving"));
    EXPECT_EQ((SettingsGroup{std::nullopt, std::nullopt, {keep}}.id()), QStringLiteral("Keep line breaks"));
    EXPECT_EQ((SettingsGroup{std::nullopt, std::nullopt, {}}.id()), QString());
    EXPECT_EQ(keep.id, keep.title);
}

TEST_F(SettingsCatalogTest, EveryPaneHasItsCardsAndRows)
{
    // Each list holds the row counts of the pane's cards in order; {1, 2} for history means a card
    // of one row, then a card of two.
    const struct {
        SettingsSection section;
        QList<int> rows;
    } cases[] = {
        {SettingsSection::general, {3}},
        {SettingsSection::menu, {6, 3, 4, 5, 4}},
        {SettingsSection::screenshots, {6, 4, 3}},
        // No notch on these screens: "Image" holds three rows.
        {SettingsSection::capture, {2, 3}},
        {SettingsSection::recording, {5, 4, 4, 1, 1}},
        {SettingsSection::quickAccess, {3}},
        {SettingsSection::history, {1, 2}},
        {SettingsSection::text, {1}},
        // On GNOME the editor card ends with the desktop's own screenshot keys.
        {SettingsSection::shortcuts, {9, 4, 4, 4, 2, 5}},
        {SettingsSection::about, {}},
    };
    // Must be in place before the cards are built, since the last shortcuts card depends on it:
    // five rows here, four on a desktop without a known keyboard page.
    const CurrentDesktopNamed gnome("GNOME");
    for (const auto& c : cases)
        EXPECT_EQ(rowCounts(catalog.groups(c.section)), c.rows) << rawText(c.section);

    // With reporting configured, the General card grows from three rows to four, and the added row
    // comes last.
    catalog.setReportsConfigured([] { return true; });
    const QList<SettingsGroup> general = catalog.general();
    ASSERT_EQ(general.first().rows.size(), 4);
    EXPECT_EQ(general.first().rows.last().title, QStringLiteral("Send error reports"));
}

TEST_F(SettingsCatalogTest, TheDesktopsOwnScreenshotKeysAreOfferedWhereItHasAPageToOpen)
{
    // An empty command marks a desktop for which no row is expected. "ubuntu:GNOME" is a
    // colon-separated list of names, and GNOME has to be recognised inside it.
    const struct {
        const char* desktop;
        QStringList command;
    } cases[] = {
        {"GNOME", {QStringLiteral("gnome-control-center"), QStringLiteral("keyboard")}},
        {"ubuntu:GNOME", {QStringLiteral("gnome-control-center"), QStringLiteral("keyboard")}},
        {"KDE", {QStringLiteral("systemsettings"), QStringLiteral("kcm_keys")}},
        {"XFCE", {}},
        {"", {}},
    };
    StartedPrograms programs;
    catalog.setProgramLauncher(&programs);
    const QString title = QStringLiteral("System screenshot shortcuts");
    for (const auto& c : cases) {
        // Lives for one round of the loop and puts the variable back at its end, so the rounds do
        // not affect each other. The shortcuts pane is built after it.
        const CurrentDesktopNamed desktop(c.desktop);
        // Commands of the round before must go, or the check for an empty list before the press
        // would fail.
        programs.started.clear();
        const SettingsGroup editor = catalog.shortcuts().constLast();
        ASSERT_EQ(editor.title, QStringLiteral("Editor"));
        // Without a page to open, the row and the footer are both absent and the card keeps its
        // four shortcut rows. The rest of the round needs the button, so it is skipped.
        if (c.command.isEmpty()) {
            EXPECT_EQ(row({editor}, title), nullptr) << c.desktop;
            EXPECT_EQ(editor.footer, std::nullopt) << c.desktop << ": no hint without the row";
            EXPECT_EQ(editor.rows.size(), 4) << c.desktop;
            continue;
        }
        // An assertion rather than an expectation, because the lines below read the last row.
        ASSERT_EQ(editor.rows.size(), 5) << c.desktop;
        EXPECT_EQ(editor.rows.last().title, title) << c.desktop;
        // Without keywords of its own, the row stays out of the results for the shortcut words,
        // which the search test counts.
        EXPECT_TRUE(editor.rows.last().keywords.isEmpty());
        EXPECT_FALSE(editor.rows.last().subtitle.value_or(QString()).isEmpty()) << c.desktop << ": the desktop's keys";
        EXPECT_TRUE(editor.footer.has_value() && !editor.footer->isEmpty()) << c.desktop;
        const std::unique_ptr<QPushButton> button = control<QPushButton>({editor}, title);
        ASSERT_TRUE(button) << c.desktop;
        EXPECT_EQ(button->text(), QStringLiteral("Open Keyboard Shortcuts…"));
        EXPECT_TRUE(programs.started.isEmpty()) << "nothing starts before the press";
        button->click();
        // The whole list is compared, so one click has to start exactly one program with exactly
        // these arguments.
        EXPECT_EQ(programs.started, QList<QStringList>{c.command}) << c.desktop;
    }
}

TEST_F(SettingsCatalogTest, SearchFindsRowsByTitleKeywordAndCard)
{
    const QList<kestrin::SettingsSearchItem> items = catalog.searchItems();
    // Queries cover words from titles, Russian and English keywords, a file name token and values
    // such as "1080p". Further hits are allowed; the listed titles just have to be among them.
    const struct {
        const char* query;
        QStringList includes;
    } cases[] = {
        {"таймер", {QStringLiteral("Self-timer")}},
        {"{utc}", {QStringLiteral("File name")}},
        {"имя", {QStringLiteral("Ask for the file name")}},
        {"значок", {QStringLiteral("Show in tray")}},
        {"звук", {QStringLiteral("Shutter sound"), QStringLiteral("Record computer sound")}},
        {"OCR", {QStringLiteral("Keep line breaks")}},
        {"fps", {QStringLiteral("Frame rate")}},
        {"1080p", {QStringLiteral("Resolution")}},
        {"микрофон", {QStringLiteral("Record microphone")}},
        {"отсчёт", {QStringLiteral("Countdown")}},
        {"срок", {QStringLiteral("Keep screenshots")}},
        {"обои", {QStringLiteral("Cover with")}},
        {"JPG", {QStringLiteral("Format")}},
        {"Copy Image", {QStringLiteral("Copy Image")}},
    };
    for (const auto& c : cases) {
        // The queries are UTF-8 literals with Cyrillic in them, so they are decoded as UTF-8, not
        // Latin-1.
        const QStringList titles = titlesOf(found(items, QString::fromUtf8(c.query)));
        for (const QString& title : c.includes)
            EXPECT_TRUE(titles.contains(title)) << c.query << " → " << titles.join(u", ").toStdString();
    }
    EXPECT_FALSE(titlesOf(found(items, QStringLiteral("AVIF"))).contains(QStringLiteral("Format")))
        << "AVIF is offered but is no keyword";
    EXPECT_TRUE(found(items, QStringLiteral("notch")).isEmpty());

    // The shortcut words find the 27 shortcut rows and nothing else.
    for (const char* word : {"hotkey", "сочетание"}) {
        const QList<kestrin::SettingsSearchItem> shortcuts = found(items, QString::fromUtf8(word));
        // The six shortcut cards hold 9 + 4 + 4 + 4 + 2 + 4 = 27 such rows. The fifth row that
        // GNOME adds to the last card is not a shortcut and is not counted.
        EXPECT_EQ(shortcuts.size(), 27) << word;
        for (const kestrin::SettingsSearchItem& item : shortcuts)
            EXPECT_EQ(item.section, QStringLiteral("shortcuts")) << item.title.toStdString();
    }
    // Every menu row is found by "menu", under the Menu section.
    int menuRows = 0;
    // The comparison adds 1 or 0. Rows of other sections may match "menu" as well, so just those
    // of the Menu section are counted.
    for (const kestrin::SettingsSearchItem& item : found(items, QStringLiteral("menu")))
        menuRows += item.section == QStringLiteral("menu");
    // The five menu cards hold 6 + 3 + 4 + 5 + 4 = 22 rows.
    EXPECT_EQ(menuRows, 22);

    // The items and the panes are built under the same desktop name, so the optional desktop row
    // is in both counts or in neither.
    int rowsOfPanes = 0;
    for (SettingsSection section : SettingsSections::all()) {
        for (const SettingsGroup& group : catalog.groups(section))
            rowsOfPanes += int(group.rows.size());
    }
    EXPECT_EQ(items.size(), rowsOfPanes) << "one entry per row; About gives none";
    // The untitled General card adds one empty keyword; the titled cards add their title.
    EXPECT_EQ(items.first().keywords.last(), QString());
    // About has no rows, so the last item comes from the last shortcuts card, whose title is
    // "Editor".
    EXPECT_EQ(items.last().keywords.last(), QStringLiteral("Editor"));
}

TEST_F(SettingsCatalogTest, LabelsOfTheChoices)
{
    // The values sit at the edges of the wording. 59 still reads as seconds and 60 is the first
    // minute; 90 gives 1 min because the minutes are whole, and 600 gives 10. Zero has its own
    // word in four of the labels. 7 days become a week, while 90 stay days.
    const struct {
        QString label;
        const char* expected;
    } cases[] = {
        {SettingsCatalog::autoCloseLabel(0), "Never"},
        {SettingsCatalog::autoCloseLabel(59), "After 59 s"},
        {SettingsCatalog::autoCloseLabel(60), "After 1 min"},
        {SettingsCatalog::autoCloseLabel(90), "After 1 min"},
        {SettingsCatalog::autoCloseLabel(600), "After 10 min"},
        {SettingsCatalog::retentionLabel(0), "Forever"},
        {SettingsCatalog::retentionLabel(7), "1 week"},
        {SettingsCatalog::retentionLabel(90), "90 days"},
        {SettingsCatalog::heightLabel(0), "Like the screen"},
        {SettingsCatalog::heightLabel(2160), "4K (2160p)"},
        {SettingsCatalog::heightLabel(720), "720p"},
        {SettingsCatalog::countdownLabel(0), "Off"},
        {SettingsCatalog::countdownLabel(3), "3 s"},
        {SettingsCatalog::frameRateLabel(24), "24 fps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.label, QString::fromUtf8(c.expected));

    auto close = control<kestrin::MenuPicker>(catalog.quickAccess(), QStringLiteral("Close automatically"));
    ASSERT_TRUE(close);
    // The menu is compared whole: its entries, their labels and their order, with "Never" first
    // here and "Forever" last in the history menu.
    EXPECT_EQ(menuTitles(*close), (QStringList{"Never", "After 10 s", "After 30 s", "After 1 min", "After 5 min", "After 10 min"}));
    auto timer = control<kestrin::MenuPicker>(catalog.capture(), QStringLiteral("Self-timer"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(menuTitles(*timer), (QStringList{"3 s", "5 s", "10 s"}));
    auto keep = control<kestrin::MenuPicker>(catalog.history(), QStringLiteral("Keep screenshots"));
    ASSERT_TRUE(keep);
    EXPECT_EQ(menuTitles(*keep), (QStringList{"1 day", "1 week", "1 month", "90 days", "Forever"}));
    auto format = control<kestrin::MenuPicker>(catalog.screenshots(), QStringLiteral("Format"));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->label()->text(), QStringLiteral("JPEG")) << "the stored jpeg reads JPEG";
}

TEST_F(SettingsCatalogTest, TheAfterCaptureFooterWarnsOnlyWhenACaptureWouldReachNothingButTheHistory)
{
    // The warning needs three things together: no action after the capture, no copy and no file.
    // The other rows each change at least one of them and must give no footer.
    const struct {
        AfterCaptureAction after;
        bool copy;
        bool save;
        bool warns;
    } cases[] = {
        {AfterCaptureAction::openEditor, true, true, false},
        {AfterCaptureAction::nothing, false, false, true},
        {AfterCaptureAction::nothing, true, false, false},
        {AfterCaptureAction::nothing, false, true, false},
        {AfterCaptureAction::showThumbnail, false, false, false},
        {AfterCaptureAction::openEditor, false, false, false},
    };
    for (const auto& c : cases) {
        store.changeScreenshot([&](ScreenshotSettings& s) {
            s.afterCapture = c.after;
            s.copyToClipboard = c.copy;
            s.saveToFile = c.save;
        });
        // The pane is built anew after the change, and the footer is that of its first card.
        const std::optional<QString> footer = catalog.screenshots().first().footer;
        EXPECT_EQ(footer.has_value(), c.warns) << rawText(c.after) << c.copy << c.save;
        // The footer is read just where one is expected.
        if (c.warns) {
            EXPECT_EQ(*footer, QStringLiteral("Screenshots will only go to history. Turn on copying or saving."));
        }
    }
}

TEST_F(SettingsCatalogTest, MenuBoxesShowAndChangeExactlyTheirItem)
{
    // Each content call makes a widget without an owner here, so the list takes it over. The boxes
    // stay alive for the clicks further down, and an index is the row's place counted across the
    // cards.
    std::vector<std::unique_ptr<QCheckBox>> boxes;
    QStringList checked;
    for (const SettingsGroup& group : catalog.menu()) {
        for (const SettingsRow& r : group.rows) {
            boxes.emplace_back(qobject_cast<QCheckBox*>(r.content()));
            // A row whose control is not a check box leaves a null entry, so the test stops before
            // using it.
            ASSERT_TRUE(boxes.back());
            if (boxes.back()->isChecked())
                checked.append(r.title);
        }
    }
    EXPECT_EQ(checked, (QStringList{"Capture Area", "Capture Window", "Scrolling Capture", "Record Area", "Capture Text",
                                    "Annotate Last Capture", "Open from Clipboard", "History…"}));
    EXPECT_FALSE(catalog.menu()[3].footer.has_value());
    EXPECT_TRUE(catalog.menu().last().footer.has_value()) << "only the Thumbnails card has the caption";

    // A copy taken before the clicks. The setting holds the hidden items, the reverse of the check
    // marks: unchecking a box adds its item to the set and checking one removes it.
    const MenuItemSet before = store.general().hiddenMenuItems;
    boxes[0]->click(); // Capture Area off
    EXPECT_EQ(store.general().hiddenMenuItems, before + MenuItemSet{MenuItem::captureArea});
    boxes[1]->click(); // Capture Previous Area on
    EXPECT_EQ(store.general().hiddenMenuItems, (before + MenuItemSet{MenuItem::captureArea}) - MenuItemSet{MenuItem::capturePreviousArea});
    // Every box may go off.
    for (auto& box : boxes) {
        // A click toggles, so an unchecked box is left alone; clicking it would bring its item
        // back.
        if (box->isChecked())
            box->click();
    }
    // 22 is the number of menu rows, so the set now holds each of them.
    EXPECT_EQ(store.general().hiddenMenuItems.size(), 22);
}

TEST_F(SettingsCatalogTest, AnUnpluggedMicrophoneStaysChosenAsNotConnected)
{
    QList<Microphones::Device> devices{{QStringLiteral("usb-1"), QStringLiteral("USB Microphone")}};
    // The function refers to the local list, so plugging a device in or out below is a plain
    // change of that list.
    catalog.setMicrophones([&devices] { return devices; });
    // Makes a new picker at each call, so the entries reflect the devices and the stored choice at
    // that moment. Returns the entries and the text the closed menu shows.
    const auto entries = [&] {
        auto picker = control<kestrin::MenuPicker>(catalog.recording(), QStringLiteral("Microphone"));
        return std::pair{menuTitles(*picker), picker->label()->text()};
    };
    EXPECT_EQ(entries(), std::pair(QStringList{"System default", "USB Microphone"}, QStringLiteral("System default")));

    // An id that no device has gets an extra last entry, which is also the one shown as chosen.
    store.changeRecording([](RecordingSettings& r) { r.microphoneID = QStringLiteral("gone-2"); });
    EXPECT_EQ(entries(), std::pair(QStringList{"System default", "USB Microphone", "Not connected"},
                                   QStringLiteral("Not connected")));
    devices.clear();
    // The entry depends on the stored id and not on the list, so it remains when there are no
    // devices at all.
    EXPECT_EQ(entries().first, (QStringList{"System default", "Not connected"}));

    // Choosing another entry stores it; the next build has no "Not connected" any more.
    auto picker = control<kestrin::MenuPicker>(catalog.recording(), QStringLiteral("Microphone"));
    // The first entry is "System default", which is stored as no id.
    picker->menu()->actions().first()->trigger();
    EXPECT_EQ(store.recording().microphoneID, std::nullopt);
    EXPECT_EQ(entries().first, (QStringList{"System default"}));

    // Off: the menu is dimmed at once and keeps its choice.
    store.changeRecording([](RecordingSettings& r) { r.microphoneID = QStringLiteral("usb-1"); });
    devices = {{QStringLiteral("usb-1"), QStringLiteral("USB Microphone")}};
    // A new picker for the restored device; the earlier one was built while the list was empty.
    picker = control<kestrin::MenuPicker>(catalog.recording(), QStringLiteral("Microphone"));
    EXPECT_TRUE(picker->isEnabled());
    // The picker is not built again here: it has to follow the store's change by itself.
    store.changeRecording([](RecordingSettings& r) { r.recordsMicrophone = false; });
    EXPECT_FALSE(picker->isEnabled());
    // Switching recording off leaves the id alone, so switching it on again finds the same
    // microphone.
    EXPECT_EQ(store.recording().microphoneID, QStringLiteral("usb-1"));
    EXPECT_EQ(picker->label()->text(), QStringLiteral("USB Microphone"));
}

} // namespace tarnwick::testing
