/*
 * Checks the uninstall flow from question to farewell on real files below the test's home, then
 * its parts: file removal, system steps, texts, dialogs and the live operations. The UninstallFlow
 * fixture passes Uninstaller::start hooks whose dialogs take their answer from fixture members and
 * store there what they were shown. Operations, prepare and farewell go into one list, from which
 * the tests read the order of steps. Uninstaller keeps its configuration and its uninstalling
 * state between calls, so a run after a confirmed uninstall first needs resetForTesting and then
 * configure.
 */
#include "KestrinKit/KestrinSystem/Uninstaller.h"

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinSystem/LaunchAtLogin.h"
#include "KestrinKit/KestrinSystem/UninstallConfirmation.h"

#include "UninstallTestSupport.h"
#include "tests/support/CapturedLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kestrin;

namespace {

// A flow with recorded operations and dialogs answered by the test.
class UninstallFlow : public ::testing::Test {
protected:
    // The address is the one that planned() hashes, so the queue folder expected there is this
    // reporter's. The reset clears what an earlier test left before the new configuration goes in.
    void SetUp() override
    {
        reporter.configure(QStringLiteral("https://k@reports.example.org/42"));
        Uninstaller::resetForTesting();
        Uninstaller::configure(configuration());
    }
    // The stored configuration points to the reporter and settings of this fixture and its
    // callbacks capture it, so it must be dropped before the fixture is destroyed.
    void TearDown() override { Uninstaller::resetForTesting(); }

    Uninstaller::Configuration configuration()
    {
        Uninstaller::Configuration configuration = places.configuration();
        configuration.reporter = &reporter;
        // Writes into the data folder on purpose: a call made after that folder was removed would
        // bring it back, and the checks on places.data would fail.
        configuration.prepare = [this](bool keptData) {
            operations.record(keptData ? QStringLiteral("prepare true") : QStringLiteral("prepare false"));
            // As saving open editors does: into the history.
            writeFile(places.data + QStringLiteral("/History/saved-editor/capture.png"));
        };
        // Reads the flag at the time of the call, so a test can start a recording in the middle of
        // a flow.
        configuration.busyReason = [this]() -> std::optional<QString> {
            if (recording)
                return QStringLiteral("A screen recording is running.");
            return std::nullopt;
        };
        return configuration;
    }

    Uninstaller::Hooks hooks()
    {
        Uninstaller::Hooks hooks;
        hooks.operations = operations.table();
        hooks.home = places.home;
        // Looks up app when asked, so a test can replace the facts between runs.
        hooks.appFacts = [this] { return app; };
        hooks.logFolder = places.log;
        hooks.activate = []() -> QCoro::Task<> { co_return; };
        hooks.returnToTray = [this] { operations.record(QStringLiteral("returnToTray")); };
        // ended stays empty when the flow is refused or cancelled, which tells that apart from an
        // end with false.
        hooks.end = [this](bool keptData) { ended = keptData; };
        hooks.dialogs.busy = [this](const QString& appName, const QString& reason) {
            busyShown << appName + u'|' + reason;
        };
        // The counter and the size are stored before whileConfirming runs, and the answer is read
        // after it. A callback therefore sees confirmations at 1 during the first question and can
        // still change the answer.
        hooks.dialogs.confirm = [this](const Uninstaller::Configuration&, qint64 dataSize) {
            ++confirmations;
            measured = dataSize;
            if (whileConfirming)
                whileConfirming();
            return answer;
        };
        hooks.dialogs.farewell = [this](const QString& message, const QString& text) {
            farewell = {message, text};
            operations.record(QStringLiteral("farewell"));
        };
        return hooks;
    }

    // Runs the event loop until the flow has finished, so the checks after it see the final state.
    void run() { QCoro::waitFor(Uninstaller::start(hooks())); }

    // Everything the application writes, and things beside it that are not its own.
    void writePlacesAndDecoys()
    {
        for (const QString& path : planned())
            writeFile(path);
        // An empty JSON object rather than the "x" of the other files, as this one is read as
        // settings.
        writeFile(places.defaults, QByteArray("{}"));
        for (const QString& path : decoys())
            writeFile(path);
    }
    // The order matters to the tests: the first two entries lie in the data folder and survive
    // when the data is kept, the rest go either way. Entry 2 lies in the cache folder and serves
    // as proof that later steps still ran.
    QStringList planned() const
    {
        return {places.data + QStringLiteral("/History/2026-12/one/capture.png"),
                places.data + QStringLiteral("/Recordings in progress/movie.mp4"),
                places.cache + QStringLiteral("/Shared Captures/copy.png"),
                places.crashes + QStringLiteral("/crash.json"),
                places.home.cache + QStringLiteral("/kestrin-reports/") + *ErrorReporter::dsnHash(QStringLiteral("https://k@reports.example.org/42")) + QStringLiteral("/queued.json"),
                places.log + QStringLiteral("/brackwen.log"),
                places.autostart};
    }
    // Near misses for a removal that is too wide: names that begin like the application's
    // (quillmere-other, quillmereX, BrackwenOther), neighbours in shared folders such as autostart
    // and kestrin-crashes, and the user's own documents. Matching by prefix or removing a shared
    // folder would lose at least one.
    QStringList decoys() const
    {
        const HomeFolders& home = places.home;
        return {home.data + QStringLiteral("/quillmere-other/file"),
                home.data + QStringLiteral("/other-app/History/file"),
                home.data + QStringLiteral("/Trash/files/old.txt"),
                home.config + QStringLiteral("/quillmere-other/defaults.json"),
                home.config + QStringLiteral("/other.conf"),
                home.config + QStringLiteral("/autostart/other.desktop"),
                home.state + QStringLiteral("/BrackwenOther/other.log"),
                home.cache + QStringLiteral("/quillmereX/file"),
                home.cache + QStringLiteral("/kestrin-crashes/Other/crash.json"),
                home.cache + QStringLiteral("/kestrin-reports/0123/queued.json"),
                home.home + QStringLiteral("/Documents/notes.txt"),
                home.home + QStringLiteral("/Pictures/Screenshots/shot.png")};
    }

    // Sets the bundle name to the one that ends the crash folder in AppPlaces, since the test
    // program's own name may differ.
    static AppInfo reporterApp()
    {
        AppInfo info = AppInfo::main();
        info.bundleName = QStringLiteral("Brackwen");
        return info;
    }

    AppPlaces places;
    ErrorReporter reporter{reporterApp()};
    RecordingOperations operations;
    // Reads places while it is initialized, so it must stay declared below it.
    UninstallPlan::AppFacts app = [this] {
        UninstallPlan::AppFacts facts;
        facts.file = places.home.home + QStringLiteral("/.local/bin/brackwen");
        return facts;
    }();
    // Empty cancels, false removes the data too, true keeps it. The default is therefore a full
    // uninstall.
    std::optional<bool> answer = false;
    // Runs while the question counts as open; empty means nothing happens then.
    std::function<void()> whileConfirming;
    bool recording = false;
    int confirmations = 0;
    // Starts at -1 so that a measured size of 0 can be told from no measurement.
    qint64 measured = -1;
    QStringList busyShown;
    std::optional<bool> ended;
    Uninstaller::FarewellTexts farewell;
};

} // namespace

TEST_F(UninstallFlow, RemovesEveryPlannedPlaceAndNothingBesideIt)
{
    writePlacesAndDecoys();
    run();

    for (const QString& path : planned())
        EXPECT_FALSE(isThere(path)) << qPrintable(path);
    EXPECT_FALSE(isThere(places.data));
    EXPECT_FALSE(isThere(places.defaults));
    // This folder held only defaults.json, so it is empty once that is gone.
    EXPECT_FALSE(isThere(places.home.config + QStringLiteral("/quillmere"))) << "its folder went with it";
    EXPECT_FALSE(isThere(places.home.cache + QStringLiteral("/kestrin-crashes/Brackwen")));
    for (const QString& path : decoys())
        EXPECT_TRUE(isThere(path)) << qPrintable(path);
    for (const QString& base : places.home.bases())
        EXPECT_TRUE(isThere(base)) << qPrintable(base);
    // The answer is handed on to end, and the uninstalling state outlasts the finished flow.
    EXPECT_EQ(ended, false);
    EXPECT_TRUE(Uninstaller::isUninstalling());
    EXPECT_EQ(farewell.message, QStringLiteral("Done — Brackwen is no longer on this computer"));
    EXPECT_EQ(farewell.text, QStringLiteral("Thanks for trusting us!"));
}

// No decoys are written, so the folder holds nothing once the entry is gone. No other file can be
// what keeps it; it has to be spared as a shared folder.
TEST_F(UninstallFlow, TheSharedAutostartFolderStaysEvenWhenEmpty)
{
    writeFile(places.autostart);
    run();
    EXPECT_FALSE(isThere(places.autostart));
    EXPECT_TRUE(QFileInfo(places.home.config + QStringLiteral("/autostart")).isDir());
}

TEST_F(UninstallFlow, KeepingDataKeepsTheHistoryAndTheSettings)
{
    writePlacesAndDecoys();
    answer = true;
    run();

    EXPECT_TRUE(isThere(planned()[0]));
    EXPECT_TRUE(isThere(planned()[1]));
    EXPECT_TRUE(isThere(places.defaults));
    // Skips the two data files: cache, crash reports, queued reports, log and autostart entry go
    // even when the data is kept.
    for (const QString& path : planned().mid(2))
        EXPECT_FALSE(isThere(path)) << qPrintable(path);
    for (const QString& path : decoys())
        EXPECT_TRUE(isThere(path)) << qPrintable(path);
    // Joined into one text because the recorded entry also carries a path, which a lookup in the
    // list would have to match in full.
    EXPECT_FALSE(operations.calls().join(u'\n').contains(QStringLiteral("removeDefaults")));
    EXPECT_EQ(ended, true);
}

TEST_F(UninstallFlow, StepsRunInOrderAndEditorsAreNeverSavedIntoRemovedData)
{
    writePlacesAndDecoys();
    operations.touchFiles = true;
    run();

    const QStringList calls = operations.calls();
    // A second call would save into the history again after its removal.
    EXPECT_EQ(calls.count(QStringLiteral("prepare false")), 1);
    // A call that never came gives -1. The comparisons below form a chain that starts at index 0,
    // so a missing step fails as the right-hand side of its link: without shutDownReports, for
    // example, 0 < -1 is false.
    const auto at = [&](const QString& call) { return calls.indexOf(call); };
    EXPECT_EQ(at(QStringLiteral("prepare false")), 0);
    EXPECT_LT(at(QStringLiteral("prepare false")), at(QStringLiteral("shutDownReports")));
    EXPECT_LT(at(QStringLiteral("shutDownReports")), at(QStringLiteral("disableLoginItem")));
    EXPECT_LT(at(QStringLiteral("disableLoginItem")), at(QStringLiteral("trash ") + app.file));
    EXPECT_LT(at(QStringLiteral("trash ") + app.file), at(QStringLiteral("stopLog")));
    // Stopping the log has to come first, because a line written after the removal would make the
    // log file again.
    EXPECT_LT(at(QStringLiteral("stopLog")), at(QStringLiteral("remove ") + places.data));
    EXPECT_LT(at(QStringLiteral("remove ") + places.data), at(QStringLiteral("removeDefaults ") + places.defaults));
    EXPECT_LT(at(QStringLiteral("removeDefaults ") + places.defaults), at(QStringLiteral("farewell")));
    EXPECT_FALSE(isThere(places.data)) << "nothing was saved back into the removed history";
}

TEST_F(UninstallFlow, WhenTheDataStaysEditorsAreSavedAgainAfterTheRemoval)
{
    answer = true;
    run();
    const QStringList calls = operations.calls();
    EXPECT_EQ(calls.count(QStringLiteral("prepare true")), 2);
    EXPECT_EQ(calls.indexOf(QStringLiteral("prepare true")), 0);
    // The first save is at index 0, so lastIndexOf finds the second one. It has to come after the
    // removal has begun and before the user is told that all is done.
    EXPECT_GT(calls.lastIndexOf(QStringLiteral("prepare true")), calls.indexOf(QStringLiteral("stopLog")));
    EXPECT_LT(calls.lastIndexOf(QStringLiteral("prepare true")), calls.indexOf(QStringLiteral("farewell")));
}

TEST_F(UninstallFlow, TheFarewellNamesEveryStepThatFailed)
{
    // expected is the part the farewell must contain: the path of what stayed behind or, for the
    // trash, the instruction to the user.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString expected;
    };
    const Case cases[] = {
        {"a folder", [this] { operations.failingRemovals << places.log; }, places.log},
        {"the autostart entry", [this] { operations.failingRemovals << places.autostart; },
         places.autostart},
        {"the settings", [this] { operations.defaultsFail = true; }, places.defaults},
        {"the trash", [this] { operations.trashFails = true; },
         QStringLiteral("Drag Brackwen to the Trash — the app is already selected in the file manager window.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A confirmed uninstall blocks the next one, so the state is reset for each case. The
        // failure switches are cleared and the files written again, which leaves each run with
        // exactly one failing step and something to remove.
        Uninstaller::resetForTesting();
        Uninstaller::configure(configuration());
        operations.failingRemovals.clear();
        operations.defaultsFail = operations.trashFails = false;
        writePlacesAndDecoys();
        c.arrange();
        run();
        EXPECT_EQ(farewell.message, QStringLiteral("Almost done"));
        EXPECT_TRUE(farewell.text.contains(c.expected)) << qPrintable(farewell.text);
        // The cache file is untouched by the four failures, so its absence shows that one failed
        // step does not stop the flow.
        EXPECT_FALSE(isThere(planned()[2])) << "the other steps went on";
    }
}

// Goes with the farewell text for this case, which tells the user that the app is already selected
// in the file manager.
TEST_F(UninstallFlow, ATrashThatFailsShowsTheFile)
{
    operations.trashFails = true;
    run();
    EXPECT_TRUE(operations.calls().contains(QStringLiteral("reveal ") + app.file));
}

TEST_F(UninstallFlow, AnApplicationThatIsNotTheUsersIsNeverTrashedAndTheFarewellSaysHowItGoes)
{
    // The facts are filled in by position, so reordering the fields of AppFacts changes what the
    // rows mean. In turn they describe a build folder, an installed package, a read-only file
    // system (the fourth field) and a plain file for which none of these is set.
    const struct {
        UninstallPlan::AppFacts app;
        QString expected;
    } cases[] = {
        {{QStringLiteral("/src/b/build/Quillmere/brackwen"), QStringLiteral("/src/b/build"), std::nullopt, false, true},
         QStringLiteral("Brackwen runs from its build folder. Delete the folder /src/b/build by hand once you no "
                        "longer need it.")},
        {{QStringLiteral("/usr/bin/brackwen"), QString(), QStringLiteral("brackwen"), false, false},
         QStringLiteral("Brackwen came with the package brackwen. Remove it with “sudo apt remove brackwen”.")},
        {{QStringLiteral("/media/ro/brackwen"), QString(), std::nullopt, true, false},
         QStringLiteral("read-only file system. Delete its file /media/ro/brackwen")},
        {{QStringLiteral("/usr/local/bin/brackwen"), QString(), std::nullopt, false, false},
         QStringLiteral("Delete its file /usr/local/bin/brackwen as that folder’s owner")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.app.file));
        Uninstaller::resetForTesting();
        Uninstaller::configure(configuration());
        app = c.app;
        run();
        // The list is not cleared between rows and keeps growing. That does no harm here, since no
        // row may add a trash or reveal call.
        const QString calls = operations.calls().join(u'\n');
        EXPECT_FALSE(calls.contains(QStringLiteral("trash "))) << qPrintable(calls);
        EXPECT_FALSE(calls.contains(QStringLiteral("reveal ")));
        EXPECT_EQ(farewell.message, QStringLiteral("Almost done"));
        EXPECT_TRUE(farewell.text.contains(c.expected)) << qPrintable(farewell.text);
    }
}

TEST_F(UninstallFlow, ARecordingRefusesTheUninstall)
{
    writePlacesAndDecoys();
    recording = true;
    run();

    EXPECT_EQ(busyShown, QStringList{QStringLiteral("Brackwen|A screen recording is running.")});
    EXPECT_EQ(confirmations, 0);
    // Comparing the whole list also proves that prepare was not called: a refusal comes before the
    // editors are saved.
    EXPECT_EQ(operations.calls(), QStringList{QStringLiteral("returnToTray")});
    EXPECT_FALSE(Uninstaller::isUninstalling());
    EXPECT_EQ(ended, std::nullopt);

    recording = false;
    run();
    EXPECT_EQ(confirmations, 1) << "a refused flow can start again";
}

// The answer is still false, so the question was confirmed. Only asking busyReason again after the
// dialog can stop this run, and it has to do so before prepare, as the list of calls shows.
TEST_F(UninstallFlow, ARecordingStartedWhileTheQuestionIsOpenStillRefuses)
{
    writePlacesAndDecoys();
    whileConfirming = [this] { recording = true; };
    run();

    EXPECT_EQ(busyShown.size(), 1);
    EXPECT_FALSE(Uninstaller::isUninstalling());
    EXPECT_EQ(operations.calls(), QStringList{QStringLiteral("returnToTray")});
    for (const QString& path : planned())
        EXPECT_TRUE(isThere(path)) << qPrintable(path);
}

TEST_F(UninstallFlow, CancellingChangesNothingAndAllowsAnotherStart)
{
    writePlacesAndDecoys();
    answer = std::nullopt;
    run();
    EXPECT_EQ(operations.calls(), QStringList{QStringLiteral("returnToTray")});
    EXPECT_FALSE(Uninstaller::isUninstalling());
    for (const QString& path : planned())
        EXPECT_TRUE(isThere(path)) << qPrintable(path);
    // Asks a second time, so a cancelled flow does not leave Uninstaller marked as started.
    run();
    EXPECT_EQ(confirmations, 2);
}

// The run is cancelled and the extra folder is never created, so the warning comes from working
// out what to remove and not from a removal that failed.
TEST_F(UninstallFlow, AFolderThatIsNeverRemovedIsNamedInTheLog)
{
    Uninstaller::Configuration withDocuments = configuration();
    withDocuments.dataFolders << places.home.home + QStringLiteral("/Documents/Brackwen");
    Uninstaller::configure(withDocuments);
    answer = std::nullopt;
    // Has to exist before the run to catch its lines. The flush below makes sure that they have
    // been written before they are read.
    CapturedLog log;
    run();
    Log::flush();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("WARN Удаление: папка «Brackwen» не удаляется — вне папок XDG "
                                                    "приложения или это общая стандартная папка")))
        << qPrintable(log.lines().join(u'\n'));
    EXPECT_EQ(log.lines().filter(QStringLiteral("не удаляется")).size(), 1) << "the data folder itself is removable";
}

// Starts a second flow from inside the open question; it has to return without asking.
TEST_F(UninstallFlow, ASecondStartWhileTheQuestionIsOpenDoesNothing)
{
    answer = std::nullopt;
    whileConfirming = [this] {
        // Keeps a failure finite: if the second start did ask, confirmations would be 2, no third
        // start would follow and the check below would fail.
        if (confirmations == 1)
            QCoro::waitFor(Uninstaller::start(hooks()));
    };
    run();
    EXPECT_EQ(confirmations, 1);
}

TEST_F(UninstallFlow, NothingHappensWithoutAConfiguration)
{
    Uninstaller::resetForTesting();
    run();
    // Uses the default hooks instead of the test's, so it too has to stop at the missing
    // configuration before it reaches any of them.
    Uninstaller::start();
    EXPECT_EQ(confirmations, 0);
    EXPECT_TRUE(operations.calls().isEmpty());
}

TEST_F(UninstallFlow, TheDataIsMeasuredOffTheMainThread)
{
    // Gives the data folder a real file, so that it exists when it is measured. Its 20,000 bytes
    // differ from the size reported below, which shows that the result came through the hook.
    writeFile(places.data + QStringLiteral("/History/a.png"), QByteArray(20'000, 'a'));
    std::atomic<bool> offMainThread = false;
    Uninstaller::Hooks flowHooks = hooks();
    // Only the data folder gets a size, so the sum stays exactly 2,500,000 however many paths are
    // measured. The flag is atomic because another thread sets it, and the captured locals stay
    // valid because waitFor returns only when the flow is over.
    flowHooks.operations.files.size = [&](const QString& path) {
        offMainThread = QThread::currentThread() != qApp->thread();
        return path == places.data ? qint64(2'500'000) : qint64(0);
    };
    answer = std::nullopt;
    QCoro::waitFor(Uninstaller::start(flowHooks));
    EXPECT_EQ(measured, 2'500'000);
    EXPECT_TRUE(offMainThread);
}

TEST_F(UninstallFlow, IsUninstallingIsSeenFromOtherThreadsOnceConfirmed)
{
    // Reads the state on a new thread and joins it, so seen can be a plain bool.
    const auto readElsewhere = [] {
        bool seen = false;
        std::thread reader([&] { seen = Uninstaller::isUninstalling(); });
        reader.join();
        return seen;
    };
    std::optional<bool> whileAsking;
    whileConfirming = [&] { whileAsking = readElsewhere(); };
    std::atomic<bool> duringRemoval = false;
    Uninstaller::Hooks flowHooks = hooks();
    // Looks at the state from within the removal. Answering false makes each path count as
    // missing, so nothing is removed. A call before the confirmation would store false, but later
    // ones overwrite it.
    flowHooks.operations.files.exists = [&](const QString&) {
        duringRemoval = Uninstaller::isUninstalling();
        return false;
    };
    QCoro::waitFor(Uninstaller::start(flowHooks));

    EXPECT_EQ(whileAsking, false);
    EXPECT_TRUE(duringRemoval);
    EXPECT_TRUE(readElsewhere());
    // Without a reset the finished uninstall still counts, so this run must not ask.
    run();
    EXPECT_EQ(confirmations, 1) << "no second uninstall";
}

TEST(Uninstaller, AConfigurationForAnotherApplicationIsRefused)
{
    // There is no fixture here, so a state left by an earlier test has to be cleared by hand.
    Uninstaller::resetForTesting();
    CapturedLog log;
    const AppPlaces places;
    Uninstaller::Configuration configuration = places.configuration();
    Uninstaller::configure(configuration);
    ASSERT_TRUE(Uninstaller::configuration().has_value());
    EXPECT_EQ(Uninstaller::menuTitle(), QStringLiteral("Uninstall Brackwen…"));

    // Refusing has to drop the accepted configuration as well: keeping the old one would leave the
    // menu item working after a wrong setup.
    configuration.bundleID = QStringLiteral("org.example.other");
    Uninstaller::configure(configuration);
    EXPECT_FALSE(Uninstaller::configuration().has_value());
    Log::flush();
    EXPECT_TRUE(log.lines().contains(QStringLiteral(
        "WARN Удаление: id приложения в настройке удаления не совпадает с запущенным — пункт выключен")));
    // Without a configuration the title falls back to the name that the log uses.
    EXPECT_EQ(Uninstaller::menuTitle(), QStringLiteral("Uninstall ") + Log::appName() + QStringLiteral("…"));
}

// Calls the removal step directly with a plan made by hand, without questions or system steps.
TEST(Uninstaller, RemovingFilesCountsSkipsAndClimbsOnlyToTheBaseFolder)
{
    const AppPlaces places;
    // One level deeper than usual, so that the emptied parent "vendor" has to be removed as well.
    const QString nested = places.home.data + QStringLiteral("/vendor/quillmere");
    writeFile(nested + QStringLiteral("/History/a.png"), QByteArray(2'500'000, 'a'));
    writeFile(places.cache + QStringLiteral("/copy.png"));
    UninstallPlan plan;
    plan.home = places.home;
    // One path for each outcome: the first is removed, the second does not exist and counts as
    // neither removed nor failed, the third is told to fail. Hence 1 removed and 1 failed out of
    // three.
    plan.remove = {nested, places.home.state + QStringLiteral("/missing"), places.cache};
    RecordingOperations operations;
    operations.failingRemovals << places.cache;
    CapturedLog log;

    const UninstallOutcome outcome = Uninstaller::removeFiles(plan, {}, operations.table().files);

    EXPECT_EQ(outcome.removedItems, 1);
    EXPECT_EQ(outcome.failedItems, 1);
    EXPECT_EQ(outcome.failedPaths, QStringList{places.cache});
    // A lower bound, which leaves room for the space a file system adds to 2,500,000 bytes of
    // contents.
    EXPECT_GE(outcome.removedBytes, 2'500'000);
    EXPECT_FALSE(isThere(places.home.data + QStringLiteral("/vendor"))) << "left empty, so it went too";
    EXPECT_TRUE(isThere(places.home.data));
    // The climb must not even try the base folder. That it still exists would not prove this,
    // since removing it might merely have failed.
    EXPECT_FALSE(operations.calls().contains(QStringLiteral("rmdir ") + places.home.data));
    EXPECT_FALSE(operations.calls().contains(QStringLiteral("remove ") + places.home.state + QStringLiteral("/missing")));
    Log::flush();
    // The log gives whole megabytes, so 2,500,000 bytes appear as 2, while the confirmation text
    // writes 2.5 MB.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Удаление: удалено 1 (2 МБ), не удалилось 1")))
        << qPrintable(log.lines().join(u'\n'));
}

TEST(Uninstaller, TheSystemStepsSayThatLinuxHasNoPermissionsToResetAndNoKeychain)
{
    UninstallPlan plan;
    plan.keychainServices = {QStringLiteral("reports")};
    // An application run from its build tree is not moved to the Trash, so no trash call is
    // expected below.
    plan.appLocation = UninstallPlan::AppLocation::buildTree;
    RecordingOperations operations;
    CapturedLog log;
    const UninstallOutcome outcome = Uninstaller::performSystemSteps(plan, operations.table());
    Log::flush();
    const QString lines = log.lines().join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("разрешений конфиденциальности на Linux нет"))) << qPrintable(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("Связки ключей на Linux нет — службы не тронуты: reports")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Удаление: приложение в Корзине: false (buildTree)")));
    EXPECT_FALSE(outcome.appTrashed);
    // The whole list is compared: for this plan, ending the reports and stopping the log are not
    // part of the system steps.
    EXPECT_EQ(operations.calls(), QStringList{QStringLiteral("disableLoginItem")});
}

TEST(Uninstaller, TheConfirmationTextShowsTheSizeOnlyWhenThereIsData)
{
    Uninstaller::Configuration configuration = AppPlaces().configuration();
    EXPECT_EQ(Uninstaller::confirmationText(configuration, 2'500'000),
              QStringLiteral("This removes the app, its settings, your capture history and editor projects (2.5 MB) "
                             "and its login item.\n\nScreenshots and recordings you saved to your folders stay."));
    // Without its optional parts the text changes in three places: "its data" replaces the
    // description, a size of 0 leaves out the brackets, and the second paragraph is gone.
    configuration.keepsNote.reset();
    configuration.dataDescription.reset();
    EXPECT_EQ(Uninstaller::confirmationText(configuration, 0),
              QStringLiteral("This removes the app, its settings, its data and its login item."));
}

// The rows sit at the edges between units. 999 is still in bytes and 1,000 is 1 KB; 999,499 stays
// in KB without decimals; 2,500,000 keeps one decimal and 2,000,000 drops it; 1,234,567,890 shows
// two.
TEST(Uninstaller, SizesAreWrittenInDecimalUnits)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},       {1, "1 byte"},          {999, "999 bytes"},     {1'000, "1 KB"},
        {12'345, "12 KB"},    {999'499, "999 KB"},    {2'500'000, "2.5 MB"},  {2'000'000, "2 MB"},
        {1'234'567'890, "1.23 GB"}, {5'000'000'000'000, "5 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Uninstaller::formatted(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(UninstallConfirmation, ReturnCancelsAndUninstallAnswersTheCheckBox)
{
    const auto askWith = [](const std::function<void(UninstallConfirmation&)>& act) {
        UninstallConfirmation question(QStringLiteral("Remove Brackwen from this computer?"), QStringLiteral("text"),
                                       Uninstaller::keepDataNote(QStringLiteral("Brackwen")));
        // ask() blocks in its own event loop, so the action has to be queued before it and runs
        // once the dialog is open.
        QTimer::singleShot(0, &question, [&] { act(question); });
        return question.ask();
    };
    // Return presses the default button, which is Cancel, so a hasty key press removes nothing.
    EXPECT_EQ(askWith([](UninstallConfirmation& q) { QTest::keyClick(&q, Qt::Key_Return); }), std::nullopt);
    EXPECT_EQ(askWith([](UninstallConfirmation& q) { q.uninstallButton()->click(); }), false);
    EXPECT_EQ(askWith([](UninstallConfirmation& q) {
                  q.keepDataBox()->setChecked(true);
                  q.uninstallButton()->click();
              }),
              true);

    UninstallConfirmation question(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("n"));
    EXPECT_FALSE(question.uninstallButton()->isDefault());
    // In a Qt dialog an auto-default button becomes the default while it has the focus, so Return
    // could trigger it even though isDefault() is false at first.
    EXPECT_FALSE(question.uninstallButton()->autoDefault());
    EXPECT_TRUE(question.cancelButton()->isDefault());
    EXPECT_FALSE(question.keepDataBox()->isChecked());
}

// Uses the real operations, so each step first creates what it is going to undo.
TEST(UninstallOperations, TheLiveTableActsOnTheDesktop)
{
    const AppPlaces places;
    AppInfo app = AppInfo::main();
    app.bundleName = QStringLiteral("Brackwen");
    ErrorReporter reporter(app);
    Uninstaller::Configuration configuration = places.configuration();
    configuration.reporter = &reporter;
    const UninstallOperations operations = UninstallOperations::live(configuration);

    // Switched on first; otherwise the check after disabling would pass without anything having
    // been done.
    ASSERT_TRUE(LaunchAtLogin::setEnabled(true));
    operations.disableLoginItem();
    EXPECT_FALSE(LaunchAtLogin::isEnabled());

    places.settings->setValue(u"captureCount", 3);
    ASSERT_TRUE(places.settings->flush());
    // An error_code converts to true when it holds an error, so EXPECT_FALSE means success here
    // and below.
    EXPECT_FALSE(operations.removeDefaults(places.defaults));
    EXPECT_FALSE(isThere(places.defaults));
    // The settings object outlives its file. A value set late, as during shutdown, must not make
    // the file again when it is flushed.
    places.settings->setValue(u"captureCount", 4);
    places.settings->flush();
    EXPECT_FALSE(isThere(places.defaults)) << "the application's settings are not written again";
    EXPECT_FALSE(operations.removeDefaults(places.defaults)) << "a file that is not there is no error";
    // A file that does not belong to the settings object has to be removed as well, so the
    // operation may not depend on that object alone.
    const QString other = places.home.config + QStringLiteral("/quillmere/other.json");
    writeFile(other);
    EXPECT_FALSE(operations.removeDefaults(other));
    EXPECT_FALSE(isThere(other));

    const QString file = places.home.home + QStringLiteral("/.local/bin/brackwen");
    writeFile(file);
    EXPECT_FALSE(operations.trash(file));
    EXPECT_FALSE(isThere(file));
    // The file has to arrive in the Trash of the test's home: being gone from its old place could
    // also mean that it was deleted.
    EXPECT_TRUE(isThere(places.home.data + QStringLiteral("/Trash/files/brackwen")));
    EXPECT_TRUE(operations.trash(file)) << "a file that is not there cannot go to the Trash";

    // If the switch were already off, the check after shutDownReports would prove nothing.
    ASSERT_NE(reporter.gateSwitch(), ErrorReporter::Gate::Switch::off);
    operations.shutDownReports();
    EXPECT_EQ(reporter.gateSwitch(), ErrorReporter::Gate::Switch::off);
}

TEST(UninstallDialogs, TheLiveDialogsShowTheTexts)
{
    const Uninstaller::Dialogs dialogs = Uninstaller::Dialogs::live();
    QString seen;
    // Call this before opening a dialog, since the dialog blocks until it is answered. The button
    // text is captured by value because the argument is gone when the timer fires; seen is shared
    // with the checks below.
    const auto answerNext = [&seen](const QString& button) {
        QTimer::singleShot(0, [&seen, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = box->text() + u'|' + box->informativeText();
            // Buttons are found by their visible text. If none matches, nothing is clicked and the
            // dialog stays open, so a changed label has to be changed here too.
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == button)
                    b->click();
            }
        });
    };
    answerNext(QStringLiteral("Got it"));
    dialogs.busy(QStringLiteral("Brackwen"), QStringLiteral("A screen recording is running."));
    EXPECT_EQ(seen, QStringLiteral("Remove Brackwen from this computer?|A screen recording is running."));

    answerNext(QStringLiteral("OK"));
    dialogs.farewell(QStringLiteral("Almost done"), QStringLiteral("step"));
    EXPECT_EQ(seen, QStringLiteral("Almost done|step"));

    QTimer::singleShot(0, [&seen] {
        auto* question = qobject_cast<UninstallConfirmation*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        seen = question->windowTitle();
        // Ticked so that the expected answer is true, which neither cancelling nor a plain
        // uninstall gives.
        question->keepDataBox()->setChecked(true);
        question->uninstallButton()->click();
    });
    EXPECT_EQ(dialogs.confirm(AppPlaces().configuration(), 0), true);
    EXPECT_EQ(seen, QStringLiteral("Remove Brackwen from this computer?"));
}
