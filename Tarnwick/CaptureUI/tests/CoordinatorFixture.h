/*
 * Runs a real CaptureCoordinator over fake capturer, displays, windows, permissions, desktop and
 * library, without putting an overlay on screen. A test starts a capture, gets the overlay's
 * controller from waitForOverlay(), feeds it pointer events and waits until the coordinator is
 * idle. Prompts answer from members the test sets beforehand, and calls are recorded in lists; the
 * shared events list keeps the order between them. TearDown() cancels an overlay that is still
 * open and lets toasts run out, since both rest on members of the fixture.
 */
#pragma once

#include "CaptureFakes.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SharedUI/KeyCode.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tarnwick::testing {

// A coordinator over fakes. The overlay is never put on screen: the test drives its
// controller directly. Countdowns, save panels and sleeps answer as the test says.
class CoordinatorFixture : public ::testing::Test {
protected:
    // One call of the delivery handler; of the thumbnail it keeps just whether there was one.
    struct DeliveredCall {
        CaptureItem item;
        bool hasThumbnail = false;
        PostCaptureRoute route = PostCaptureRoute::nothing();
    };

    void SetUp() override
    {
        // The second display adjoins the first at x = 1280 and has scale 2, so a mix-up of points
        // and pixels shows there.
        displays.list = {display(1, GlobalRect(0, 0, 1280, 800)), display(2, GlobalRect(1280, 0, 1024, 768), 2)};
        displays.cursor = GlobalPoint{100, 100};
        windows.list = {window(7, GlobalRect(50, 50, 400, 300)), window(8, GlobalRect(1300, 100, 500, 400), "Browser",
                                                                       "News")};
        // The toast on screen before the test: a failure path that shows none leaves it.
        showToastBefore();
        // Comes last, so the coordinator is built over fakes that already hold their displays and
        // windows.
        makeCoordinator();
    }

    void TearDown() override
    {
        // A capture waiting for its overlay stays busy, and the wait below would run out of time;
        // cancelling lets it end.
        if (coordinator && coordinator->overlay())
            coordinator->overlay()->finish(OverlayResult::cancelled());
        waitUntilIdle();
        // The toasts shown on the test's clock end before the clock goes.
        toastClock.wake();
        EXPECT_TRUE(runUntil([this] { return toastClock.waiting() == 0; })) << "a toast still waits on the clock";
    }

    // A toast that stays until the test lets time pass, however long the test takes.
    void showToastBefore()
    {
        kestrin::Toast::show(QStringLiteral("Before"), QString(), QStringLiteral("photo"), {}, toastClock);
    }

    void makeCoordinator()
    {
        CaptureServices services(capturer, displays, windows, permissions, desktop,
                                 [this](GlobalPoint p) { cursorMoves.append(p); });
        coordinator = std::make_unique<CaptureCoordinator>(services, settings, library, [this] { ++permissionMissing; },
                                                           prompts());
        // Each delivery is noted twice: by name in events, for the order among other steps, and in
        // full in delivered.
        coordinator->setOnDelivered([this](const CaptureItem& item, const std::optional<QImage>& thumbnail,
                                           PostCaptureRoute route) {
            events.append(QStringLiteral("delivered"));
            delivered.append({item, thumbnail.has_value(), route});
        });
        coordinator->setOnRecognizeText([this](const QImage& image) { recognized.append(image); });
    }

    CapturePrompts prompts()
    {
        // The user's side of a capture. Each of these answers at once, so no test waits for real
        // seconds or a real dialog.
        return {
            .showOverlay =
                [this](OverlayController& overlay, std::optional<GlobalPoint> cursor) {
                    events.append(QStringLiteral("overlay"));
                    // Stands in for showing the overlay: the controller learns the pointer's
                    // position, but no window is made.
                    overlay.prepare(cursor);
                },
            .countdown = [this](int seconds, DisplayInfo on) -> QCoro::Task<bool> {
                events.append(QStringLiteral("countdown"));
                countdowns.append({seconds, on});
                co_return bool(countdownAnswer);
            },
            .askSaveLocation = [this](QString name, QString folder) -> QCoro::Task<std::optional<QString>> {
                events.append(QStringLiteral("panel"));
                panels.append({name, folder});
                // A copy: g++ 12 moves from a member named in co_return.
                co_return std::optional<QString>(panelAnswer);
            },
            .sleep = [this](std::chrono::milliseconds length) -> QCoro::Task<> {
                sleeps.append(length);
                co_return;
            },
        };
    }

    static bool runUntil(const std::function<bool()>& condition) { return brackwen::testing::runUntil(condition); }

    // Fails the test if the capture doesn't end in time. The assertion leaves just this function,
    // so the caller goes on.
    void waitUntilIdle() { ASSERT_TRUE(runUntil([this] { return !coordinator->isBusy(); })) << "still busy"; }

    // The overlay the running capture put up.
    OverlayController* waitForOverlay()
    {
        // The result of the wait is dropped: on a timeout the overlay returned is null, and
        // callers must check it.
        runUntil([this] { return coordinator->overlay() != nullptr; });
        return coordinator->overlay();
    }

    static void drag(OverlayController& overlay, GlobalPoint from, GlobalPoint to, bool shift = false,
                     bool option = false)
    {
        // A full drag in the order a real pointer gives it. The modifiers go with the dragging
        // step alone.
        overlay.mouseMoved(from);
        overlay.mouseDown(from);
        overlay.mouseDragged(to, shift, option);
        overlay.mouseUp(to);
    }

    // Starts the capture, drags on the overlay and waits for the capture to end.
    void captureDragging(CaptureMode mode, GlobalPoint from, GlobalPoint to,
                         CaptureFollowUp followUp = CaptureFollowUp::standard)
    {
        coordinator->start(mode, followUp);
        OverlayController* overlay = waitForOverlay();
        // Returns without waiting for idle if no overlay came; TearDown() then sees to the running
        // capture.
        ASSERT_TRUE(overlay) << "no overlay came up";
        drag(*overlay, from, to);
        waitUntilIdle();
    }

    void setScreenshot(const std::function<void(ScreenshotSettings&)>& change) { settings.changeScreenshot(change); }

    ManualSleeper toastClock;
    // Must stay declared before desktop and library, which are built with it and add their own
    // steps.
    QStringList events;
    FakeCapturer capturer;
    FakeDisplays displays;
    FakeWindows windows;
    FakePermissions permissions;
    FakeDesktop desktop{events};
    FakeLibrary library{events};
    // Must stay declared before settings, which is built on it.
    kestrin::UserDefaults defaults;
    SettingsStore settings{defaults};
    QList<GlobalPoint> cursorMoves;
    int permissionMissing = 0;
    QList<std::pair<int, DisplayInfo>> countdowns;
    // The countdown runs to its end unless a test sets this to false.
    bool countdownAnswer = true;
    QList<std::pair<QString, QString>> panels;
    // Empty by default, as if the user chose no place in the save panel.
    std::optional<QString> panelAnswer;
    QList<std::chrono::milliseconds> sleeps;
    QList<DeliveredCall> delivered;
    QList<QImage> recognized;
    // Declared last so that it is destroyed first, while the fakes, settings and lists its
    // callbacks use still exist.
    std::unique_ptr<CaptureCoordinator> coordinator;
};

} // namespace tarnwick::testing
