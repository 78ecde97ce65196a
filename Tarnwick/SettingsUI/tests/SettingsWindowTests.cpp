/*
 * Drives the settings window through its real widgets and checks what they show after a setting, a
 * shortcut, the device list or the file's permissions change. The window tests share a fixture
 * whose controller builds the window at the first show; a test that has to alter the catalog does
 * so first and then makes a controller of its own. Results may reach the page on a later turn of
 * the event loop, so the tests wait with runUntil before they read them. The last test needs no
 * window and drives an AboutPane by itself.
 */
#include "SettingsTestSupport.h"

#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/MenuLabel.h"
#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSearchResults.h"
#include "KestrinKit/KestrinSettingsUI/SettingsShell.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSidebar.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "KestrinKit/KestrinSettingsUI/ToggleRow.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "Tarnwick/SettingsUI/AboutPane.h"
#include "Tarnwick/SettingsUI/SettingsGroupView.h"
#include "Tarnwick/SettingsUI/SettingsPaneView.h"
#include "Tarnwick/SettingsUI/SettingsView.h"
#include "Tarnwick/SettingsUI/SettingsWindowController.h"
#include "Tarnwick/SharedUI/ActionTitles.h"
#include "Tarnwick/SharedUI/ShortcutField.h"

#include "KestrinKit/AppInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <sys/stat.h>

namespace tarnwick::testing {

namespace {

using brackwen::testing::runUntil;

class SettingsWindowTest : public SettingsFixture {
protected:
    // The base fixture is built before this member and destroyed after it, so the catalog and the
    // defaults exist for the controller's whole life.
    SettingsWindowController controller{catalog, defaults.get()};
};

// Asks the cards in order and returns the first match, or null when no card has the title. It
// searches afresh at each call, so after a rebuild it gives the row now on the page; a pointer
// kept from before may be stale.
kestrin::SettingRow* shownRow(SettingsPaneView& pane, const QString& title)
{
    for (SettingsGroupView* card : pane.cards()) {
        if (kestrin::SettingRow* row = card->row(title))
            return row;
    }
    return nullptr;
}

// Microphones that the test plugs in and out; tell() lets the catalog's followers know, as the
// sound server does.
struct PluggedMicrophones {
    // The catalog reads this list through a closure, so assigning to it changes what the next
    // reading returns, but nobody is told until tell() runs.
    QList<Microphones::Device> devices;
    // Entries are never removed. The QPointer turns null when its receiver is destroyed, which
    // marks the entry as dead.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> listeners;

    // Both closures capture this, so the struct must stay at its address and outlive the windows
    // that read the catalog. The tests declare it before their controller, which is therefore
    // destroyed first.
    explicit PluggedMicrophones(SettingsCatalog& catalog)
    {
        catalog.setMicrophones([this] { return devices; }, [this](QObject* receiver, std::function<void()> changed) {
            listeners.append({receiver, std::move(changed)});
        });
    }
    void tell() const
    {
        for (const auto& [receiver, changed] : listeners) {
            // The closure of a destroyed receiver may still refer to it, so it must not run.
            if (receiver)
                changed();
        }
    }
};

// A menu's entries and the entry it shows.
std::pair<QStringList, QString> entriesOf(kestrin::MenuPicker& picker)
{
    QStringList entries;
    for (QAction* action : picker.menu()->actions())
        entries.append(action->text());
    // The label is read apart from the entries, so a menu whose list is refreshed while its shown
    // choice stays old fails the comparison.
    return {entries, picker.label()->text()};
}

} // namespace

// Closing does not end the window's life here: the controller keeps it together with its
// navigation, so the next show without a section must give back the same pointer, section and
// query.
TEST_F(SettingsWindowTest, TwoShowsBuildOneWindowThatKeepsWhereTheUserLeftIt)
{
    EXPECT_EQ(controller.window(), nullptr) << "nothing is built before the first show";
    controller.show();
    QMainWindow* window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.navigation().current(), QStringLiteral("general"));

    controller.navigation().goTo(QStringLiteral("history"));
    controller.navigation().setQuery(QStringLiteral("icons"));
    window->close();
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(controller.navigation().current(), QStringLiteral("history"));
    EXPECT_EQ(controller.navigation().query(), QStringLiteral("icons"));

    // Naming a section navigates: the old query is cleared, the section being left goes to the end
    // of the back history, and nothing remains to go forward to.
    controller.show(SettingsSection::recording);
    EXPECT_EQ(controller.navigation().current(), QStringLiteral("recording"));
    EXPECT_TRUE(controller.navigation().query().isEmpty());
    EXPECT_EQ(controller.navigation().backHistory().last(), QStringLiteral("history"));
    EXPECT_TRUE(controller.navigation().forwardHistory().isEmpty());
    // Taken before the repeated show, which must clear the new query yet leave this list equal.
    const QStringList back = controller.navigation().backHistory();
    controller.navigation().setQuery(QStringLiteral("mic"));
    controller.show(SettingsSection::recording);
    EXPECT_TRUE(controller.navigation().query().isEmpty());
    EXPECT_EQ(controller.navigation().backHistory(), back) << "the same section adds no history";
    window->close();
}

TEST_F(SettingsWindowTest, SearchingTaimerFindsTheSelfTimerWithAWorkingControl)
{
    controller.show();
    QLineEdit* search = controller.view()->shell()->sidebar()->searchField();
    search->setFocus();
    // Typed letter by letter, as a Russian keyboard sends them.
    for (const QChar letter : QStringLiteral("таймер")) {
        // The line edit inserts the text the event carries, so the key code may stay unknown for a
        // letter that has no Latin key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        // sendEvent delivers the key before it returns, so the field's text can be checked right
        // after the loop without a wait.
        QCoreApplication::sendEvent(search, &press);
    }
    ASSERT_EQ(search->text(), QStringLiteral("таймер"));
    kestrin::SettingsSearchResults* results = controller.view()->shell()->results();
    ASSERT_TRUE(results);
    // The rows may arrive over several turns; read before complete() is true, the list could be
    // only part of the answer.
    ASSERT_TRUE(runUntil([&] { return results->complete(); }));
    EXPECT_TRUE(results->shownSections().contains(QStringLiteral("capture")));
    QStringList titles;
    for (kestrin::SettingRow* row : results->shownRows(QStringLiteral("capture")))
        titles.append(row->title());
    // The Russian word has to lead to the row with the English title, and to no other row of this
    // section.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Self-timer")});
    controller.window()->close();
}

// The results stay the same rows while their explanations follow the settings: the file-name
// preview under the field typed into, the folder chosen elsewhere.
TEST_F(SettingsWindowTest, AFoundRowsExplanationFollowsItsSettingWhileTheResultsStay)
{
    const QString folder = QDir(QDir::homePath()).filePath(QStringLiteral("Elsewhere"));
    // The query brings up the results, the title picks the row among them, change alters its
    // setting, and explanation is the subtitle expected afterwards.
    struct Case {
        QString query;
        QString title;
        std::function<void(kestrin::SettingRow&)> change;
        QString explanation;
    };
    const Case cases[] = {
        {QStringLiteral("file name"), QStringLiteral("File name"),
         [](kestrin::SettingRow& row) {
             auto* field = qobject_cast<QLineEdit*>(row.control());
             // A failed ASSERT returns from this closure only. The loop below goes on, and its
             // wait for the new explanation then fails too.
             ASSERT_TRUE(field);
             field->setFocus();
             // With everything selected, the first key replaces the old pattern, so the field ends
             // up holding exactly "{n} shot", which the preview shows as "1 shot".
             field->selectAll();
             QTest::keyClicks(field, QStringLiteral("{n} shot"));
         },
         QStringLiteral("1 shot")},
        {QStringLiteral("folder"), QStringLiteral("Folder"),
         [this, folder](kestrin::SettingRow&) { store.setSaveFolder(folder); }, QDir::toNativeSeparators(folder)},
    };
    controller.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        controller.navigation().setQuery(c.query);
        // Asked for at each use, because the shell may have no results view until the query has
        // taken effect; the wait below therefore tests for null first.
        const auto results = [&] { return controller.view()->shell()->results(); };
        ASSERT_TRUE(runUntil([&] { return results() && results()->complete(); }));
        // Looks the row up again at each call, so comparing its answer with an earlier one tells a
        // row updated in place from one that was replaced.
        const auto found = [&]() -> kestrin::SettingRow* {
            for (kestrin::SettingRow* row : results()->shownRows(QStringLiteral("screenshots"))) {
                if (row->title() == c.title)
                    return row;
            }
            return nullptr;
        };
        kestrin::SettingRow* row = found();
        ASSERT_TRUE(row && row->subtitleHint());
        // If the text were already the expected one, the wait below would pass at once and prove
        // nothing.
        ASSERT_NE(row->subtitleHint()->text(), c.explanation);
        c.change(*row);
        EXPECT_TRUE(runUntil([&] { return found() && found()->subtitleHint()->text() == c.explanation; }))
            << found()->subtitleHint()->text().toStdString();
        EXPECT_EQ(found(), row) << "the row (and the control in use) stays";
    }
    controller.window()->close();
}

TEST_F(SettingsWindowTest, ThePaneFollowsTheStoreInPlaceAndRebuildsOnlyWhenRowsOrCaptionsComeAndGo)
{
    // A pane made without the window, so that builds() counts only what this test brings about.
    SettingsPaneView pane(catalog, SettingsSection::screenshots);
    pane.show();
    // findChild looks only below the control, so it finds a field wrapped in a container. When the
    // control is the line edit itself it gives null, and the cast below takes over.
    QLineEdit* field = shownRow(pane, QStringLiteral("File name"))->control()->findChild<QLineEdit*>();
    if (!field)
        field = qobject_cast<QLineEdit*>(shownRow(pane, QStringLiteral("File name"))->control());
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("{n} shot"));
    ASSERT_TRUE(runUntil([&] {
        return shownRow(pane, QStringLiteral("File name"))->subtitleHint()->text() == QStringLiteral("1 shot");
    }));
    // Eight typed characters changed the pattern and its preview, yet the count still stands at
    // the first build.
    EXPECT_EQ(pane.builds(), 1) << "typing keeps the field it types into";
    EXPECT_EQ(qobject_cast<QLineEdit*>(shownRow(pane, QStringLiteral("File name"))->control()), field);

    // With all three off, a capture goes nowhere but history, which is the case that gives the
    // first card its caption. They change in one call, and the caption's coming takes the count
    // from 1 to 2, not one build per field.
    store.changeScreenshot([](ScreenshotSettings& s) {
        s.afterCapture = AfterCaptureAction::nothing;
        s.copyToClipboard = false;
        s.saveToFile = false;
    });
    ASSERT_TRUE(runUntil([&] { return pane.cards().first()->footer() != nullptr; }));
    EXPECT_EQ(pane.builds(), 2);
    EXPECT_EQ(pane.cards().first()->footer()->text(),
              QStringLiteral("Screenshots will only go to history. Turn on copying or saving."));
    // A switch turned on from the page: the caption goes on the next turn, not under the click.
    auto* copy = qobject_cast<kestrin::SwitchControl*>(shownRow(pane, QStringLiteral("Copy to clipboard"))->control());
    ASSERT_TRUE(copy);
    copy->click();
    // Asks the pane for its cards again and leaves the switch pointer alone, since a rebuild may
    // have replaced the row that held it.
    ASSERT_TRUE(runUntil([&] { return pane.cards().first()->footer() == nullptr; }));
}

// The window keeps its pages: the Microphone menu of the Recording page follows the devices
// plugged in and out while it stays, and every reading of the page takes the list as it is.
TEST_F(SettingsWindowTest, TheMicrophoneMenuOfTheKeptPageFollowsTheDevices)
{
    using Devices = QList<Microphones::Device>;
    const Microphones::Device usb{QStringLiteral("usb-1"), QStringLiteral("USB Microphone")};
    const Microphones::Device desk{QStringLiteral("desk-2"), QStringLiteral("Desk Microphone")};
    PluggedMicrophones microphones(catalog);
    // The chosen ID is set while the device list is still empty, so the menu has to add "Not
    // connected" for a choice it cannot find and show that entry.
    store.changeRecording([](RecordingSettings& r) { r.microphoneID = QStringLiteral("usb-1"); });
    SettingsWindowController window(catalog, defaults.get());
    window.show(SettingsSection::recording);
    auto* page = qobject_cast<SettingsPaneView*>(window.view()->page(SettingsSection::recording));
    ASSERT_TRUE(page);
    // Finds the row again at each call, so the reading holds whether the page refreshed its menu
    // in place or built a new one.
    const auto menu = [&] {
        return entriesOf(*qobject_cast<kestrin::MenuPicker*>(shownRow(*page, QStringLiteral("Microphone"))->control()));
    };
    ASSERT_EQ(menu(), std::pair(QStringList{"System default", "Not connected"}, QStringLiteral("Not connected")));

    // The two ways a new list can reach the page: through the registered listeners, or through the
    // page being read again for a setting, with no word from the listeners.
    enum class Told { byTheSoundServer, byAChangedSetting };
    struct Step {
        const char* what;
        Devices devices;
        Told told;
        QStringList entries;
        QString shown;
    };
    // The steps run in order on one page, each starting where the last one ended, while the chosen
    // ID stays "usb-1". With only the desk microphone plugged in, that ID has no match, so "Not
    // connected" comes last and is the entry shown.
    const Step steps[] = {
        {"the chosen one comes back", {usb}, Told::byTheSoundServer, {"System default", "USB Microphone"}, "USB Microphone"},
        {"another is plugged in", {usb, desk}, Told::byTheSoundServer,
         {"System default", "USB Microphone", "Desk Microphone"}, "USB Microphone"},
        {"the chosen one is unplugged", {desk}, Told::byTheSoundServer,
         {"System default", "Desk Microphone", "Not connected"}, "Not connected"},
        {"the page is read for a setting", {usb}, Told::byAChangedSetting,
         {"System default", "USB Microphone"}, "USB Microphone"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        microphones.devices = step.devices;
        if (step.told == Told::byTheSoundServer) {
            microphones.tell();
        } else {
            // Flipping the value makes it a real change whatever it was before. As tell() is not
            // called, the new list can only come from the page's own reading.
            store.changeRecording([](RecordingSettings& r) { r.mono = !r.mono; });
        }
        EXPECT_TRUE(runUntil([&] { return menu() == std::pair(step.entries, step.shown); }))
            << menu().first.join(u',').toStdString() << " / " << menu().second.toStdString();
    }
    window.window()->close();
}

// The Microphone menu that a search found follows the devices as the page's menu does.
TEST_F(SettingsWindowTest, TheMicrophoneMenuASearchFoundFollowsTheDevices)
{
    using Devices = QList<Microphones::Device>;
    const Microphones::Device usb{QStringLiteral("usb-1"), QStringLiteral("USB Microphone")};
    const Microphones::Device desk{QStringLiteral("desk-2"), QStringLiteral("Desk Microphone")};
    PluggedMicrophones microphones(catalog);
    // Plugged in before the window is shown, so the found menu starts with the device's name and
    // not with "Not connected".
    microphones.devices = {usb};
    store.changeRecording([](RecordingSettings& r) { r.microphoneID = QStringLiteral("usb-1"); });
    SettingsWindowController window(catalog, defaults.get());
    window.show();
    window.navigation().setQuery(QStringLiteral("microphone"));
    const auto results = [&] { return window.view()->shell()->results(); };
    ASSERT_TRUE(runUntil([&] { return results() && results()->complete(); }));
    // Leaves the pair empty when the row is not among the results or its control is no menu, so
    // the comparison fails instead of reading through a null pointer.
    const auto menu = [&] {
        std::pair<QStringList, QString> seen;
        for (kestrin::SettingRow* row : results()->shownRows(QStringLiteral("recording"))) {
            auto* picker = row->title() == QStringLiteral("Microphone") ? qobject_cast<kestrin::MenuPicker*>(row->control())
                                                                         : nullptr;
            if (picker)
                seen = entriesOf(*picker);
        }
        return seen;
    };
    ASSERT_EQ(menu(), std::pair(QStringList{"System default", "USB Microphone"}, QStringLiteral("USB Microphone")));

    // Both steps go through tell(), so the device notice alone has to refresh the found row; no
    // setting changes to help it.
    const struct {
        const char* what;
        Devices devices;
        QStringList entries;
        QString shown;
    } steps[] = {
        {"another is plugged in", {usb, desk}, {"System default", "USB Microphone", "Desk Microphone"}, "USB Microphone"},
        {"the chosen one is unplugged", {desk}, {"System default", "Desk Microphone", "Not connected"}, "Not connected"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        microphones.devices = step.devices;
        microphones.tell();
        EXPECT_TRUE(runUntil([&] { return menu() == std::pair(step.entries, step.shown); }))
            << menu().first.join(u',').toStdString() << " / " << menu().second.toStdString();
    }
    EXPECT_EQ(window.navigation().query(), QStringLiteral("microphone")) << "the search stays";
    window.window()->close();
}

// Two actions on the same keys: under each recorder the warning shows whole, in its row, and
// says what a press does.
TEST_F(SettingsWindowTest, AClashWarningShowsWholeInItsRow)
{
    const Shortcut ctrlAltX{Qt::Key_X, Qt::ControlModifier | Qt::AltModifier};
    // Both actions get the same keys before the window is first shown, so the page meets the clash
    // when it is built.
    hotkeys.setShortcut(Hotkeys::captureArea, ctrlAltX);
    hotkeys.setShortcut(Hotkeys::captureWindow, ctrlAltX);
    controller.show(SettingsSection::shortcuts);
    QMainWindow* window = controller.window();
    // The narrowest window wraps the warning into the most lines, which is the hardest case for
    // its height.
    window->resize(window->minimumSize());
    auto* page = qobject_cast<SettingsPaneView*>(controller.view()->page(SettingsSection::shortcuts));
    ASSERT_TRUE(page);
    // Each mode is paired with the title of the other action, which its warning must name: the row
    // of "Capture Area" speaks of "Capture Window", and the other way round.
    const struct {
        CaptureMode mode;
        const char* other;
    } clashing[] = {{CaptureMode::area, "Capture Window"}, {CaptureMode::window, "Capture Area"}};
    for (const auto& each : clashing) {
        // With the standard follow-up the title depends on the mode alone, so the area mode gives
        // "Capture Area", the title its row is looked up by.
        const QString title = ActionTitles::title(AppAction::capture(each.mode, CaptureFollowUp::standard));
        SCOPED_TRACE(title.toStdString());
        kestrin::SettingRow* row = shownRow(*page, title);
        ASSERT_TRUE(row);
        auto* field = qobject_cast<ShortcutField*>(row->control());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->warning(), QStringLiteral("Also the shortcut of “%1”: a press may run only one of them.")
                                        .arg(QString::fromLatin1(each.other)));

        QLabel* label = field->warningLabel();
        // Until the label is laid out it has no width to ask heightForWidth about.
        ASSERT_TRUE(runUntil([&] { return label->isVisible() && label->width() > 0; }));
        // A null receiver means the waiting layout requests of all objects are handled now, so the
        // sizes below are settled ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every wrapped line has its room";
        // The label may be nested deeper in the row, so its corner is mapped into the row's
        // coordinates, the ones rect() uses.
        const QRect inRow(label->mapTo(row, QPoint()), label->size());
        EXPECT_TRUE(row->rect().contains(inRow)) << "the row grows for the warning";
    }
    window->close();
}

TEST_F(SettingsWindowTest, AReadOnlySettingsFileKeepsTheChangeInMemoryAndSaysSo)
{
    // Puts the file on disk, so there is something to copy and to make read-only.
    defaults->flush();
    ASSERT_TRUE(QFileInfo::exists(defaults->filePath()));
    const QByteArray before = [&] {
        QFile f(defaults->filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // From here the owner may only read the file, so the next write has to fail. Root is not bound
    // by these bits, so the test needs an ordinary user.
    ASSERT_EQ(::chmod(QFile::encodeName(defaults->filePath()).constData(), 0400), 0);

    controller.show(SettingsSection::screenshots);
    QLabel* banner = controller.view()->saveError();
    EXPECT_TRUE(banner->isHidden());
    store.changeScreenshot([](ScreenshotSettings& s) { s.format = ImageFormat::png; });
    ASSERT_TRUE(runUntil([&] { return !banner->isHidden(); })) << "the failed write is told";
    EXPECT_TRUE(banner->text().contains(defaults->filePath()));
    EXPECT_EQ(store.screenshot().format, ImageFormat::png) << "the change is in effect";
    QFile file(defaults->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the file is left as it was";
    file.close();

    ASSERT_EQ(::chmod(QFile::encodeName(defaults->filePath()).constData(), 0600), 0);
    // Only the quality changes here. Finding the format in the file afterwards shows that the
    // change which could not be written earlier went out with this one.
    store.changeScreenshot([](ScreenshotSettings& s) { s.quality = 0.8; });
    // The banner goes once a write has succeeded, so the file is read only after this wait.
    ASSERT_TRUE(runUntil([&] { return banner->isHidden(); }));
    EXPECT_EQ(fileValues().value(QStringLiteral("screenshotSettings")).toObject().value(QStringLiteral("format")),
              QStringLiteral("png"))
        << "nothing that waited is lost";
    controller.window()->close();
}

TEST_F(SettingsWindowTest, TheAboutActionsGoThroughPerformOnlyWhenTheApplicationCanDoThem)
{
    QList<AppAction> performed;
    controller.show(SettingsSection::about);
    auto* about = controller.view()->findChild<AboutPane*>();
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->whatsNewButton()->isEnabled()) << "no perform target";
    // click() does nothing on a disabled button, so the list compared below starts with the later
    // clicks.
    about->whatsNewButton()->click();

    controller.setPerform([&](const AppAction& action) { performed.append(action); });
    controller.setCanPerform([](const AppAction& action) { return action.kind() != AppAction::Kind::checkForUpdates; });
    // The pane is already built; hiding and showing it makes it ask again what the application can
    // do.
    controller.window()->hide();
    controller.show();
    EXPECT_TRUE(about->whatsNewButton()->isEnabled());
    EXPECT_FALSE(about->updatesButton()->isEnabled());
    EXPECT_TRUE(about->tourButton()->isEnabled());
    about->whatsNewButton()->click();
    about->tourButton()->click();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(performed, (QList<AppAction>{AppAction::showWhatsNew(), AppAction::restartOnboarding()}));

    kestrin::AppInfo info;
    info.shortVersion = QStringLiteral("2.3");
    info.buildNumber = QStringLiteral("41");
    EXPECT_EQ(AboutPane::version(info), QStringLiteral("2.3 (41)"));
    // Without a build number a question mark takes its place in the brackets.
    info.buildNumber.clear();
    EXPECT_EQ(AboutPane::version(info), QStringLiteral("2.3 (?)"));
    // No name was put into info, so this is the name shown by default.
    EXPECT_EQ(AboutPane::appName(info), QStringLiteral("Brackwen"));
    controller.window()->close();
}

// The line on why this build cannot check for updates shows whole in the window as it opens
// and at its smallest.
TEST_F(SettingsWindowTest, WhyUpdatesAreOffShowsWhole)
{
    const QString why = QStringLiteral("This build was made without an update feed, so it cannot check for updates. "
                                       "Update it the way you installed it.");
    // The binding reads false and drops what is written to it. The last closure gives the reason
    // why checks are off, and a reason that is not empty is what brings up the line under test.
    catalog.setAutomaticUpdateChecks(SettingsCatalog::AutomaticUpdateChecks{
        QStringLiteral("Check for updates automatically"), QStringLiteral("hint"),
        kestrin::Binding<bool>{[] { return false; }, [](const bool&) {}, {}}, [why] { return why; }});
    SettingsWindowController window(catalog, defaults.get());
    window.show(SettingsSection::about);
    auto* about = window.view()->findChild<AboutPane*>();
    ASSERT_TRUE(about && about->updatesOffLine());
    QLabel* line = about->updatesOffLine();
    ASSERT_TRUE(runUntil([&] { return line->isVisible() && line->width() > 0; }));
    // The opening size must be measured first, since the window is not enlarged again after the
    // resize.
    for (const bool smallest : {false, true}) {
        SCOPED_TRACE(smallest ? "smallest" : "as opened");
        if (smallest)
            window.window()->resize(window.window()->minimumSize());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(line->text(), why);
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "every wrapped line has its room";
        // A label wider than the pane could have height enough and still be cut off at the side,
        // so its width and place are checked as well.
        EXPECT_LE(line->width(), about->width());
        EXPECT_TRUE(about->rect().contains(QRect(line->mapTo(about, QPoint()), line->size())));
    }
    window.window()->close();
}

TEST(AboutPaneTest, TheAutomaticChecksSwitchShowsOnlyWhereUpdatesCanBeCheckedAndWritesAtOnce)
{
    // The pane's closures hold both flags by reference, so the flags are declared first and
    // outlive it. Changing one alters what the pane gets at its next reading, not what it shows
    // already.
    bool checksConfigured = false;
    bool automatic = false;
    AboutPane about([](const AppAction&) {},
                    [&](const AppAction& action) {
                        // Only the update check depends on the flag; the other actions can be done
                        // throughout.
                        return action.kind() != AppAction::Kind::checkForUpdates || checksConfigured;
                    },
                    QString());
    const QString why = QStringLiteral("This build was made without an update feed");
    about.addAutomaticChecks(QStringLiteral("Check for updates automatically"), QStringLiteral("hint"),
                             kestrin::Binding<bool>{[&] { return automatic; }, [&](const bool& on) { automatic = on; }, {}},
                             [&] { return checksConfigured ? QString() : why; });
    about.show();
    ASSERT_TRUE(about.automaticChecksRow());
    EXPECT_TRUE(about.automaticChecksRow()->isHidden()) << "a build that cannot check shows no switch";
    ASSERT_TRUE(about.updatesOffLine());
    EXPECT_TRUE(about.updatesOffLine()->isVisible()) << "but says why the button is greyed";
    EXPECT_EQ(about.updatesOffLine()->text(), why);
    EXPECT_EQ(about.updatesButton()->toolTip(), why);

    checksConfigured = true;
    // The flag sends no signal; the pane reads it again when it is shown.
    about.hide();
    about.show();
    EXPECT_FALSE(about.automaticChecksRow()->isHidden());
    EXPECT_FALSE(about.updatesOffLine()->isVisible());
    EXPECT_TRUE(about.updatesButton()->toolTip().isEmpty());
    about.automaticChecksRow()->switchControl()->click();
    // Nothing is hidden, closed or awaited after the click, so the switch must have called the
    // binding's setter directly.
    EXPECT_TRUE(automatic);
}

} // namespace tarnwick::testing
