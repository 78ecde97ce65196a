/*
 * Runs the capture coordinator through its modes against the fakes and checks what reaches the
 * library. A test prepares displays, windows and settings, starts a mode, plays the user on the
 * overlay where one appears, waits until the coordinator is idle and then reads the recorded
 * calls. Pixel checks rebuild the expected cut from the display and the number of the capture
 * call, which shows not only where a picture was cut but also from which capture. The common event
 * list gives the order of cover, capture, overlay, countdown and delivery. Tests with several
 * rounds clear the recorded calls between them, as one delivery per round is expected.
 */
#include "CoordinatorFixture.h"

#include "Tarnwick/Core/Geometry/CoordinateSpace.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class CaptureModesTest : public CoordinatorFixture {
protected:
    // Uses an expectation because a fatal assertion cannot stand in a function that returns a
    // value. The static empty capture gives the reference something lasting to point to when
    // nothing arrived. Otherwise it points into the list of calls, so do not use it after that
    // list is cleared.
    const CapturedImage& onlyCapture()
    {
        EXPECT_EQ(library.calls.size(), 1);
        static const CapturedImage none;
        return library.calls.isEmpty() ? none : library.calls.last().capture;
    }

    // Installs a scrolling step that notes its area and display and answers at once with a fixed
    // picture of 10 by 90 pixels, tagged 7.
    void startScrollingHook(std::optional<CaptureFollowUp> followUp)
    {
        // The captures live in the lambda and not in the coroutine's frame. The body never waits,
        // so they are read while the lambda is certainly there; a co_await added before their use
        // would need that lifetime looked after.
        coordinator->setScrollingStep([this, followUp](GlobalRect rect, DisplayInfo on)
                                          -> QCoro::Task<std::optional<CaptureCoordinator::ScrollingResult>> {
            scrolled.append({rect, on});
            co_return CaptureCoordinator::ScrollingResult{positionPicture(10, 90, 7), followUp};
        });
    }

    QList<std::pair<GlobalRect, DisplayInfo>> scrolled;
};

// The pixels of a display's snapshot (tagged with the capture call that took it) under a
// rectangle of that display.
QImage expectedCut(const DisplayInfo& display, const GlobalRect& rect, int captureCall)
{
    // The rectangle must cover pixels of the display, since the optional is dereferenced
    // unchecked. On the second display, which begins at x 1280 and has scale 2, the area (1380,
    // 100, 100, 50) becomes the pixels (200, 200, 200, 100).
    const PixelRect pixels = *CoordinateSpace::pixelRect(rect, display);
    return positionPicture(display.pixelWidth(), display.pixelHeight(), captureCall)
        .copy(pixels.x, pixels.y, pixels.width, pixels.height);
}

bool samePixels(const QImage& a, const QImage& b)
{
    // Both sides are brought to one format first, because QImage treats pictures of different
    // formats as unequal.
    return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(CaptureModesTest, FullScreenTakesTheDisplayUnderThePointer)
{
    struct Case {
        const char* name;
        std::optional<GlobalPoint> cursor;
        // An index into the list of displays, not a display id.
        qsizetype display;
    };
    const Case cases[] = {
        {"pointer on the second", GlobalPoint{1500, 400}, 1},
        {"pointer on the first", GlobalPoint{10, 10}, 0},
        {"pointer unknown", std::nullopt, 0},
        {"pointer on no display", GlobalPoint{5000, 5000}, 0},
    };
    for (const Case& c : cases) {
        // Without this the second round would find two calls and fail the check for a single one.
        library.calls.clear();
        displays.cursor = c.cursor;
        coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
        waitUntilIdle();
        const DisplayInfo& expected = displays.list[c.display];
        const CapturedImage& image = onlyCapture();
        EXPECT_EQ(image.mode, CaptureMode::fullscreen) << c.name;
        EXPECT_EQ(image.displayID, expected.id) << c.name;
        EXPECT_EQ(image.scale, expected.scale) << c.name;
        EXPECT_EQ(image.sourceRect, expected.frame) << c.name;
        EXPECT_EQ(image.image.size(), QSize(expected.pixelWidth(), expected.pixelHeight())) << c.name;
        EXPECT_EQ(image.appName, QStringLiteral("Terminal")) << c.name;
        EXPECT_FALSE(image.windowTitle) << c.name;
    }
    // The events are not cleared between the cases, so this covers all four of them.
    EXPECT_FALSE(events.contains(QStringLiteral("overlay")));
}

TEST_F(CaptureModesTest, FullScreenWithoutDisplaysFailsAsDisplayNotFound)
{
    displays.list.clear();
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_TRUE(library.calls.isEmpty());
    EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("That display is not available"), {}}));
}

TEST_F(CaptureModesTest, TheNotchBandIsCutOnlyUnderAFullScreenWindow)
{
    // The three rounds build on each other: the notch stays, then a window that fills the display
    // joins it, then the setting is turned off with that window still there.
    displays.list[0].notchHeight = 30;
    displays.cursor = GlobalPoint{10, 10};
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_EQ(onlyCapture().sourceRect, displays.list[0].frame) << "no window fills the display";

    windows.list.prepend(window(9, displays.list[0].frame, QStringLiteral("Player")));
    library.calls.clear();
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_EQ(onlyCapture().sourceRect, GlobalRect(0, 30, 1280, 770));
    // The tag is 2 because this is the second capture of the test and the counter was not reset.
    // Of the 800 points in height, the upper 30 are gone and 770 remain.
    EXPECT_TRUE(samePixels(onlyCapture().image, expectedCut(displays.list[0], GlobalRect(0, 30, 1280, 770), 2)));

    setScreenshot([](ScreenshotSettings& s) { s.cropNotch = false; });
    library.calls.clear();
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_EQ(onlyCapture().sourceRect, displays.list[0].frame);
}

TEST_F(CaptureModesTest, ADraggedAreaIsCutFromTheFrozenSnapshotAndRemembered)
{
    struct Case {
        const char* name;
        GlobalPoint from;
        GlobalPoint to;
        qsizetype display;
        GlobalRect rect;
    };
    // In the last case the drag runs past the first display, which ends at 1280 and 800, so from
    // (1200, 700) only 80 by 100 points are left.
    const Case cases[] = {
        {"first display", {100, 100}, {300, 250}, 0, GlobalRect(100, 100, 200, 150)},
        {"backwards", {300, 250}, {100, 100}, 0, GlobalRect(100, 100, 200, 150)},
        {"second display at twice the pixels", {1380, 100}, {1480, 150}, 1, GlobalRect(1380, 100, 100, 50)},
        {"clipped to the display where it began", {1200, 700}, {1400, 900}, 0, GlobalRect(1200, 700, 80, 100)},
    };
    for (const Case& c : cases) {
        library.calls.clear();
        // Starts the tags over, so the snapshot of each round carries tag 1, as the expected cut
        // below assumes.
        capturer.displayCalls = 0;
        captureDragging(CaptureMode::area, c.from, c.to);
        const DisplayInfo& on = displays.list[c.display];
        const CapturedImage& image = onlyCapture();
        EXPECT_EQ(image.mode, CaptureMode::area) << c.name;
        EXPECT_EQ(image.sourceRect, c.rect) << c.name;
        EXPECT_EQ(image.displayID, on.id) << c.name;
        EXPECT_EQ(image.scale, on.scale) << c.name;
        EXPECT_TRUE(samePixels(image.image, expectedCut(on, c.rect, 1))) << c.name << ": the frozen picture";
        EXPECT_EQ(capturer.displayCalls, 1) << c.name << ": nothing is taken after the overlay";
        // The display's frame is remembered along with the area, so that the area can be placed
        // again if that display is gone.
        EXPECT_EQ(settings.previousArea(), PreviousArea(on.id, c.rect, on.frame)) << c.name;
    }
    // Comparing lists also compares their order.
    EXPECT_EQ(capturer.capturedDisplays.last(), displays.list) << "every display frozen, the one under the mouse first";
}

TEST_F(CaptureModesTest, AWindowRequestThatEndsAsAnAreaIsRecordedAsAnArea)
{
    coordinator->start(CaptureMode::window, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    // Ends the test when no overlay came up, as the lines below would dereference a null pointer.
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->mode(), OverlayMode::window);
    // Space switches the overlay from picking a window to dragging an area; in the tests that
    // begin with an area it goes the other way.
    overlay->keyDown(KeyCode::space, false, false, false);
    drag(*overlay, {100, 100}, {300, 250});
    waitUntilIdle();
    EXPECT_EQ(onlyCapture().mode, CaptureMode::area) << "no window shadow around an area";
    EXPECT_TRUE(capturer.windowCalls.isEmpty());
}

TEST_F(CaptureModesTest, AWindowPickedOnTheOverlayIsCapturedByItself)
{
    // Both ways lead to the same result: a window request picks at once, an area request first has
    // to switch with space.
    for (const CaptureMode mode : {CaptureMode::window, CaptureMode::area}) {
        library.calls.clear();
        capturer.windowCalls.clear();
        coordinator->start(mode, CaptureFollowUp::standard);
        OverlayController* overlay = waitForOverlay();
        ASSERT_TRUE(overlay);
        if (mode == CaptureMode::area)
            overlay->keyDown(KeyCode::space, false, false, false);
        // The point lies on the second window of the list, id 8, which is on the second display.
        overlay->mouseMoved({1400, 200});
        overlay->mouseUp({1400, 200});
        waitUntilIdle();
        EXPECT_EQ(capturer.windowCalls, QList<quint32>{8});
        const CapturedImage& image = onlyCapture();
        EXPECT_EQ(image.mode, CaptureMode::window);
        // This is the picture from the window call, not a cut from the display snapshot that was
        // frozen for the overlay.
        EXPECT_EQ(image.image, capturer.windowImage);
        EXPECT_EQ(image.scale, 2);
        EXPECT_EQ(image.appName, QStringLiteral("Browser"));
        EXPECT_EQ(image.windowTitle, QStringLiteral("News"));
        EXPECT_EQ(image.displayID, 2u);
        EXPECT_EQ(image.sourceRect, windows.list[1].frame);
        EXPECT_FALSE(settings.previousArea()) << "a window is not a previous area";
    }
}

TEST_F(CaptureModesTest, AWindowAcrossNoDisplayHasNoDisplay)
{
    // The centre of this window is at (2400, 800), while the click at (2250, 650) still falls
    // inside the window. The centre decides about the display, not the click.
    windows.list = {window(3, GlobalRect(2200, 600, 400, 400))};
    coordinator->start(CaptureMode::window, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    overlay->mouseUp({2250, 650});
    waitUntilIdle();
    EXPECT_FALSE(onlyCapture().displayID) << "its centre lies on no display";
}

TEST_F(CaptureModesTest, AWindowClosedBeforeItIsTakenShowsItsToast)
{
    // Only the window call fails; the overlay still comes up and the pick succeeds, so the error
    // arises after the selection.
    capturer.windowError = CaptureError::windowNotFound();
    coordinator->start(CaptureMode::window, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    overlay->mouseUp({100, 100});
    waitUntilIdle();
    EXPECT_TRUE(library.calls.isEmpty());
    EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("The window was closed"), {}}));
}

TEST_F(CaptureModesTest, ThePreviousAreaIsTakenAgainWithoutTheOverlay)
{
    settings.setPreviousArea(PreviousArea(2, GlobalRect(1300, 20, 64, 32), displays.list[1].frame));
    coordinator->start(CaptureMode::previousArea, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_FALSE(events.contains(QStringLiteral("overlay")));
    const CapturedImage& image = onlyCapture();
    EXPECT_EQ(image.mode, CaptureMode::previousArea);
    EXPECT_EQ(image.sourceRect, GlobalRect(1300, 20, 64, 32));
    EXPECT_EQ(image.displayID, 2u);
    EXPECT_TRUE(samePixels(image.image, expectedCut(displays.list[1], GlobalRect(1300, 20, 64, 32), 1)));
    // With no overlay to fill, the other display need not be captured.
    EXPECT_EQ(capturer.capturedDisplays.last(), QList<DisplayInfo>{displays.list[1]}) << "only that display";
}

TEST_F(CaptureModesTest, APreviousAreaOfAGoneDisplayLandsUnderThePointer)
{
    // The area keeps its offset from the display's corner: 5010 minus 5000 is 10, and 10 from the
    // left edge at 1280 gives 1290. The size stays 64 by 32.
    settings.setPreviousArea(PreviousArea(99, GlobalRect(5010, 20, 64, 32), GlobalRect(5000, 0, 800, 600)));
    displays.cursor = GlobalPoint{1500, 300};
    coordinator->start(CaptureMode::previousArea, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_EQ(onlyCapture().sourceRect, GlobalRect(1290, 20, 64, 32));
    EXPECT_EQ(onlyCapture().displayID, 2u);
}

TEST_F(CaptureModesTest, WithoutAFittingPreviousAreaAnOrdinarySelectionFollows)
{
    // First with nothing stored, then with an area that begins at 1279.5, half a point before the
    // first display ends at 1280.
    for (const bool stored : {false, true}) {
        library.calls.clear();
        events.clear();
        // A stored area that leaves no whole point on any display.
        settings.setPreviousArea(stored ? std::optional(PreviousArea(1, GlobalRect(1279.5, 10, 64, 32),
                                                                     displays.list[0].frame))
                                        : std::nullopt);
        captureDragging(CaptureMode::previousArea, {10, 10}, {110, 60});
        EXPECT_TRUE(events.contains(QStringLiteral("overlay")));
        // Recorded by what the user did and not by what was requested. The new area also replaces
        // the stored one that did not fit.
        EXPECT_EQ(onlyCapture().mode, CaptureMode::area);
        EXPECT_EQ(settings.previousArea(), PreviousArea(1, GlobalRect(10, 10, 100, 50), displays.list[0].frame));
    }
}

TEST_F(CaptureModesTest, ATimedAreaIsTakenFreshAfterTheCountdown)
{
    setScreenshot([](ScreenshotSettings& s) { s.timerSeconds = 3; });
    // The hook writes into the list the other fakes use, so captures appear at their true place
    // among the events.
    capturer.onCapture = [this] { events.append(QStringLiteral("capture")); };
    captureDragging(CaptureMode::timedArea, {1380, 100}, {1480, 150});
    // Two captures are expected: one frozen for the overlay to select on, and a fresh one after
    // the countdown. The delivered pixels must carry tag 2, which rules out a cut from the frozen
    // one.
    EXPECT_EQ(events.join(' '), QStringLiteral("capture overlay countdown capture deliver delivered"));
    ASSERT_EQ(countdowns.size(), 1);
    EXPECT_EQ(countdowns[0], std::pair(3, displays.list[1])) << "on the area's display";
    const CapturedImage& image = onlyCapture();
    EXPECT_EQ(image.mode, CaptureMode::timedArea);
    EXPECT_EQ(image.displayID, 2u);
    EXPECT_TRUE(samePixels(image.image, expectedCut(displays.list[1], GlobalRect(1380, 100, 100, 50), 2)))
        << "the screen as it is when the countdown ends";
}

TEST_F(CaptureModesTest, ACancelledCountdownDeliversNothingButKeepsTheArea)
{
    countdownAnswer = false;
    captureDragging(CaptureMode::timedArea, {10, 10}, {110, 60});
    EXPECT_TRUE(library.calls.isEmpty());
    // The one capture is that for the overlay; no second one follows a cancelled countdown.
    EXPECT_EQ(capturer.displayCalls, 1);
    EXPECT_EQ(settings.previousArea(), PreviousArea(1, GlobalRect(10, 10, 100, 50), displays.list[0].frame))
        << "remembered before the countdown";
    // Still the toast titled Before, so a cancelled countdown is not reported as a failure.
    EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("Before"), {}}));
}

TEST_F(CaptureModesTest, ATimedCaptureSwitchedToAWindowCountsDownOnTheWindowsDisplay)
{
    coordinator->start(CaptureMode::timedArea, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    // The switch happens after a timed area was requested: the timer stays, but the capture is
    // recorded as a window.
    overlay->keyDown(KeyCode::space, false, false, false);
    overlay->mouseUp({1400, 200});
    waitUntilIdle();
    ASSERT_EQ(countdowns.size(), 1);
    EXPECT_EQ(countdowns[0].second, displays.list[1]);
    EXPECT_EQ(onlyCapture().mode, CaptureMode::window);
    EXPECT_EQ(events.indexOf(QStringLiteral("countdown")) < events.indexOf(QStringLiteral("deliver")), true);
}

TEST_F(CaptureModesTest, TheDesktopCoverIsUpWhileStillsAreTakenAndDownBeforeDelivery)
{
    settings.changeHistory([](HistorySettings& h) { h.hideDesktopIcons = true; });
    capturer.onCapture = [this] { events.append(QStringLiteral("capture")); };
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    // The cover has to come down before the delivery begins, so show stands ahead of deliver.
    EXPECT_EQ(events.join(' '), QStringLiteral("hide capture show deliver delivered"));
    // Checked before the captures below can add waits of their own: one cover means one wait.
    EXPECT_EQ(sleeps, QList<std::chrono::milliseconds>{CaptureCoordinator::coverDelay});

    events.clear();
    captureDragging(CaptureMode::area, {10, 10}, {110, 60});
    // For a selection the cover stays up while the overlay is shown and comes down once the
    // selection is made.
    EXPECT_EQ(events.join(' '), QStringLiteral("hide capture overlay show deliver delivered"));

    events.clear();
    coordinator->start(CaptureMode::window, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    overlay->mouseUp({100, 100});
    waitUntilIdle();
    // The one capture event comes from freezing the displays for the overlay; the fake's window
    // call does not run the hook.
    EXPECT_EQ(events.join(' '), QStringLiteral("capture overlay deliver delivered")) << "no cover for a window";

    events.clear();
    capturer.displayError = CaptureError::captureFailed(QStringLiteral("X11#2"));
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    // The hook runs before the fake answers with its error, so the failed attempt shows up as a
    // capture. Nothing is delivered, yet the cover comes down.
    EXPECT_EQ(events.join(' '), QStringLiteral("hide capture show")) << "down again after a failure too";
}

TEST_F(CaptureModesTest, ACoverTheUserRaisedIsLeftAlone)
{
    settings.changeHistory([](HistorySettings& h) { h.hideDesktopIcons = true; });
    // Set on the fake directly, so no event is written and any hide or show in the list would come
    // from the coordinator.
    desktop.hidden = true;
    coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_FALSE(events.contains(QStringLiteral("hide")));
    EXPECT_FALSE(events.contains(QStringLiteral("show")));
    EXPECT_TRUE(desktop.hidden);
}

TEST_F(CaptureModesTest, WithoutTheScrollingStepAScrollingRequestOffersNothing)
{
    coordinator->start(CaptureMode::scrolling, CaptureFollowUp::standard);
    waitUntilIdle();
    EXPECT_FALSE(events.contains(QStringLiteral("overlay")));
    // The request ends before the screen is touched: not even a snapshot for the overlay is made.
    EXPECT_EQ(capturer.displayCalls, 0);
    EXPECT_TRUE(library.calls.isEmpty());
}

TEST_F(CaptureModesTest, AScrollingCaptureDeliversTheStitchedPictureWithItsFollowUp)
{
    settings.changeHistory([](HistorySettings& h) { h.hideDesktopIcons = true; });
    // The cover setting is on and the step asks for copying, so the checks below show that a
    // scrolling capture skips the cover and that the step's own follow-up replaces the standard
    // one it was started with.
    startScrollingHook(CaptureFollowUp::copy);
    captureDragging(CaptureMode::scrolling, {1380, 100}, {1480, 150});
    ASSERT_EQ(scrolled.size(), 1);
    EXPECT_EQ(scrolled[0], std::pair(GlobalRect(1380, 100, 100, 50), displays.list[1]));
    const CapturedImage& image = onlyCapture();
    EXPECT_EQ(image.mode, CaptureMode::scrolling);
    EXPECT_EQ(image.image, positionPicture(10, 90, 7));
    // The scale is that of the display the area was dragged on, as the step's result gives none.
    EXPECT_EQ(image.scale, 2);
    EXPECT_EQ(image.sourceRect, GlobalRect(1380, 100, 100, 50));
    EXPECT_EQ(library.calls[0].copying, true) << "copy-and-finish copies";
    EXPECT_EQ(library.calls[0].saving, false);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].route, PostCaptureRoute::nothing());
    EXPECT_FALSE(events.contains(QStringLiteral("hide"))) << "no desktop cover";
    EXPECT_FALSE(settings.previousArea()) << "and no previous area";
}

TEST_F(CaptureModesTest, AScrollingCaptureThatAnswersNothingDeliversNothing)
{
    // The selection goes through as usual and only the step comes back empty, as an ending without
    // a picture. The coordinator must then be free for the next capture.
    coordinator->setScrollingStep(
        [](GlobalRect, DisplayInfo) -> QCoro::Task<std::optional<CaptureCoordinator::ScrollingResult>> {
            co_return std::nullopt;
        });
    captureDragging(CaptureMode::scrolling, {10, 10}, {110, 60});
    EXPECT_TRUE(library.calls.isEmpty());
    EXPECT_FALSE(coordinator->isBusy());
}

TEST_F(CaptureModesTest, TheOverlayFollowsTheSettings)
{
    setScreenshot([](ScreenshotSettings& s) {
        s.showCrosshair = false;
        s.showMagnifier = true;
        s.showCursor = true;
    });
    coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    // Crosshair first, then magnifier: both values are the ones set above.
    EXPECT_EQ(overlay->appearance(), (OverlayAppearance{false, true}));
    // A single entry also shows that the displays were captured just once for the overlay.
    EXPECT_EQ(capturer.cursorAsked, QList<bool>{true});
    EXPECT_EQ(overlay->cursor(), displays.cursor);
    EXPECT_EQ(overlay->snapshots().size(), 2);
    // Closes the overlay, without which the coordinator would stay busy and the wait below would
    // have nothing to end it.
    overlay->keyDown(KeyCode::escape, false, false, false);
    waitUntilIdle();
}
