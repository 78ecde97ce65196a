/*
 * Checks how SettingsStore reads its six groups of settings from a kestrin::UserDefaults, writes
 * them back and signals changes. The table from groups() wraps each group's getter, setters,
 * stored JSON and signal counter, so the general tests are one loop over all six. The previous
 * area, the old thumbnail switch and the save folder have rules of their own and get separate
 * tests. Data goes both ways: a test puts JSON under a key and then builds a store, or calls a
 * store and reads the JSON it left. Signal counters are connected before the calls they count.
 */
#include "Tarnwick/Platform/Storage/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tarnwick;

namespace {

// Counts the change signals of every group.
struct SignalCounts {
    // The connections have no receiver object, so they last as long as the store and write through
    // this pointer. The counts must therefore stay at their address, and the store must not signal
    // once they are gone.
    explicit SignalCounts(SettingsStore& store)
    {
        QObject::connect(&store, &SettingsStore::screenshotChanged, [this] { ++screenshot; });
        QObject::connect(&store, &SettingsStore::generalChanged, [this] { ++general; });
        QObject::connect(&store, &SettingsStore::quickAccessChanged, [this] { ++quickAccess; });
        QObject::connect(&store, &SettingsStore::previousAreaChanged, [this] { ++previousArea; });
        QObject::connect(&store, &SettingsStore::historyChanged, [this] { ++history; });
        QObject::connect(&store, &SettingsStore::recordingChanged, [this] { ++recording; });
    }
    // Set against a group's own counter, the sum reveals a signal sent for the wrong group.
    int total() const { return screenshot + general + quickAccess + previousArea + history + recording; }

    int screenshot = 0, general = 0, quickAccess = 0, previousArea = 0, history = 0, recording = 0;
};

// One value per group that differs from its defaults in a field or two.
ScreenshotSettings someScreenshot()
{
    // Every value of this kind must differ from its defaults. Were they equal, isDefault and
    // isSome would both hold, and a group that was read could not be told from one that fell back.
    // The counter of 7 is also expected by name in the save folder test.
    ScreenshotSettings s;
    s.format = ImageFormat::png;
    s.fileCounter = 7;
    return s;
}

// ChangesReachTheNextLaunch sets the onboarding step to 3 by hand and compares the result with
// this value, so the two must change together.
GeneralSettings someGeneral()
{
    GeneralSettings s;
    s.onboardingStep = 3;
    return s;
}

// The JSON of this value carries no isEnabled key; the thumbnail test adds one where a case asks
// for it.
QuickAccessSettings someQuickAccess()
{
    QuickAccessSettings s;
    s.corner = QuickAccessSettings::Corner::bottomRight;
    s.isLarge = true;
    return s;
}

// Unlike the other groups, an area has no default value to differ from: the alternative is no area
// at all. All five fields are set because an area lacking one is read as none.
PreviousArea someArea()
{
    PreviousArea area;
    area.displayID = 2;
    area.x = 10;
    area.y = 20;
    area.width = 300;
    area.height = 200;
    return area;
}

HistorySettings someHistory()
{
    HistorySettings s;
    s.retentionDays = 7;
    return s;
}

RecordingSettings someRecording()
{
    RecordingSettings s;
    s.framesPerSecond = 60;
    return s;
}

// Each group through the store's interface, so that one table covers all six.
struct Group {
    // A view that owns no text, so whatever it points to must outlive the table.
    QStringView key;
    QJsonValue someJson;                                   // someX() as stored
    std::function<bool(const SettingsStore&)> isDefault;    // the group holds its defaults
    std::function<bool(const SettingsStore&)> isSome;       // the group holds someX()
    std::function<void(SettingsStore&, bool some)> assign;  // someX() or the defaults, as a whole
    std::function<void(SettingsStore&)> touch;              // an in-place change that changes nothing
    std::function<int(const SignalCounts&)> signalCount;
};

// Builds the table anew on each call. The lambdas capture nothing and get the store or the counts
// as arguments, so one table works with any store. The previous area departs from the pattern: its
// default is an empty optional, so isDefault tests for absence and assign passes nullopt. A new
// group needs an entry here and a counter in SignalCounts, or the loops pass it by.
std::vector<Group> groups()
{
    using S = SettingsStore;
    return {
        {S::Keys::screenshot, someScreenshot().toJson(),
         [](const S& s) { return s.screenshot() == ScreenshotSettings::defaultValue(); },
         [](const S& s) { return s.screenshot() == someScreenshot(); },
         [](S& s, bool some) { s.setScreenshot(some ? someScreenshot() : ScreenshotSettings::defaultValue()); },
         [](S& s) { s.changeScreenshot([](ScreenshotSettings&) { }); },
         [](const SignalCounts& c) { return c.screenshot; }},
        {S::Keys::general, someGeneral().toJson(),
         [](const S& s) { return s.general() == GeneralSettings::defaultValue(); },
         [](const S& s) { return s.general() == someGeneral(); },
         [](S& s, bool some) { s.setGeneral(some ? someGeneral() : GeneralSettings::defaultValue()); },
         [](S& s) { s.changeGeneral([](GeneralSettings&) { }); },
         [](const SignalCounts& c) { return c.general; }},
        {S::Keys::quickAccess, someQuickAccess().toJson(),
         [](const S& s) { return s.quickAccess() == QuickAccessSettings::defaultValue(); },
         [](const S& s) { return s.quickAccess() == someQuickAccess(); },
         [](S& s, bool some) { s.setQuickAccess(some ? someQuickAccess() : QuickAccessSettings::defaultValue()); },
         [](S& s) { s.changeQuickAccess([](QuickAccessSettings&) { }); },
         [](const SignalCounts& c) { return c.quickAccess; }},
        {S::Keys::previousArea, someArea().toJson(), [](const S& s) { return !s.previousArea(); },
         [](const S& s) { return s.previousArea() == someArea(); },
         [](S& s, bool some) { s.setPreviousArea(some ? std::optional(someArea()) : std::nullopt); },
         [](S& s) { s.changePreviousArea([](std::optional<PreviousArea>&) { }); },
         [](const SignalCounts& c) { return c.previousArea; }},
        {S::Keys::history, someHistory().toJson(),
         [](const S& s) { return s.history() == HistorySettings::defaultValue(); },
         [](const S& s) { return s.history() == someHistory(); },
         [](S& s, bool some) { s.setHistory(some ? someHistory() : HistorySettings::defaultValue()); },
         [](S& s) { s.changeHistory([](HistorySettings&) { }); },
         [](const SignalCounts& c) { return c.history; }},
        {S::Keys::recording, someRecording().toJson(),
         [](const S& s) { return s.recording() == RecordingSettings::defaultValue(); },
         [](const S& s) { return s.recording() == someRecording(); },
         [](S& s, bool some) { s.setRecording(some ? someRecording() : RecordingSettings::defaultValue()); },
         [](S& s) { s.changeRecording([](RecordingSettings&) { }); },
         [](const SignalCounts& c) { return c.recording; }},
    };
}

// Failure messages and traces take standard strings, which a key view does not convert to by
// itself.
std::string name(QStringView key)
{
    return key.toString().toStdString();
}

// GoogleTest builds a new fixture object for each test, so the defaults are constructed anew each
// time. Table tests cannot share them where a case must start from an empty file, hence the second
// file name derived from the first.
class SettingsStoreTest : public ::testing::Test {
protected:
    // A settings file of its own for each case of a table.
    QString caseFile() const { return defaults.filePath() + QStringLiteral(".case"); }

    // Constructed without a path, just like nextLaunch in ChangesReachTheNextLaunch; that test
    // relies on both leading to the same file.
    kestrin::UserDefaults defaults;
};

} // namespace

TEST_F(SettingsStoreTest, EmptyDefaultsGiveEveryGroupsDefaultsAndWriteNothing)
{
    // No setter is called on this store, so a key found below could only come from constructing it
    // or reading from it.
    const SettingsStore store(defaults);
    for (const Group& group : groups()) {
        EXPECT_TRUE(group.isDefault(store)) << name(group.key);
        EXPECT_FALSE(defaults.contains(group.key)) << name(group.key);
    }
    // A flush with nothing to store must succeed and still not create the file.
    ASSERT_TRUE(defaults.flush());
    EXPECT_FALSE(QFile::exists(defaults.filePath()));
}

TEST_F(SettingsStoreTest, StoredGroupsAreRead)
{
    // All six values go in before the store is built, so a value read under the wrong key would
    // show up as a group that is not its own.
    for (const Group& group : groups())
        defaults.setValue(group.key, group.someJson);
    const SettingsStore store(defaults);
    for (const Group& group : groups())
        EXPECT_TRUE(group.isSome(store)) << name(group.key);
}

TEST_F(SettingsStoreTest, AnUnreadableGroupTakesItsDefaultsAndLeavesTheOthers)
{
    // None of these is a JSON object. The first is text that would parse as a valid group, and it
    // must still not be taken for one.
    const std::pair<const char*, QJsonValue> badValues[] = {
        {"text", QStringLiteral("{\"format\":\"png\"}")},
        {"number", 3},
        {"array", QJsonArray{1, 2}},
        {"null", QJsonValue::Null},
        {"boolean", true},
    };
    // Six groups times five bad values give 30 cases, each with exactly one broken group among
    // five good ones.
    for (const Group& broken : groups()) {
        for (const auto& [label, bad] : badValues) {
            SCOPED_TRACE(name(broken.key) + " holds " + label);
            // The previous case's file has to go first, or its values could be loaded into this
            // one.
            QFile::remove(caseFile());
            kestrin::UserDefaults stored(caseFile());
            for (const Group& group : groups())
                stored.setValue(group.key, group.key == broken.key ? bad : group.someJson);

            const SettingsStore store(stored);
            for (const Group& group : groups())
                EXPECT_TRUE(group.key == broken.key ? group.isDefault(store) : group.isSome(store)) << name(group.key);
            // Falling back to the defaults happens in memory only: the bad value stays in the file
            // until something assigns the group.
            EXPECT_EQ(stored.value(broken.key), bad) << "rewritten before the group was assigned";
        }
    }
}

TEST_F(SettingsStoreTest, PreviousAreaMissingAFieldIsNone)
{
    // The other four fields stay valid, so a none can only come from the missing width: an
    // incomplete area is dropped whole, not filled up with a zero.
    QJsonObject area = someArea().toJson();
    area.remove(QStringLiteral("width"));
    defaults.setValue(SettingsStore::Keys::previousArea, area);
    EXPECT_FALSE(SettingsStore(defaults).previousArea());
}

TEST_F(SettingsStoreTest, AssigningWritesAlwaysAndSignalsOnlyADifference)
{
    SettingsStore store(defaults);
    SignalCounts counts(store);
    for (const Group& group : groups()) {
        SCOPED_TRACE(name(group.key));
        // The counters run on from group to group, so only the growth within one pass says
        // anything about this group.
        const int before = counts.total();

        // The count goes 1, 1, 2 over the three assignments: a change from the defaults, an equal
        // value, and a change back. The total must grow by the same 2.
        group.assign(store, true);
        EXPECT_EQ(group.signalCount(counts), 1);
        EXPECT_EQ(defaults.value(group.key), group.someJson);

        defaults.remove(group.key); // shows whether the equal assignment writes again
        group.assign(store, true);
        EXPECT_EQ(group.signalCount(counts), 1) << "an equal value was signalled";
        EXPECT_EQ(defaults.value(group.key), group.someJson) << "an equal value was not written";

        group.assign(store, false);
        EXPECT_EQ(group.signalCount(counts), 2);
        EXPECT_TRUE(group.isDefault(store));
        EXPECT_EQ(counts.total() - before, 2) << "another group was signalled";
    }
}

TEST_F(SettingsStoreTest, PreviousAreaNoneRemovesItsKey)
{
    SettingsStore store(defaults);
    store.setPreviousArea(someArea());
    ASSERT_TRUE(defaults.contains(SettingsStore::Keys::previousArea));
    // None is stored as the absence of the key, not as a null under it. Setting an area again
    // afterwards must bring the key back.
    store.setPreviousArea(std::nullopt);
    EXPECT_FALSE(defaults.contains(SettingsStore::Keys::previousArea));
    store.setPreviousArea(someArea());
    EXPECT_EQ(defaults.value(SettingsStore::Keys::previousArea), someArea().toJson());
}

TEST_F(SettingsStoreTest, ChangingInPlaceAlwaysSignalsAndWrites)
{
    SettingsStore store(defaults);
    SignalCounts counts(store);
    for (const Group& group : groups()) {
        SCOPED_TRACE(name(group.key));
        // The function passed in changes nothing, yet one signal and one write are expected: an
        // in-place change is not compared with the old value, as an assignment is.
        group.touch(store);
        EXPECT_EQ(group.signalCount(counts), 1);
        // The previous area that is none stays without a key.
        EXPECT_EQ(defaults.contains(group.key), group.key != SettingsStore::Keys::previousArea);
    }
    // A real change has to arrive both in the store's own copy and in the stored JSON.
    store.changeScreenshot([](ScreenshotSettings& s) { s.fileCounter = 41; });
    EXPECT_EQ(store.screenshot().fileCounter, 41);
    EXPECT_EQ(defaults.value(SettingsStore::Keys::screenshot)[u"fileCounter"], QJsonValue(41));
}

TEST_F(SettingsStoreTest, ChangesReachTheNextLaunch)
{
    {
        // The inner scope ends the first store before the second is built. The flush is what puts
        // the values into the file; without it the second UserDefaults would have nothing to load.
        SettingsStore store(defaults);
        store.setRecording(someRecording());
        store.changeGeneral([](GeneralSettings& s) { s.onboardingStep = 3; });
        ASSERT_TRUE(defaults.flush());
    }
    kestrin::UserDefaults nextLaunch;
    const SettingsStore store(nextLaunch);
    EXPECT_EQ(store.recording(), someRecording());
    EXPECT_EQ(store.general(), someGeneral());
}

TEST_F(SettingsStoreTest, OldThumbnailSwitchIsCarriedOver)
{
    struct Case {
        const char* label;
        AfterCaptureAction stored;
        // Three states: no value leaves the key out of the stored JSON, which is not the same as
        // storing false.
        std::optional<bool> isEnabled;
        AfterCaptureAction expected;
        // True where the old key has to be gone after loading.
        bool migrates;
    };
    // Only a stored false is carried over. It turns showThumbnail into nothing but leaves
    // openEditor alone, since no thumbnail was going to be shown there. A stored true changes
    // nothing and its key stays.
    const Case cases[] = {
        {"switched off, cards shown", AfterCaptureAction::showThumbnail, false, AfterCaptureAction::nothing, true},
        {"switched off, editor opens", AfterCaptureAction::openEditor, false, AfterCaptureAction::openEditor, true},
        {"switched on", AfterCaptureAction::showThumbnail, true, AfterCaptureAction::showThumbnail, false},
        {"no switch", AfterCaptureAction::showThumbnail, std::nullopt, AfterCaptureAction::showThumbnail, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(caseFile());
        kestrin::UserDefaults stored(caseFile());
        ScreenshotSettings screenshot = someScreenshot();
        screenshot.afterCapture = c.stored;
        stored.setValue(SettingsStore::Keys::screenshot, screenshot.toJson());
        QJsonObject quickAccess = someQuickAccess().toJson();
        if (c.isEnabled)
            quickAccess.insert(u"isEnabled", *c.isEnabled);
        stored.setValue(SettingsStore::Keys::quickAccess, quickAccess);

        // No setter is called, so the carrying over happens when a store is built on these
        // defaults and is written straight back to them.
        const SettingsStore store(stored);
        EXPECT_EQ(store.screenshot().afterCapture, c.expected);
        EXPECT_EQ(store.quickAccess(), someQuickAccess()) << "the other fields must stay";
        EXPECT_FALSE(store.quickAccess().legacyTurnedOff);
        const QJsonObject storedQuickAccess = stored.value(SettingsStore::Keys::quickAccess).toObject();
        // In this condition the optional tells whether it holds a value, not which one. For
        // "switched on" it gives true, so the key must still be there; for the two migrated cases
        // and for "no switch" it gives false.
        EXPECT_EQ(storedQuickAccess.contains(u"isEnabled"), !c.migrates && c.isEnabled);
        EXPECT_EQ(stored.value(SettingsStore::Keys::screenshot)[u"afterCapture"],
                  QJsonValue(rawValue(c.expected)));

        // Once carried over, a later launch finds nothing to do.
        const QJsonObject written = stored.value(SettingsStore::Keys::screenshot).toObject();
        // A second store on the same defaults stands for the later launch. Were the switch still
        // there, it could override an action the user has chosen since.
        const SettingsStore again(stored);
        EXPECT_EQ(again.screenshot().afterCapture, c.expected);
        EXPECT_EQ(stored.value(SettingsStore::Keys::screenshot).toObject(), written);
    }
}

TEST_F(SettingsStoreTest, SaveFolderIsTheChosenPathOrTheDefaultFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AppFolders folders;
    // Points the default folder into the temporary directory, so the expected path is known and
    // the user's own pictures stay out of it.
    folders.picturesDirectory = root.filePath(QStringLiteral("Pictures"));
    const QString defaultFolder = folders.picturesDirectory + QStringLiteral("/Screenshots");
    const QString chosen = root.filePath(QStringLiteral("Chosen"));
    const QString gone = root.filePath(QStringLiteral("Gone"));
    // Only the chosen folder is made. The one called Gone and the default folder stay absent, so
    // the checks after the loop can tell whether looking up a path created either.
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString oldBookmark = QStringLiteral("Ym9va2RhdGE="); // bytes of another platform's bookmark

    struct Case {
        const char* label;
        QJsonObject stored;
        QString expected;
    };
    // An absolute path wins whatever the bookmark holds, even one that is not Base64, and even if
    // the folder no longer exists. A missing, empty or relative path falls back to the default
    // folder, and a bookmark alone does not count as a choice.
    const Case cases[] = {
        {"nothing chosen", {}, defaultFolder},
        {"a bookmark without a path", {{"saveFolderBookmark", oldBookmark}}, defaultFolder},
        {"a chosen folder", {{"saveFolderPath", chosen}}, chosen},
        {"a chosen folder and an old bookmark", {{"saveFolderPath", chosen}, {"saveFolderBookmark", oldBookmark}}, chosen},
        {"a bookmark that is not Base64", {{"saveFolderPath", chosen}, {"saveFolderBookmark", "%%%"}}, chosen},
        {"a chosen folder that is gone", {{"saveFolderPath", gone}}, gone},
        {"an empty path", {{"saveFolderPath", ""}}, defaultFolder},
        {"a relative path", {{"saveFolderPath", "Pictures"}}, defaultFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the whole group, so nothing from the previous case remains.
        defaults.setValue(SettingsStore::Keys::screenshot, c.stored);
        const SettingsStore store(defaults, folders);
        EXPECT_EQ(store.saveFolder(), c.expected);
    }
    EXPECT_FALSE(QFile::exists(gone)) << "a missing chosen folder must stay missing";
    EXPECT_FALSE(QFile::exists(defaultFolder)) << "made before anything was saved";
}

TEST_F(SettingsStoreTest, SetSaveFolderKeepsThePathAndDropsTheBookmark)
{
    // Starts with both a path and a bookmark, so that replacing the one and dropping the other can
    // each be seen.
    ScreenshotSettings stored = someScreenshot();
    stored.saveFolderPath = QStringLiteral("/old/place");
    stored.saveFolderBookmark = QByteArray("bookdata");
    defaults.setValue(SettingsStore::Keys::screenshot, stored.toJson());
    SettingsStore store(defaults);
    SignalCounts counts(store);

    store.setSaveFolder(QStringLiteral("/new/place"));
    EXPECT_EQ(store.saveFolder(), QStringLiteral("/new/place"));
    EXPECT_EQ(store.screenshot().saveFolderBookmark, std::nullopt);
    // The counter from someScreenshot() shows that the rest of the group survives the change.
    EXPECT_EQ(store.screenshot().fileCounter, 7);
    // The number of signals is left open; what counts is that listeners hear of the change.
    EXPECT_GE(counts.screenshot, 1);
    const QJsonObject written = defaults.value(SettingsStore::Keys::screenshot).toObject();
    EXPECT_EQ(written.value(u"saveFolderPath"), QJsonValue(QStringLiteral("/new/place")));
    // The key has to be absent, not present with an empty or null value.
    EXPECT_FALSE(written.contains(u"saveFolderBookmark"));
}
