/*
 * Checks that AppAction and the commands nested in it behave as plain values: compared and hashed
 * by case and payload, named by case alone, and readable only through the type of the case they
 * hold. The equality and hash table tests rest on distinctActions, which builds a fresh list of
 * pairwise different actions on each call, so two calls give separate objects that must be equal
 * at equal indexes. The last test checks how text is turned into a RecordMode.
 */
#include "Tarnwick/Core/Commands/AppAction.h"

#include <QHash>

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;

namespace {

// The id and date are parsed from fixed text rather than generated, so two separately built
// samples must compare equal.
CaptureItem sampleItem()
{
    CaptureRecord record;
    record.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    record.date = QDateTime::fromString(QStringLiteral("2026-12-12T10:27:28.123Z"), Qt::ISODateWithMs);
    record.mode = QStringLiteral("area");
    record.pixelWidth = 2880;
    record.pixelHeight = 1800;
    record.scale = 2;
    return {record, QUrl::fromLocalFile(QStringLiteral("/data/History/2026-12/6F9619FF/capture.png")), {}, {}};
}

// Differs from sampleItem in savedFile alone and keeps the same id, which catches a comparison
// that looks only at the id.
CaptureItem savedItem()
{
    CaptureItem item = sampleItem();
    item.record.savedFile = QStringLiteral("/home/ada/Pictures/Screenshots/Shot.png");
    return item;
}

// Pairwise different actions, covering every case and the payload differences that matter.
std::vector<AppAction> distinctActions()
{
    std::vector<AppAction> actions;
    // Each mode is combined with each follow-up, so a comparison that ignored either half would
    // find equal entries.
    for (const CaptureMode mode : allCases<CaptureMode>()) {
        for (const CaptureFollowUp then : allCases<CaptureFollowUp>())
            actions.push_back(AppAction::capture(mode, then));
    }
    for (const RecordMode mode : allCases<RecordMode>())
        actions.push_back(AppAction::record(mode));
    for (const RecordingCommand command : allCases<RecordingCommand>())
        actions.push_back(AppAction::recording(command));
    // Commands that carry an item appear twice, once with each sample, so the payload is tested
    // along with the case.
    actions.push_back(AppAction::pin(PinCommand::pin(sampleItem())));
    actions.push_back(AppAction::pin(PinCommand::pin(savedItem())));
    actions.push_back(AppAction::pin(PinCommand::pinLast()));
    actions.push_back(AppAction::pin(PinCommand::closeAll()));
    actions.push_back(AppAction::pin(PinCommand::unlockAll()));
    actions.push_back(AppAction::recognizeTextFromFile());
    actions.push_back(AppAction::recognizeText(sampleItem()));
    actions.push_back(AppAction::recognizeText(savedItem()));
    actions.push_back(AppAction::quickAccess(QuickAccessCommand::closeAll()));
    actions.push_back(AppAction::quickAccess(QuickAccessCommand::saveAll()));
    actions.push_back(AppAction::quickAccess(QuickAccessCommand::restoreLast()));
    actions.push_back(AppAction::quickAccess(QuickAccessCommand::toggleVisibility()));
    actions.push_back(AppAction::quickAccess(QuickAccessCommand::show(sampleItem())));
    actions.push_back(AppAction::quickAccess(QuickAccessCommand::show(savedItem())));
    actions.push_back(AppAction::editor(EditorCommand::open(sampleItem())));
    actions.push_back(AppAction::editor(EditorCommand::open(savedItem())));
    actions.push_back(AppAction::editor(EditorCommand::openLast()));
    actions.push_back(AppAction::editor(EditorCommand::openClipboard()));
    // openFile appears without a file and with two different ones; all three share a case and must
    // still differ from one another.
    actions.push_back(AppAction::editor(EditorCommand::openFile()));
    actions.push_back(AppAction::editor(EditorCommand::openFile(QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")))));
    actions.push_back(AppAction::editor(EditorCommand::openFile(QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")))));
    actions.push_back(AppAction::openSettings());
    actions.push_back(AppAction::openHistory());
    actions.push_back(AppAction::toggleDesktopIcons());
    actions.push_back(AppAction::showOnboarding());
    actions.push_back(AppAction::restartOnboarding());
    actions.push_back(AppAction::showWhatsNew());
    actions.push_back(AppAction::checkForUpdates());
    actions.push_back(AppAction::relaunch());
    actions.push_back(AppAction::quit());
    return actions;
}

// The index is part of the text because caseName leaves out the payload, so all the capture
// entries, for example, would read the same.
std::string describe(const AppAction& action, size_t index)
{
    return "#" + std::to_string(index) + " " + action.caseName().toStdString();
}

} // namespace

TEST(AppAction, EqualOnlyToTheSameCaseWithTheSamePayload)
{
    // Two separately built lists make the diagonal compare distinct objects, so equality can't
    // rest on identity.
    const auto left = distinctActions();
    const auto right = distinctActions();
    for (size_t i = 0; i < left.size(); ++i) {
        for (size_t j = 0; j < right.size(); ++j) {
            // One check covers both directions: i == j demands equality, and any other pair
            // demands inequality. An action added twice to distinctActions would fail here.
            EXPECT_EQ(left[i] == right[j], i == j) << describe(left[i], i) << " vs " << describe(right[j], j);
        }
        EXPECT_EQ(qHash(left[i]), qHash(right[i])) << describe(left[i], i);
        // Equal actions must also hash alike when a seed is passed. Hashes of different actions
        // are not compared, since collisions are allowed.
        EXPECT_EQ(qHash(left[i], 7), qHash(right[i], 7)) << describe(left[i], i);
    }
}

TEST(AppAction, KeysAHashTableByValue)
{
    QHash<AppAction, int> table;
    const auto actions = distinctActions();
    // insert replaces the value of an equal key, so two actions that wrongly compared equal would
    // leave the table smaller than the list, which the size check catches.
    for (size_t i = 0; i < actions.size(); ++i)
        table.insert(actions[i], int(i));
    ASSERT_EQ(size_t(table.size()), actions.size());
    // Fresh objects serve as lookup keys, so a hit depends on value. The fallback -1 can't be
    // mistaken for a stored index, as those start at 0.
    const auto lookups = distinctActions();
    for (size_t i = 0; i < lookups.size(); ++i)
        EXPECT_EQ(table.value(lookups[i], -1), int(i)) << describe(lookups[i], i);
}

TEST(AppAction, CapturedItemsCompareByEveryField)
{
    EXPECT_NE(AppAction::pin(PinCommand::pin(sampleItem())), AppAction::pin(PinCommand::pin(savedItem())))
        << "same id, one carries a saved file";

    // Only displayID changes, a member of the item and not of its record, so the comparison must
    // reach beyond the record.
    CaptureItem onDisplay = sampleItem();
    onDisplay.displayID = 1;
    EXPECT_NE(AppAction::recognizeText(sampleItem()), AppAction::recognizeText(onDisplay));
    EXPECT_EQ(AppAction::recognizeText(onDisplay), AppAction::recognizeText(onDisplay));
}

TEST(AppAction, TextFormIsTheCaseNameWithoutPayload)
{
    struct Case {
        AppAction action;
        const char* text;
    };
    // In case order, which the list of kinds must follow too.
    const Case cases[] = {
        {AppAction::capture(CaptureMode::area, CaptureFollowUp::pin), "capture"},
        {AppAction::record(RecordMode::window), "record"},
        {AppAction::recording(RecordingCommand::pauseOrResume), "recording"},
        {AppAction::pin(PinCommand::pin(sampleItem())), "pin"},
        {AppAction::recognizeTextFromFile(), "recognizeTextFromFile"},
        {AppAction::recognizeText(sampleItem()), "recognizeText"},
        {AppAction::quickAccess(QuickAccessCommand::toggleVisibility()), "quickAccess"},
        {AppAction::editor(EditorCommand::open(sampleItem())), "editor"},
        {AppAction::openSettings(), "openSettings"},
        {AppAction::openHistory(), "openHistory"},
        {AppAction::toggleDesktopIcons(), "toggleDesktopIcons"},
        {AppAction::showOnboarding(), "showOnboarding"},
        {AppAction::restartOnboarding(), "restartOnboarding"},
        {AppAction::showWhatsNew(), "showWhatsNew"},
        {AppAction::checkForUpdates(), "checkForUpdates"},
        {AppAction::relaunch(), "relaunch"},
        {AppAction::quit(), "quit"},
    };
    const auto kinds = allCases<AppAction::Kind>();
    // The loop indexes both lists with i, so their sizes must match first. A new kind without a
    // row stops the test here.
    ASSERT_EQ(std::size(cases), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(cases[i].action.caseName().toStdString(), cases[i].text);
        EXPECT_EQ(cases[i].action.kind(), kinds[i]) << cases[i].text;
    }
}

// closeAll appears for both PinCommand and QuickAccessCommand, so a text names a case only within
// its own command type. openFile with a URL still gives just the case name.
TEST(AppAction, SubCommandTextForms)
{
    const std::pair<QString, const char*> cases[] = {
        {PinCommand::pin(sampleItem()).caseName(), "pin"},
        {PinCommand::pinLast().caseName(), "pinLast"},
        {PinCommand::closeAll().caseName(), "closeAll"},
        {PinCommand::unlockAll().caseName(), "unlockAll"},
        {QuickAccessCommand::closeAll().caseName(), "closeAll"},
        {QuickAccessCommand::saveAll().caseName(), "saveAll"},
        {QuickAccessCommand::restoreLast().caseName(), "restoreLast"},
        {QuickAccessCommand::toggleVisibility().caseName(), "toggleVisibility"},
        {QuickAccessCommand::show(sampleItem()).caseName(), "show"},
        {EditorCommand::open(sampleItem()).caseName(), "open"},
        {EditorCommand::openLast().caseName(), "openLast"},
        {EditorCommand::openClipboard().caseName(), "openClipboard"},
        {EditorCommand::openFile(QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))).caseName(), "openFile"},
        {rawValue(RecordingCommand::pauseOrResume), "pauseOrResume"},
        {rawValue(CaptureFollowUp::recognizeText), "recognizeText"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text.toStdString(), expected);
}

TEST(AppAction, PayloadIsReadableFromItsOwnCaseOnly)
{
    const AppAction action = AppAction::capture(CaptureMode::timedArea, CaptureFollowUp::annotate);
    // ASSERT ends the test on a null pointer, before the next lines dereference it.
    ASSERT_NE(action.as<AppAction::Capture>(), nullptr);
    EXPECT_EQ(action.as<AppAction::Capture>()->mode, CaptureMode::timedArea);
    EXPECT_EQ(action.as<AppAction::Capture>()->then, CaptureFollowUp::annotate);
    // Asking for a case that the action does not hold gives a null pointer.
    EXPECT_EQ(action.as<AppAction::Record>(), nullptr);

    // The payload is nested: the action holds an Editor, whose command holds an OpenFile. Without
    // an argument the command keeps that case and has an empty url.
    const AppAction open = AppAction::editor(EditorCommand::openFile());
    ASSERT_NE(open.as<AppAction::Editor>(), nullptr);
    const auto* file = open.as<AppAction::Editor>()->command.as<EditorCommand::OpenFile>();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->url.has_value());
}

TEST(RecordMode, FromTextTakesExactlyTheThreeNames)
{
    struct Case {
        const char* text;
        std::optional<RecordMode> mode;
    };
    // Matching is exact: capitals count, a trailing space is not trimmed, and timedArea is refused
    // although CaptureMode has a value of that name.
    const Case cases[] = {
        {"area", RecordMode::area},
        {"window", RecordMode::window},
        {"fullscreen", RecordMode::fullscreen},
        {"Fullscreen", std::nullopt},
        {"AREA", std::nullopt},
        {"", std::nullopt},
        {"fullscreen ", std::nullopt},
        {"timedArea", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromRawValue<RecordMode>(QString::fromUtf8(c.text)), c.mode) << '"' << c.text << '"';
    // Arrays compare element by element, so this fixes the order of the modes as well as their
    // number.
    EXPECT_EQ(allCases<RecordMode>(), (std::array{RecordMode::area, RecordMode::window, RecordMode::fullscreen}));
}
