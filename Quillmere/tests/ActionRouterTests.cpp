/*
 * Drives an ActionRouter built on fake services and checks where each kind of action ends up. A
 * typical test performs an AppAction, then reads the effect from the fakes, from the router's own
 * windows and controllers, or from the captured log, where a refused action leaves a line. Work
 * that ends later is awaited with a signal spy or by polling with a time limit, so a test must
 * start listening before it performs the action. The recording tests share helpers that press the
 * real Record button, and callers must check for a fatal failure after them. The last two tests
 * leave the router out and run HistoryCleanUp directly on a 100 ms interval.
 */
#include "Quillmere/ActionRouter.h"
#include "Quillmere/AppDelegate.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "Tarnwick/Onboarding/OnboardingWindowController.h"
#include "Tarnwick/Platform/System/BrackwenUninstall.h"
#include "Quillmere/HistoryCleanUp.h"
#include "Quillmere/tests/ShellFakes.h"
#include "Tarnwick/Editor/Window/EditorCoordinator.h"
#include "Tarnwick/Editor/Window/EditorWindow.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryWindow.h"
#include "Tarnwick/History/HistoryWindowController.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Pin/PinController.h"
#include "Tarnwick/Recording/RecordingStatus.h"
#include "Tarnwick/Recording/Setup/RecordButton.h"
#include "Tarnwick/QuickAccess/QuickAccessController.h"
#include "Tarnwick/SharedUI/ActionTitles.h"
#include "Tarnwick/VideoEditor/VideoEditorCoordinator.h"
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"
#include "Tarnwick/VideoEditor/VideoEditorWindowController.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/RunUntil.h"

#include <QDateTime>
#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testing;
using namespace std::chrono_literals;

namespace {

// GoogleTest builds a new fixture for each test, so counters and log start fresh. The order of the
// members matters: the router is constructed from the services and its quit callback counts into
// terminations, so both must be declared before it and are destroyed after it.
struct RouterFixture : ::testing::Test {
    FakeServices services;
    int terminations = 0;
    ActionRouter router{services.dependencies(), [this] { ++terminations; }};
    CapturedLog log;

    // Picks the lines by a piece of their text and returns them whole, level and category
    // included, so tests can compare entire lines. It reads the log anew on each call and the list
    // grows during a test.
    QStringList refusals() const { return log.lines().filter(QStringLiteral("Not available in this version")); }
};

// One row of the table below: an action, and the answer canPerform must give for it.
struct Availability {
    AppAction action;
    bool available;
};

// A minimal item: only the history address is set, and the tests that use it never need the
// picture to exist. A caller that wants a recording has to fill in the record itself.
CaptureItem someItem()
{
    CaptureItem item;
    item.historyURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/capture.png"));
    return item;
}

// Every case of AppAction, and whether this version has the feature behind it.
std::vector<Availability> everyAction()
{
    std::vector<Availability> table;
    // Five modes with five follow-ups give 25 rows, and the annotate row added for each mode makes
    // 30. Scrolling is left out of the list because its expected answer differs.
    for (CaptureMode mode : {CaptureMode::fullscreen, CaptureMode::area, CaptureMode::window, CaptureMode::previousArea,
                             CaptureMode::timedArea}) {
        for (CaptureFollowUp followUp : {CaptureFollowUp::standard, CaptureFollowUp::copy, CaptureFollowUp::save,
                                         CaptureFollowUp::pin, CaptureFollowUp::recognizeText})
            table.push_back({AppAction::capture(mode, followUp), true});
        table.push_back({AppAction::capture(mode, CaptureFollowUp::annotate), true});
    }
    // One of the two rows expected to be refused; the other is the update check further down. A
    // feature that becomes available must have its row changed here, or the test of the whole
    // table fails.
    table.push_back({AppAction::capture(CaptureMode::scrolling, CaptureFollowUp::standard), false});
    table.push_back({AppAction::toggleDesktopIcons(), true});
    table.push_back({AppAction::relaunch(), true});
    table.push_back({AppAction::quit(), true});
    table.push_back({AppAction::openHistory(), true});
    table.push_back({AppAction::showWhatsNew(), true});
    // Off in a build without a feed address and key, as the tests' is.
    table.push_back({AppAction::checkForUpdates(), false});
    table.push_back({AppAction::openSettings(), true});
    table.push_back({AppAction::showOnboarding(), true});
    table.push_back({AppAction::restartOnboarding(), true});
    // These actions carry a command or an item of their own, so they are built one by one instead
    // of from a list of enum values.
    for (const AppAction& action : {AppAction::pin(PinCommand::pinLast()), AppAction::pin(PinCommand::unlockAll()),
                                    AppAction::recognizeTextFromFile(), AppAction::recognizeText(someItem()),
                                    AppAction::quickAccess(QuickAccessCommand::closeAll())})
        table.push_back({action, true});
    for (RecordMode mode : {RecordMode::area, RecordMode::window, RecordMode::fullscreen})
        table.push_back({AppAction::record(mode), true});
    // Walks the enum itself, so a recording command that allCases gains is tested without a change
    // here, and is expected to be available.
    for (RecordingCommand command : allCases<RecordingCommand>())
        table.push_back({AppAction::recording(command), true});
    for (const AppAction& action : {AppAction::editor(EditorCommand::openLast()),
                                    AppAction::editor(EditorCommand::open(someItem())),
                                    AppAction::editor(EditorCommand::openClipboard())})
        table.push_back({action, true});
    return table;
}

} // namespace

TEST_F(RouterFixture, EveryActionIsEitherHandledOrRefusedWithOneLine)
{
    // The first pass only asks. Performing the available rows as well would open windows, start
    // captures and quit, which would spoil the checks at the end.
    for (const Availability& row : everyAction()) {
        // Many rows share a case name, such as all the captures, so the title is added to tell
        // them apart in a failure message.
        SCOPED_TRACE(row.action.caseName().toStdString() + " " + ActionTitles::title(row.action).toStdString());
        EXPECT_EQ(router.canPerform(row.action), row.available);
    }
    for (const Availability& row : everyAction()) {
        if (row.available)
            continue;
        // The log keeps the lines of earlier rows, so each row is measured against the count just
        // before it: the first refusal takes it from 0 to 1, the second from 1 to 2. Both rows
        // must be different entries, since a repeated refusal logs nothing.
        const qsizetype before = refusals().size();
        router.perform(row.action);
        EXPECT_EQ(refusals().size(), before + 1) << row.action.caseName().toStdString();
    }
    // Neither asking about every row nor performing the refused ones may reach a service, quit the
    // app or read a display.
    EXPECT_TRUE(services.events.isEmpty()) << services.events.join(u',').toStdString();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(services.capturer.displayCalls, 0) << "a refused capture takes no picture";
}

TEST_F(RouterFixture, ARefusalNamesTheEntryAndTheCase)
{
    router.perform(AppAction::checkForUpdates());
    // Compares the complete line: the title as the user sees it, then the case name in brackets.
    // The title comes from ActionTitles, so rewording it does not break this test.
    EXPECT_EQ(refusals(), QStringList{QStringLiteral("INFO [app] Not available in this version: ")
                                      + ActionTitles::title(AppAction::checkForUpdates()) + QStringLiteral(" (checkForUpdates)")});
}

TEST_F(RouterFixture, EachRefusalIsLoggedOnceALaunch)
{
    // Six calls, two different actions: the log must hold two lines, in the order of the first
    // refusals. The actions alternate, so remembering only the last refused one would not pass.
    for (int i = 0; i < 3; ++i) {
        router.perform(AppAction::checkForUpdates());
        router.perform(AppAction::capture(CaptureMode::scrolling, CaptureFollowUp::standard));
    }
    EXPECT_EQ(refusals(), (QStringList{
                              QStringLiteral("INFO [app] Not available in this version: ")
                                  + ActionTitles::title(AppAction::checkForUpdates()) + QStringLiteral(" (checkForUpdates)"),
                              QStringLiteral("INFO [app] Not available in this version: ")
                                  + ActionTitles::title(AppAction::capture(CaptureMode::scrolling, CaptureFollowUp::standard)) + QStringLiteral(" (capture)"),
                          }));
}

TEST_F(RouterFixture, CaptureHistoryOpensOneHistoryWindowThatIsKept)
{
    router.perform(AppAction::openHistory());
    // The pointer is kept to prove below that the second opening shows this same window and not a
    // new one.
    HistoryWindow* window = router.history().window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History"));
    EXPECT_TRUE(router.history().model().isObserving());
    // Closing only hides the window and stops the model from observing the library. The window
    // object must survive this, as the pointer is used again afterwards.
    window->close();
    EXPECT_FALSE(router.history().model().isObserving());
    router.perform(AppAction::openHistory());
    EXPECT_EQ(router.history().window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(refusals().isEmpty());
    window->close();
}

// "Edit Video" on a card or in the history: a recording goes to the video editor, one
// window per recording; a picture goes to the picture editor.
TEST_F(RouterFixture, EditVideoOpensOneVideoEditorPerRecording)
{
    // Starts from the picture item and turns it into a recording through its mode. The test
    // expects a window even though no movie exists at that path.
    CaptureItem recording = someItem();
    // The id tells one recording from another. Since the action is built once and performed twice,
    // both calls carry the same id and must share one window.
    recording.record.id = QUuid::createUuid();
    recording.record.mode = CaptureRecord::recordingMode;
    recording.historyURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/recording.mov"));
    const AppAction edit = AppAction::editor(EditorCommand::open(recording));
    EXPECT_TRUE(router.canPerform(edit));
    EXPECT_TRUE(router.canPerform(AppAction::editor(EditorCommand::open(someItem()))));
    router.perform(edit);
    router.perform(edit);
    // Stops the test when the count is wrong, because the next line takes the first element
    // without a check.
    ASSERT_EQ(router.videoEditor().windows().size(), 1u);
    QWidget* window = router.videoEditor().windows()[0]->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(refusals().isEmpty());
    // Closing must also take the editor out of the coordinator's list. The window pointer is not
    // used after this, since its owner may be gone.
    window->close();
    EXPECT_TRUE(router.videoEditor().windows().empty());
}

TEST_F(RouterFixture, QuitRelaunchAndTheDesktopCoverReachTheirServices)
{
    services.settings.changeHistory([](HistorySettings& h) { h.coverColor = QStringLiteral("#102030"); });
    // The same action twice: the first call hides the icons and the second shows them, so the
    // router's side has to remember which state it is in.
    router.perform(AppAction::toggleDesktopIcons());
    router.perform(AppAction::toggleDesktopIcons());
    router.perform(AppAction::relaunch());
    EXPECT_EQ(services.events, (QStringList{QStringLiteral("hide"), QStringLiteral("show"), QStringLiteral("relaunch")}));
    // Relaunching goes through its service and leaves the quit callback alone; only the quit
    // action below calls it.
    EXPECT_EQ(terminations, 0);
    router.perform(AppAction::quit());
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(refusals().isEmpty());
}

TEST_F(RouterFixture, ACaptureWithoutPermissionAsksForTheTour)
{
    // The feature exists but the session lacks the permission, so this is no refusal: no such line
    // is logged, the tour opens instead, and the capture must not stay busy.
    services.permissions.granted = false;
    router.perform(AppAction::capture(CaptureMode::area, CaptureFollowUp::standard));
    EXPECT_TRUE(refusals().isEmpty()) << refusals().join(u'\n').toStdString();
    ASSERT_TRUE(router.onboarding().window());
    EXPECT_TRUE(router.onboarding().window()->isVisible());
    EXPECT_TRUE(router.isOnboardingNeeded());
    EXPECT_FALSE(router.capture().isBusy());
    router.onboarding().window()->close();
}

// The text engines load while the user picks the area of a text capture; other captures
// leave them unloaded.
TEST_F(RouterFixture, OnlyATextCaptureLoadsTheTextEnginesAhead)
{
    services.permissions.granted = false;  // no overlay needed
    router.perform(AppAction::capture(CaptureMode::area, CaptureFollowUp::standard));
    router.perform(AppAction::capture(CaptureMode::fullscreen, CaptureFollowUp::copy));
    // Neither an area nor a full-screen capture without text recognition may prepare the engines,
    // so the count is still zero after two captures.
    EXPECT_EQ(services.textRecognizer.prepared, 0);
    router.perform(AppAction::capture(CaptureMode::area, CaptureFollowUp::recognizeText));
    // The engines are prepared even though the permission is denied, which is why this can be
    // tested without an overlay.
    EXPECT_EQ(services.textRecognizer.prepared, 1);
}

// Beside the welcome tour, the hot keys of a session without screen capture say why they do
// nothing: one toast and one log line a launch, however many keys are pressed.
TEST_F(RouterFixture, ACaptureWithoutPermissionSaysWhyOnceALaunch)
{
    services.permissions.granted = false;
    router.perform(AppAction::capture(CaptureMode::area, CaptureFollowUp::standard));
    // Kept to compare identity later: a second toast with the same text would still fail the test.
    const auto toast = kestrin::Toast::current();
    ASSERT_TRUE(toast);
    const auto* title = toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Screen capture is not available"));
    router.perform(AppAction::capture(CaptureMode::fullscreen, CaptureFollowUp::standard));
    router.perform(AppAction::capture(CaptureMode::window, CaptureFollowUp::copy));
    EXPECT_EQ(kestrin::Toast::current(), toast) << "no second toast";
    // Three captures with different modes and follow-ups leave exactly one line, so the warning is
    // counted for the launch and not for each kind of capture.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Screen capture is not permitted")),
              QStringList{QStringLiteral("WARN [app] Screen capture is not permitted in this session: captures are off")});
    EXPECT_EQ(services.capturer.displayCalls, 0);
}

// Cards and pins ask the router, as the tray menu does, whether there is an editor.
TEST_F(RouterFixture, CardsAndPinsOfferTheEditorOnlyWhenTheTrayMenuDoes)
{
    const bool editor = router.canPerform(AppAction::editor(EditorCommand::open(someItem())));
    EXPECT_TRUE(editor);
    // Compared with the router's own answer and not with a plain true, so the card and the pin
    // have to keep agreeing with the router if that answer changes.
    EXPECT_EQ(router.quickAccess().canEdit(QUuid()), editor);
    EXPECT_EQ(router.pins().canEdit(someItem()), editor);
}

TEST_F(RouterFixture, AFullScreenCaptureReachesTheHistoryAndFollowsItsRoute)
{
    // One small display with the cursor inside it, so that a full-screen capture has a screen to
    // take.
    services.displays.list = {display(1, GlobalRect{0, 0, 320, 200})};
    services.displays.cursor = GlobalPoint{10, 10};
    // Saving to a file and the sound are switched off to keep the test to the history, the
    // clipboard and the editor route.
    services.settings.changeScreenshot([](ScreenshotSettings& s) {
        s.saveToFile = false;
        s.playSound = false;
        s.afterCapture = AfterCaptureAction::openEditor;
    });
    // Must be connected before the capture is performed, or a change that comes early would be
    // missed and the wait would run out.
    QSignalSpy delivered(&services.library, &CaptureLibrary::historyDidChange);
    router.perform(AppAction::capture(CaptureMode::fullscreen, CaptureFollowUp::standard));
    ASSERT_TRUE(delivered.wait(5000));
    // The history changes before the whole capture is known to be over, so the end is awaited
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(!router.capture().isBusy(), 5000);
    ASSERT_TRUE(services.library.lastItem());
    EXPECT_TRUE(QFileInfo::exists(services.library.lastItem()->historyURL.toLocalFile()));
    EXPECT_EQ(services.pasteboard.pending.size(), 1u) << "copied to the clipboard";
    // The editor route ends in an editor window of the new capture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.editor().windows().size() == 1; }, 5000));
    EditorWindow* window = router.editor().windows().first();
    ASSERT_TRUE(window->session().item());
    // Matching ids prove that the editor holds the capture just delivered and not merely some
    // picture.
    EXPECT_EQ(window->session().item()->record.id, services.library.lastItem()->record.id);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(refusals().isEmpty()) << refusals().join(u'\n').toStdString();
    window->close();
    EXPECT_TRUE(router.editor().windows().isEmpty());
}

// The tour's last step hears of every delivered capture, whatever follows it.
TEST_F(RouterFixture, ADeliveredCaptureReachesTheTourOnItsLastStep)
{
    services.displays.list = {display(1, GlobalRect{0, 0, 320, 200})};
    services.displays.cursor = GlobalPoint{10, 10};
    services.settings.changeScreenshot([](ScreenshotSettings& s) {
        s.saveToFile = false;
        s.playSound = false;
        s.afterCapture = AfterCaptureAction::nothing;
    });
    // Has to be stored before the tour is shown, so that it opens on its last step, where it
    // listens for a capture.
    services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingStep = 5; });
    router.perform(AppAction::showOnboarding());
    ASSERT_TRUE(router.onboarding().model());
    // Checked before the capture so that the true below can only come from it.
    EXPECT_FALSE(router.onboarding().model()->captured());
    QSignalSpy delivered(&services.library, &CaptureLibrary::historyDidChange);
    router.perform(AppAction::capture(CaptureMode::fullscreen, CaptureFollowUp::standard));
    ASSERT_TRUE(delivered.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!router.capture().isBusy(), 5000);
    EXPECT_TRUE(router.onboarding().model()->captured());
    router.onboarding().window()->close();
}

TEST_F(RouterFixture, HotKeysOfLaterFeaturesOnlyLogALine)
{
    // Sends a key press the whole way: the fake grabber reports the shortcut, the hot keys turn it
    // into an action, and the handler gives that to the router.
    Hotkeys::registerHandler(services.hotkeys, [this](const AppAction& action) { router.perform(action); });
    services.grabber.press(Shortcut{Qt::Key_S, Hotkeys::altShift});
    EXPECT_EQ(refusals(), (QStringList{
                              QStringLiteral("INFO [app] Not available in this version: Scrolling Capture (capture)"),
                          }));
    EXPECT_EQ(services.capturer.displayCalls, 0);
    EXPECT_FALSE(router.capture().isBusy());
}

// A full-screen recording set up and started with the set-up's Record button.
// Up to the set-up's panel, its Record button not yet pressed.
void setUpRecording(RouterFixture& f, int countdownSeconds = 0)
{
    f.services.displays.list = {display(1, GlobalRect{0, 0, 320, 200})};
    f.services.displays.cursor = GlobalPoint{10, 10};
    // Takes a copy, changes only the countdown and stores it back, so the other recording settings
    // stay as they were.
    RecordingSettings settings = f.services.settings.recording();
    settings.countdownSeconds = countdownSeconds;
    f.services.settings.setRecording(settings);
    ActionRouter& router = f.router;
    router.perform(AppAction::record(RecordMode::fullscreen));
    // There is no status object until the set-up begins. A failed assertion only leaves this
    // helper, so callers have to check for a fatal failure before they use the status.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return router.recordingStatus() != nullptr; }));
    EXPECT_EQ(router.recordingStatus()->phase(), RecordingPhase::starting);
}

// The set-up's Record button, once it shows.
RecordButton* shownRecordButton()
{
    // Stays null when no button shows in time. The result of the wait is dropped because the null
    // already tells it, and callers must test the pointer before clicking.
    RecordButton* record = nullptr;
    brackwen::testing::runUntil([&] {
        // Searches every top-level widget of the application and its descendants, so the test does
        // not depend on which window holds the button. Hidden buttons are passed over.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (RecordButton* button : top->findChildren<RecordButton*>()) {
                if (button->isVisible())
                    record = button;
            }
        }
        return record != nullptr;
    });
    return record;
}

// Goes from nothing to a running recording, with no countdown. On failure it returns early, so
// callers must check HasFatalFailure before they go on.
void startRecording(RouterFixture& f)
{
    setUpRecording(f);
    // Without this return the code below would run on after a failed set-up and follow a status
    // pointer that may still be null.
    if (::testing::Test::HasFatalFailure())
        return;
    ActionRouter& router = f.router;

    RecordButton* record = shownRecordButton();
    ASSERT_TRUE(record);
    record->click();
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return router.recordingStatus()->phase() == RecordingPhase::recording; }));
}

TEST_F(RouterFixture, ARecordActionSetsUpARecordingAndTheNextOneStopsIt)
{
    startRecording(*this);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(services.recorder.calls.contains(QStringLiteral("start")));
    EXPECT_TRUE(router.isRecordingActive());

    // A record action while recording stops it; this recorder has no movie to give.
    router.perform(AppAction::record(RecordMode::area));
    // The second action asks for an area while a full-screen recording runs: its mode is ignored
    // and the recording stops. The phase must return to idle even though finishing fails.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return router.recordingStatus()->phase() == RecordingPhase::idle; }));
    EXPECT_TRUE(services.recorder.calls.contains(QStringLiteral("stop")));
    EXPECT_EQ(log.lines().filter(QStringLiteral("[capture] Finish recording failed")).size(), 1);
    EXPECT_TRUE(refusals().isEmpty());
}

// The uninstaller waits for a recording from its set-up to its storing, not only while frames
// are taken.
TEST_F(RouterFixture, TheUninstallerIsRefusedFromTheSetUpOfARecordingUntilItIsStored)
{
    // Built from the same sources the app delegate supplies, so the test covers the real link
    // between the router and the uninstaller.
    const kestrin::Uninstaller::Configuration uninstall = BrackwenUninstall::configuration(
        AppDelegate::uninstallSources(router), AppFolders::current(), kestrin::AppInfo::main());
    // Asks again on each call. It is true only for the exact busy text: no reason at all, or some
    // other text, counts as not refused.
    const auto refused = [&] { return uninstall.busyReason() == std::optional(BrackwenUninstall::busyText()); };
    EXPECT_FALSE(refused());

    // Three seconds of countdown leave time to look at the state between the click and the
    // recorder's start.
    setUpRecording(*this, 3);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(refused()) << "the set-up";
    RecordButton* record = shownRecordButton();
    ASSERT_TRUE(record);
    record->click();
    // These two checks prove the test is inside the countdown: the button has been pressed, yet
    // the recorder has not been told to start.
    ASSERT_EQ(router.recordingStatus()->phase(), RecordingPhase::starting);
    ASSERT_FALSE(services.recorder.calls.contains(QStringLiteral("start")));
    EXPECT_TRUE(refused()) << "the countdown";
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return router.recordingStatus()->phase() == RecordingPhase::recording; },
                                            10'000));
    EXPECT_TRUE(refused()) << "the recording";

    // Holds the fake recorder's stop open until the promise is finished, which keeps the recording
    // in its finishing phase long enough to be checked. It must be in place before the stop
    // command is sent.
    services.recorder.stopHeld = std::make_shared<QPromise<void>>();
    services.recorder.stopHeld->start();
    router.perform(AppAction::recording(RecordingCommand::stop));
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return services.recorder.calls.contains(QStringLiteral("stop")); }));
    ASSERT_EQ(router.recordingStatus()->phase(), RecordingPhase::finishing);
    EXPECT_TRUE(refused()) << "the stopped recording being stored";
    // Lets the held stop complete; only then can the phase reach idle and the uninstaller be free
    // again.
    services.recorder.stopHeld->finish();
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return router.recordingStatus()->phase() == RecordingPhase::idle; }));
    EXPECT_FALSE(refused());
}

// A recording is no screenshot: the tour's last step keeps waiting, whatever shows the movie.
TEST_F(RouterFixture, AFinishedRecordingOnTheCardIsNotTheToursFirstScreenshot)
{
    QTemporaryDir folder;
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("recording.mov"));
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Filler bytes are enough here: the test needs a file that exists and has a size, not one that
    // plays.
    file.write(QByteArray(4096, 'm'));
    // Closing writes the buffered bytes out, so the file is complete before the recorder hands
    // over its path.
    file.close();
    // The size matches the 320 by 200 display that setUpRecording puts in place.
    services.recorder.movie = RecordedVideo{movie, 3.0, 320, 200, {}};
    services.settings.changeScreenshot([](ScreenshotSettings& s) {
        s.saveToFile = false;
        s.copyToClipboard = false;
    });
    services.settings.changeRecording([](RecordingSettings& r) {
        r.format = RecordingSettings::FileFormat::mov;
        // Sends the finished movie to a card, which is the sign the test waits for below.
        r.afterRecording = RecordingSettings::AfterRecording::showThumbnail;
    });
    services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingStep = 5; });
    router.perform(AppAction::showOnboarding());
    ASSERT_TRUE(router.onboarding().model());

    startRecording(*this);
    if (HasFatalFailure())
        return;
    router.perform(AppAction::record(RecordMode::area));
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return router.hasCards(); }, 10'000)) << "the movie is on its card";
    // Checked only once the card is there. Any earlier, a false would prove nothing, as the
    // recording would not yet have been delivered.
    EXPECT_FALSE(router.onboarding().model()->captured());
    router.onboarding().window()->close();
}

TEST_F(RouterFixture, TheHistoryCleanUpRunsAtLaunch)
{
    services.settings.changeHistory([](HistorySettings& h) { h.retentionDays = 1; });
    CapturedImage old = capture(picture(8, 8));
    // Three days old against one day of retention, so the item is due for removal. The date is set
    // before delivery so that it is stored with the item.
    old.date = QDateTime::currentDateTimeUtc().addDays(-3);
    auto delivering = services.library.deliver(old, false, false);
    const CaptureResult<Delivery> delivery = await(std::move(delivering));
    ASSERT_TRUE(delivery.hasValue());
    const QString folder = QFileInfo(delivery->item.historyURL.toLocalFile()).path();
    // Makes sure the folder is there first; otherwise its absence at the end would pass without
    // any clean-up.
    ASSERT_TRUE(QFileInfo::exists(folder));
    router.startHistoryCleanUp();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 5000);
}

TEST(HistoryCleanUp, RunsAtOnceThenEveryInterval)
{
    int rounds = 0;
    HistoryCleanUp cleanUp(
        [&rounds]() -> QCoro::Task<> {
            ++rounds;
            co_return;
        },
        100ms);
    ASSERT_TRUE(cleanUp.start());
    // Counted straight after start, without running the event loop, so the first round has to
    // begin inside start itself.
    EXPECT_EQ(rounds, 1) << "the first round runs before any wait";
    // Half the interval: long enough to notice a stray extra round, too short for the next regular
    // one.
    QTest::qWait(50);
    EXPECT_EQ(rounds, 1);
    QTRY_COMPARE_WITH_TIMEOUT(rounds, 3, 2000);
    // The real interval is checked as a constant, since the test runs on its own 100 ms.
    EXPECT_EQ(HistoryCleanUp::standardInterval, std::chrono::hours(6));
}

TEST(HistoryCleanUp, ARoundStillRunningSkipsTheNextTurn)
{
    int started = 0;
    // Declared before the clean-up because its rounds wait on this timer: locals are destroyed in
    // reverse order, so the timer outlives them.
    QTimer release;
    release.setSingleShot(true);
    HistoryCleanUp cleanUp(
        [&]() -> QCoro::Task<> {
            ++started;
            // Makes each round last 350 ms, longer than three intervals. The turns at about 100,
            // 200 and 300 ms find it still running and are skipped; a turn after 350 ms starts the
            // second round.
            release.start(350);
            co_await qCoro(&release, &QTimer::timeout);
        },
        100ms);
    ASSERT_TRUE(cleanUp.start());
    // Ends before the first round is released at 350 ms, so one start and a running state are
    // expected here.
    QTest::qWait(300);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(cleanUp.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(started, 2, 2000);
}
