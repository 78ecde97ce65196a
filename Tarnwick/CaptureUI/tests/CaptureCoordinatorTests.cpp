/*
 * Drives the capture coordinator through whole captures and recording choices, with the fixture's
 * capturer, library, displays, permissions and save panel standing around it, and checks what each
 * of them was asked to do. A test sets the fixture's state, starts a request, turns the event loop
 * until the overlay is there or the coordinator is idle, and then reads the recorded calls, the
 * toast and the log. Order matters: an area capture stays busy until its overlay is ended, and the
 * log is flushed before its lines are read. Tests that loop over cases clear or reset the records
 * they count, since the fixture keeps adding to them.
 */
#include "CoordinatorFixture.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureUI/OverlayPanels.h"
#include "Tarnwick/CaptureUI/OverlayView.h"
#include "tests/support/CapturedLog.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Adds nothing to the fixture; it gives the tests below their suite name. GoogleTest builds a new
// fixture for each test, so counts and settings do not carry over from one test to the next, only
// from one loop turn to the next within a test.
class CaptureCoordinatorTest : public CoordinatorFixture { };

// What shownToast() returns while no capture has replaced the toast titled "Before". Comparing
// with it proves that nothing was shown; a toast left from an earlier case would break the
// comparison, so a loop that needs it puts the "Before" toast back first.
const ShownToast noToast{QStringLiteral("Before"), {}};

} // namespace

TEST_F(CaptureCoordinatorTest, ASecondCaptureWhileOneRunsIsIgnored)
{
    // An area capture waits for the user, which keeps the coordinator busy for as long as the test
    // needs. A fullscreen one would run to its end by itself.
    coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(coordinator->isBusy());
    CapturedLog log;
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    // Lines are read only after a flush, otherwise the message just logged may not be among them
    // yet.
    kestrin::Log::flush();
    EXPECT_EQ(log.lines().filter(QStringLiteral("ignored: another one is running")).size(), 1)
        << "a press that takes nothing says so in the log";
    // The other entry point is refused too, but it owes its caller an answer. An empty target
    // looks the same before and after that answer, so the separate flag tells "answered with
    // nothing" from "not answered yet".
    auto choosing = coordinator->chooseRecordingTarget(RecordMode::area);
    bool answered = false;
    std::optional<RecordingTarget> target;
    auto waiting = choosing.then([&](std::optional<RecordingTarget> chosen) {
        target = chosen;
        answered = true;
    });
    // The continuation writes to locals of this test by reference, so it has to have run before
    // they go out of scope.
    ASSERT_TRUE(runUntil([&] { return answered; }));
    EXPECT_FALSE(target) << "no recording choice while a capture runs";
    EXPECT_EQ(capturer.displayCalls, 1) << "the second request took nothing";
    EXPECT_EQ(coordinator->overlay(), overlay);

    // Escape ends the first capture, which shows that the refused requests left it working.
    // Nothing was selected, so nothing is stored or delivered and the overlay is gone.
    overlay->keyDown(KeyCode::escape, false, false, false);
    waitUntilIdle();
    EXPECT_TRUE(library.calls.isEmpty());
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_FALSE(coordinator->overlay());
}

TEST_F(CaptureCoordinatorTest, WithoutPermissionNothingIsTakenAndTheTourIsAsked)
{
    // Both entry points must ask for the tour. The counter is not reset between them, so it reads
    // 1 after the capture and 2 after the recording choice.
    permissions.granted = false;
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    // Checked without turning the event loop: the refusal is complete when start() returns, and
    // the coordinator was not left busy.
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_EQ(permissionMissing, 1);
    EXPECT_EQ(capturer.displayCalls, 0);
    bool answered = false;
    auto choosing = coordinator->chooseRecordingTarget(RecordMode::fullscreen);
    auto waiting = choosing.then([&](std::optional<RecordingTarget> chosen) {
        EXPECT_FALSE(chosen);
        answered = true;
    });
    // The caller still gets its answer, an empty one; a coroutine awaiting the choice would
    // otherwise hang.
    ASSERT_TRUE(runUntil([&] { return answered; }));
    EXPECT_EQ(permissionMissing, 2);
}

// Readying the overlay ahead takes every display's snapshot memory once and puts its panels
// up off the screen for a moment, and does nothing while captures are not permitted or one
// runs; no capture is started by it.
TEST_F(CaptureCoordinatorTest, PreparingReadiesEveryDisplayOnlyWhereCapturesMayRun)
{
    // Without permission, prepare() must leave no trace: no snapshot memory, no window list read
    // and no panels to wait for.
    permissions.granted = false;
    coordinator->prepare();
    EXPECT_TRUE(capturer.preparedDisplays.isEmpty()) << "not permitted";
    EXPECT_EQ(windows.listCalls, 0);
    EXPECT_FALSE(coordinator->isPreparing());

    permissions.granted = true;
    coordinator->prepare();
    // The outer list has one entry for each call and the inner one holds the displays of that
    // call, so this expects a single call that covers all the displays. No display was captured
    // through displayCalls, as that count belongs to real captures.
    EXPECT_EQ(capturer.preparedDisplays, QList<QList<DisplayInfo>>{displays.list});
    EXPECT_EQ(capturer.displayCalls, 0);
    EXPECT_EQ(windows.listCalls, 1) << "the window list read once ahead";
    EXPECT_FALSE(coordinator->isBusy());
    // Preparing is a state of its own, apart from busy. It begins within prepare() and ends only
    // as the event loop turns, so the test waits for it before it starts a capture.
    EXPECT_TRUE(coordinator->isPreparing()) << "the overlay's panels are up off the screen for the X server";
    ASSERT_TRUE(runUntil([&] { return !coordinator->isPreparing(); }));

    coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
    ASSERT_TRUE(waitForOverlay());
    coordinator->prepare();
    // Still the one entry from the first prepare(), so the call made during the capture added
    // none.
    EXPECT_EQ(capturer.preparedDisplays.size(), 1) << "not while a capture runs";
}

// At rest the readied memory (the snapshots' segments, the panels' backing stores) goes on
// screens small enough to make it again quickly, never while a capture runs.
TEST_F(CaptureCoordinatorTest, RestingLetsTheReadiedMemoryGoOnlyBetweenCapturesOnSmallScreens)
{
    // The rule is checked on plain sizes first, so this part does not depend on the screens of the
    // machine that runs the test.
    struct Case {
        QList<QSize> screens;
        bool rests;
    };
    // Sizes are in pixels. 1920x1200 (2,304,000 pixels) still rests while 2560x1440 (3,686,400)
    // does not. Two screens of 1920x1080 do not rest either, though one alone does, so the answer
    // depends on all the screens together and not on the largest one. With no screens the answer
    // is yes.
    for (const Case& c : {Case{{QSize(1920, 1080)}, true}, Case{{QSize(1920, 1200)}, true},
                          Case{{QSize(2560, 1440)}, false}, Case{{QSize(3840, 2160)}, false},
                          Case{{QSize(1920, 1080), QSize(1920, 1080)}, false}, Case{{}, true}})
        EXPECT_EQ(CaptureCoordinator::restsAt(c.screens), c.rests) << c.screens.size() << " screens";

    // Qt reports geometry in logical units, while restsAt() is given pixels. A screen of 1280x720
    // at a ratio of 1.5 counts as 1920x1080.
    QList<QSize> pixels;
    for (const QScreen* screen : QGuiApplication::screens())
        pixels.append((QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
    // On larger screens rest() is meant to keep the memory, so the expectations below hold only
    // where the rule says yes.
    if (!CaptureCoordinator::restsAt(pixels))
        GTEST_SKIP() << "the test desktop's screens keep their memory at rest";
    // Readying comes first because it creates the panels that can rest, and the wait lets them be
    // hidden again before rest() is called.
    coordinator->prepare();
    ASSERT_TRUE(runUntil([&] { return !coordinator->isPreparing(); }));
    coordinator->rest();
    EXPECT_EQ(capturer.restCalls, 1);
    // Every kept panel has to be resting. The next check belongs to this one: with no panels at
    // all, 0 would equal 0 and prove nothing.
    EXPECT_EQ(coordinator->overlayPanels().restingCount(), coordinator->overlayPanels().keptCount());
    EXPECT_GT(coordinator->overlayPanels().keptCount(), 0);

    // The panels have their memory again by the time the screen has been read.
    std::optional<qsizetype> restingWhenRead;
    // Reads the count at the moment the screen is captured, since a check after the overlay
    // appears would be too late to show the order. The optional stays empty if the hook is not
    // run, and an empty optional does not equal 0, so that fails as well.
    capturer.onCapture = [&] { restingWhenRead = coordinator->overlayPanels().restingCount(); };
    coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
    ASSERT_TRUE(waitForOverlay());
    EXPECT_EQ(restingWhenRead, 0);
    // The count stays at the 1 from the first rest(), as the overlay is still up.
    coordinator->rest();
    EXPECT_EQ(capturer.restCalls, 1) << "not while a capture runs";
}

namespace {

// The views our panels show now.
QList<QPointer<OverlayView>> overlayViews()
{
    // Guarded pointers, because the caller keeps them past the life of the views: each turns null
    // when its view is destroyed, which is how the readying test sees that they are gone.
    QList<QPointer<OverlayView>> views;
    for (kestrin::FloatingPanel* panel : kestrin::FloatingPanel::stackingOrder()) {
        // Panels with other content give null here and are left out.
        if (auto* view = qobject_cast<OverlayView*>(panel->content()))
            views.append(view);
    }
    return views;
}

} // namespace

// Readying draws a selection off the screen from the snapshots it took, the pointer amid the
// first display (crosshair, loupe and read-out drawn, so their fonts and paths are loaded),
// and lets the views and their snapshots go once the panels are hidden again; the first
// selection then shows in the panel so readied.
TEST_F(CaptureCoordinatorTest, ReadyingDrawsASelectionOffTheScreenAndTheFirstSelectionUsesItsPanel)
{
    // Window ids and screens are compared below, which needs a real X server, so the test fails at
    // once with the reason where there is none.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    // The display is made to match the real primary screen in size, with its origin at 0,0, so
    // that the panel made for it can serve the selection later. The pointer at 10,10 lies inside
    // it, which the crosshair and loupe need to be drawn.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    displays.list = {display(1, GlobalRect(0, 0, screen.width(), screen.height()))};
    displays.cursor = GlobalPoint{10, 10};
    // Lets the capturer hand out snapshots while preparing; the view checked below is built from
    // one of them.
    capturer.snapshotsWhenPreparing = true;
    coordinator->prepare();
    ASSERT_TRUE(coordinator->isPreparing());
    // Collected before the event loop turns, while the panels are still up. Once preparing ends,
    // the views are no longer there to be found.
    const QList<QPointer<OverlayView>> rehearsed = overlayViews();
    ASSERT_FALSE(rehearsed.isEmpty()) << "a view of the overlay in the readied panel";
    const OverlayView& first = *rehearsed.first();
    EXPECT_EQ(first.snapshot().display, displays.list.first());
    EXPECT_TRUE(first.magnifier().isVisible()) << "the loupe is drawn too";
    EXPECT_TRUE(first.layers().crosshair()) << "and the crosshair";
    // The panel outlives the view it shows. It and its window id are taken now, since the view
    // they are reached through is gone by the time they are compared.
    auto* const readied = qobject_cast<kestrin::FloatingPanel*>(first.window());
    ASSERT_TRUE(readied);
    const auto window = readied->winId();

    ASSERT_TRUE(runUntil([&] { return !coordinator->isPreparing(); }));
    // Qt destroys objects given to deleteLater() through a posted event. Sending those events here
    // makes the deletions happen now, so the null checks do not depend on when the event loop
    // would get to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<OverlayView>& view : rehearsed)
        EXPECT_FALSE(view) << "gone with its snapshot once the panel is hidden";
    EXPECT_FALSE(readied->isVisible());

    coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    overlay->show(displays.cursor);
    ASSERT_FALSE(overlay->panels().isEmpty());
    // The same native window id means that the panel was used again and not replaced by a new one.
    EXPECT_EQ(overlay->panels().first()->winId(), window) << "the readied panel shows the first selection";
    overlay->keyDown(KeyCode::escape, false, false, false);
    waitUntilIdle();
}

// The picture just taken may stay in use (an editor holds it) with the memory it was read
// into: once it is delivered, the displays are readied for the next capture, never before.
TEST_F(CaptureCoordinatorTest, EachCaptureReadiesTheDisplaysForTheNextOnceDelivered)
{
    // Starts at -1 so that a delivery that does not happen cannot pass for one that saw 0 readied
    // displays.
    qsizetype readiedAtDelivery = -1;
    coordinator->setOnDelivered([&](const CaptureItem&, const std::optional<QImage>&, PostCaptureRoute) {
        readiedAtDelivery = capturer.readiedDisplays.size();
    });
    // At delivery the count must be 0, and once idle there is one entry with all the displays.
    // Together they fix the order: deliver first, ready afterwards. This record is apart from
    // preparedDisplays, which prepare() fills.
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_EQ(readiedAtDelivery, 0);
    EXPECT_EQ(capturer.readiedDisplays, QList<QList<DisplayInfo>>{displays.list});
}

TEST_F(CaptureCoordinatorTest, TheFollowUpAndTheSettingsDecideCopySaveAndTheSavePanel)
{
    // The three settings and the follow-up go in; the rest is expected. The fields copy and save
    // are what the library is asked to do at delivery, so a file saved through the panel counts as
    // panel and not as save.
    struct Case {
        const char* name;
        CaptureFollowUp followUp;
        bool copySetting;
        bool saveSetting;
        bool askFileName;
        bool copy;
        bool save;
        bool panel;
        PostCaptureRoute route;
    };
    // A follow-up may overrule the settings. Copy copies with the copy setting off and does not
    // save with the save setting on; save does the reverse. Pin and annotate keep to the settings.
    // Asking for a name turns a save into a panel: "standard" has save true and panel false, and
    // "standard asking" differs only in askFileName and has them the other way round. Where
    // nothing would be saved, asking changes nothing.
    const Case cases[] = {
        {"standard", CaptureFollowUp::standard, true, true, false, true, true, false, PostCaptureRoute::editor()},
        {"standard asking", CaptureFollowUp::standard, true, true, true, true, false, true, PostCaptureRoute::editor()},
        {"asking without saving shows no panel", CaptureFollowUp::standard, false, false, true, false, false, false,
         PostCaptureRoute::editor()},
        {"copy never saves, never asks", CaptureFollowUp::copy, false, true, true, true, false, false,
         PostCaptureRoute::nothing()},
        {"save", CaptureFollowUp::save, true, false, false, false, true, false, PostCaptureRoute::nothing()},
        {"save asking", CaptureFollowUp::save, true, false, true, false, false, true, PostCaptureRoute::nothing()},
        {"pin", CaptureFollowUp::pin, false, true, false, false, true, false, PostCaptureRoute::pin()},
        {"annotate", CaptureFollowUp::annotate, true, false, false, true, false, false, PostCaptureRoute::editor()},
    };
    for (const Case& c : cases) {
        // The after-capture action is fixed to the editor, which gives the standard follow-up its
        // expected route. The other follow-ups have to keep their own: copy and save still go
        // nowhere, and pin still pins.
        setScreenshot([&](ScreenshotSettings& s) {
            s.copyToClipboard = c.copySetting;
            s.saveToFile = c.saveSetting;
            s.askFileName = c.askFileName;
            s.afterCapture = AfterCaptureAction::openEditor;
        });
        // Emptied for each case, so that the sizes below count one capture and index 0 is its
        // result.
        library.calls.clear();
        panels.clear();
        delivered.clear();
        coordinator->start(CaptureMode::fullscreen, c.followUp);
        waitUntilIdle();
        ASSERT_EQ(library.calls.size(), 1) << c.name;
        EXPECT_EQ(library.calls[0].copying, c.copy) << c.name;
        EXPECT_EQ(library.calls[0].saving, c.save) << c.name;
        EXPECT_EQ(panels.size(), c.panel ? 1 : 0) << c.name;
        ASSERT_EQ(delivered.size(), 1) << c.name;
        EXPECT_EQ(delivered[0].route, c.route) << c.name;
        EXPECT_TRUE(delivered[0].hasThumbnail) << c.name;
    }
}

TEST_F(CaptureCoordinatorTest, TextRecognitionGetsTheWholePictureAndNothingIsStored)
{
    // Recognition takes the picture instead of the library: the library gets no call at all, not
    // even for the history, and nothing is delivered to a card or an editor.
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::recognizeText);
    waitUntilIdle();
    ASSERT_EQ(recognized.size(), 1);
    EXPECT_EQ(recognized[0].size(), QSize(1280, 800));
    EXPECT_TRUE(library.calls.isEmpty());
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(CaptureCoordinatorTest, TheSavePanelSavesToTheChosenFileOrLeavesTheCaptureAsItIs)
{
    setScreenshot([](ScreenshotSettings& s) { s.askFileName = true; });
    // The fixture's panel answers with this path. An empty answer, as in the second half, stands
    // for a cancelled panel.
    panelAnswer = QStringLiteral("/home/me/Pictures/mine.png");
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    ASSERT_EQ(panels.size(), 1);
    // The panel is offered a file name and a folder, in that order.
    EXPECT_EQ(panels[0], std::pair(QStringLiteral("Screenshot 1.png"), QStringLiteral("/home/me/Pictures")));
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].item.savedURL(), QUrl::fromLocalFile(*panelAnswer));
    // The library stores the capture first, then the panel asks, then onDelivered runs. The item
    // handed over can therefore already carry the chosen file.
    EXPECT_EQ(events.join(' '), QStringLiteral("deliver panel delivered")) << "the panel comes before onDelivered";

    panelAnswer.reset();
    delivered.clear();
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    ASSERT_EQ(delivered.size(), 1) << "a cancelled panel still reaches onDelivered";
    EXPECT_FALSE(delivered[0].item.isSaved());
    // Cancelling is the user's choice and not a failure, so neither half of this test may show a
    // toast.
    EXPECT_EQ(shownToast(), noToast);
}

TEST_F(CaptureCoordinatorTest, AFailedWriteOfTheChosenFileIsShownAndTheItemStaysUnsaved)
{
    setScreenshot([](ScreenshotSettings& s) { s.askFileName = true; });
    panelAnswer = QStringLiteral("/read-only/mine.png");
    // Fails only the write to the file chosen in the panel. The delivery before it succeeds, which
    // is why the toast can say that the picture is copied and in the history.
    library.panelSaveError = CaptureError::writeNotPermitted();
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_FALSE(delivered[0].item.isSaved());
    // The detail has two parts: the reason from the error, then where the picture can still be
    // found.
    EXPECT_EQ(shownToast(),
              (ShownToast{QStringLiteral("Could not save the screenshot"),
                          QStringLiteral("No access to the folder: check that you may write to it, or choose another "
                                         "folder. It is copied and kept in the history.")}));
}

TEST_F(CaptureCoordinatorTest, AFailedUserSaveIsLoggedAndShownAndTheCaptureStillGoesOn)
{
    struct Case {
        const char* name;
        CaptureFollowUp followUp;
        QString detail;
    };
    // The library keeps the capture in the history in both cases; it is on the clipboard only
    // when it was copied.
    const Case cases[] = {
        {"copied", CaptureFollowUp::standard, QStringLiteral("The disk is full. It is copied and kept in the history.")},
        {"saved only", CaptureFollowUp::save, QStringLiteral("The disk is full. It is kept in the history.")},
    };
    // Set once and left on for both cases. They differ only in the follow-up, and so in whether
    // the toast may say "copied".
    library.saveError = CaptureError::diskFull();
    for (const Case& c : cases) {
        // A new log for each case, since both expect the same line and the first case must not
        // satisfy the second.
        CapturedLog log;
        delivered.clear();
        coordinator->start(CaptureMode::fullscreen, c.followUp);
        waitUntilIdle();
        kestrin::Log::flush();
        EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("Could not save the screenshot"), c.detail})) << c.name;
        EXPECT_TRUE(log.lines().contains(QStringLiteral("ERROR [capture] Saving the capture failed: CaptureError.diskFull")))
            << c.name << ": " << log.lines().join('\n').toStdString();
        EXPECT_EQ(delivered.size(), 1) << c.name << ": the history entry stands";
    }
}

TEST_F(CaptureCoordinatorTest, AFailedStoreSaysThePictureIsOnTheClipboardOnlyWhenItGotThere)
{
    struct Case {
        const char* name;
        CaptureFollowUp followUp;
        CaptureError error;
        QString detail;
    };
    // Here the storing itself fails, so the toast must not promise a history entry. It mentions
    // the clipboard only if the copy took place: the same full disk gives "It is on the
    // clipboard." after a standard capture and the bare reason after a save.
    const Case cases[] = {
        {"written after copying", CaptureFollowUp::standard, CaptureError::diskFull(),
         QStringLiteral("The disk is full. It is on the clipboard.")},
        {"not copied", CaptureFollowUp::save, CaptureError::diskFull(), QStringLiteral("The disk is full.")},
        // The picture is copied once encoded: when that fails there is nothing on the clipboard.
        {"not encoded", CaptureFollowUp::copy, CaptureError::encodingFailed(),
         QStringLiteral("Check the save folder in Settings.")},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        library.deliverError = c.error;
        coordinator->start(CaptureMode::fullscreen, c.followUp);
        waitUntilIdle();
        kestrin::Log::flush();
        EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("Could not store the screenshot"), c.detail})) << c.name;
        EXPECT_TRUE(log.lines().contains(QStringLiteral("ERROR [capture] Storing the capture failed: ")
                                         + logDescription(c.error)))
            << c.name;
        // The list is not cleared between cases, so it has to stay empty through all of them.
        EXPECT_TRUE(delivered.isEmpty()) << c.name;
    }
}

// A full disk under the history: the user's file and the card do not wait for the history
// copy, and its failure is told; without a saved file there is nothing for a card to show.
TEST_F(CaptureCoordinatorTest, AFailedHistoryCopyStopsNeitherTheSaveNorTheCard)
{
    struct Case {
        const char* name;
        CaptureFollowUp followUp;
        QString detail;
        bool card;
    };
    // The detail names what did succeed, and card says whether anything is delivered. The two
    // saved cases have a file to show. The copied one has neither file nor history entry, so it
    // ends with the toast alone.
    const Case cases[] = {
        {"copied and saved", CaptureFollowUp::standard, QStringLiteral("The disk is full. It is copied and saved."), true},
        {"saved only", CaptureFollowUp::save, QStringLiteral("The disk is full. It is saved."), true},
        {"copied only", CaptureFollowUp::copy, QStringLiteral("The disk is full. It is on the clipboard."), false},
    };
    library.historyError = CaptureError::diskFull();
    for (const Case& c : cases) {
        CapturedLog log;
        delivered.clear();
        coordinator->start(CaptureMode::fullscreen, c.followUp);
        waitUntilIdle();
        kestrin::Log::flush();
        EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("Could not store the screenshot"), c.detail})) << c.name;
        EXPECT_TRUE(log.lines().contains(QStringLiteral("ERROR [capture] Storing the capture failed: CaptureError.diskFull")))
            << c.name << ": " << log.lines().join('\n').toStdString();
        // An assertion that stops the test, because the checks below read the first element.
        ASSERT_EQ(delivered.size(), c.card ? 1 : 0) << c.name;
        if (c.card) {
            EXPECT_TRUE(delivered[0].item.isSaved()) << c.name;
            EXPECT_TRUE(delivered[0].hasThumbnail) << c.name;
        }
    }
}

TEST_F(CaptureCoordinatorTest, EveryCaptureErrorReachesItsToastOrTheTour)
{
    const QList<CaptureError> errors{
        CaptureError::permissionDenied(),  CaptureError::displayNotFound(),
        CaptureError::windowNotFound(),    CaptureError::processingFailed(),
        CaptureError::encodingFailed(),    CaptureError::writeFailed(QStringLiteral("EIO")),
        CaptureError::writeNotPermitted(), CaptureError::diskFull(),
        CaptureError::saveFolderMissing(), CaptureError::captureFailed(QStringLiteral("X11#8")),
    };
    // Ties the list to the error's variant: a new kind of error changes the variant's size and
    // fails here until the list has it too.
    ASSERT_EQ(errors.size(), qsizetype(std::variant_size_v<CaptureError::Payload>));
    for (const CaptureError& error : errors) {
        // Puts the "Before" toast back, so that the toast read below belongs to this error and the
        // comparison with noToast means something for permissionDenied.
        showToastBefore();
        CapturedLog log;
        capturer.displayError = error;
        permissionMissing = 0;
        coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
        waitUntilIdle();
        kestrin::Log::flush();
        const std::string name = error.caseName().toStdString();
        EXPECT_TRUE(log.lines().contains(QStringLiteral("ERROR [capture] Capture fullscreen failed: ")
                                         + logDescription(error)))
            << name << ": " << log.lines().join('\n').toStdString();
        // A missing permission is the one error without a toast, as the tour explains it. It is
        // still logged like the others, which is why the log check comes before this branch.
        if (error == CaptureError::permissionDenied()) {
            EXPECT_EQ(permissionMissing, 1) << "the tour instead of a toast";
            EXPECT_EQ(shownToast(), noToast);
            continue;
        }
        EXPECT_EQ(permissionMissing, 0) << name;
        // Most errors share the general title; a closed window and a missing display have their
        // own. None of them has a detail line, since nothing was taken that could be kept
        // somewhere.
        QString title = QStringLiteral("Could not take the screenshot");
        if (error == CaptureError::windowNotFound())
            title = QStringLiteral("The window was closed");
        if (error == CaptureError::displayNotFound())
            title = QStringLiteral("That display is not available");
        EXPECT_EQ(shownToast(), (ShownToast{title, {}})) << name;
    }
    EXPECT_TRUE(library.calls.isEmpty());
}

TEST_F(CaptureCoordinatorTest, ACancelledSelectionEndsQuietly)
{
    // Three ways to end a selection: plain Escape, a cancelled result given directly, and Escape
    // with its first flag set. All must count as a cancel and leave no error in the log.
    for (const auto end : {0, 1, 2}) {
        CapturedLog log;
        coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
        OverlayController* overlay = waitForOverlay();
        ASSERT_TRUE(overlay);
        if (end == 0)
            overlay->keyDown(KeyCode::escape, false, false, false);
        else if (end == 1)
            overlay->finish(OverlayResult::cancelled());  // a right click, a change of screens
        else
            overlay->keyDown(KeyCode::escape, true, false, false);
        waitUntilIdle();
        kestrin::Log::flush();
        EXPECT_TRUE(log.lines().filter(QStringLiteral("ERROR")).isEmpty()) << log.lines().join('\n').toStdString();
    }
    EXPECT_TRUE(library.calls.isEmpty());
    EXPECT_EQ(shownToast(), noToast);
    // Its snapshots come back to the pool: readying more beside them would only churn memory.
    EXPECT_TRUE(capturer.readiedDisplays.isEmpty());
}

TEST_F(CaptureCoordinatorTest, AnEditorRouteMakesTheOverlayActivateOnTheFirstPress)
{
    // Annotate leads to the editor and copy leads nowhere, so only the first may activate on a
    // click. The selection is cancelled at the end of each turn to leave the coordinator idle for
    // the next.
    for (const auto& [followUp, activates] :
         {std::pair(CaptureFollowUp::annotate, true), std::pair(CaptureFollowUp::copy, false)}) {
        coordinator->start(CaptureMode::area, followUp);
        OverlayController* overlay = waitForOverlay();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->activatesOnClick(), activates) << rawValue(followUp).toStdString();
        overlay->finish(OverlayResult::cancelled());
        waitUntilIdle();
    }
}

TEST_F(CaptureCoordinatorTest, AFullScreenRecordingTargetNeedsNoOverlay)
{
    // A point on the second display, so that a choice which simply took the first one would fail.
    displays.cursor = GlobalPoint{1500, 300};
    bool answered = false;
    std::optional<RecordingTarget> target;
    auto choosing = coordinator->chooseRecordingTarget(RecordMode::fullscreen);
    auto waiting = choosing.then([&](std::optional<RecordingTarget> chosen) {
        target = chosen;
        answered = true;
    });
    // The pointer alone decides, so the coordinator does not become busy, captures no display and
    // opens no overlay. The answer still arrives through the event loop.
    EXPECT_FALSE(coordinator->isBusy());
    ASSERT_TRUE(runUntil([&] { return answered; }));
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, (RecordingTarget{RecordingTarget::Display{displays.list[1]}})) << "the display under the pointer";
    EXPECT_EQ(capturer.displayCalls, 0);
    EXPECT_FALSE(events.contains(QStringLiteral("overlay")));
}

TEST_F(CaptureCoordinatorTest, AnAreaOrWindowToRecordIsChosenOnTheOverlay)
{
    // Shared with the continuation and not captured by reference: if the wait below gives up, the
    // helper returns, and a late answer still has somewhere to be written.
    struct Chosen {
        bool answered = false;
        std::optional<RecordingTarget> target;
    };
    const auto choose = [&](RecordMode mode, const std::function<void(OverlayController&)>& act) {
        auto chosen = std::make_shared<Chosen>();
        auto choosing = coordinator->chooseRecordingTarget(mode);
        auto waiting = choosing.then([chosen](std::optional<RecordingTarget> target) {
            chosen->target = target;
            chosen->answered = true;
        });
        OverlayController* overlay = waitForOverlay();
        // The fatal form of this check returns without a value, which a lambda that returns a
        // target cannot do. The test goes on instead, and the null check below guards the use of
        // the overlay.
        EXPECT_TRUE(overlay);
        EXPECT_TRUE(coordinator->isBusy());
        if (overlay)
            act(*overlay);
        runUntil([&] { return chosen->answered; });
        EXPECT_FALSE(coordinator->isBusy());
        return chosen->target;
    };

    // The drag's two corners become an origin and a size: 210 - 10 = 200 wide and 170 - 20 = 150
    // high, on the first display.
    const auto area = choose(RecordMode::area, [](OverlayController& o) { drag(o, {10, 20}, {210, 170}); });
    EXPECT_EQ(area, (RecordingTarget{RecordingTarget::Area{GlobalRect(10, 20, 200, 150), displays.list[0]}}));
    // The pointer moves over the window first and is then released on the same spot without a
    // drag, which picks the window under it together with its display.
    const auto window = choose(RecordMode::window, [](OverlayController& o) {
        o.mouseMoved({1400, 200});
        o.mouseUp({1400, 200});
    });
    EXPECT_EQ(window, (RecordingTarget{RecordingTarget::Window{windows.list[1], displays.list[1]}}));
    const auto cancelled = choose(RecordMode::area, [](OverlayController& o) {
        o.keyDown(KeyCode::escape, false, false, false);
    });
    EXPECT_FALSE(cancelled);
    // An area was chosen in the first round, so this holds because recording leaves the remembered
    // area alone and not because there was none to remember.
    EXPECT_FALSE(settings.previousArea()) << "choosing what to record remembers no area";
    EXPECT_TRUE(library.calls.isEmpty());
}

TEST_F(CaptureCoordinatorTest, AFailedRecordingChoiceIsLoggedAndShown)
{
    CapturedLog log;
    // The displays are read before anything can be chosen, so this failure ends the choice without
    // an overlay.
    capturer.displayError = CaptureError::captureFailed(QStringLiteral("X11#2"));
    bool answered = false;
    auto choosing = coordinator->chooseRecordingTarget(RecordMode::window);
    auto waiting = choosing.then([&](std::optional<RecordingTarget> chosen) {
        EXPECT_FALSE(chosen);
        answered = true;
    });
    ASSERT_TRUE(runUntil([&] { return answered; }));
    kestrin::Log::flush();
    // The log says which request failed, in words of its own, while the toast uses the same title
    // as a failed screenshot. The caller just gets an empty answer, the same as after a cancel.
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("ERROR [capture] Choosing what to record failed: CaptureError.captureFailed: X11#2")));
    EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("Could not take the screenshot"), {}}));
    EXPECT_FALSE(coordinator->isBusy());
}
