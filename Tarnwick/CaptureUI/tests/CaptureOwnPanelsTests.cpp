/*
 * Checks that the application's own floating panels are off the screen while a picture is taken
 * and back when it is delivered. The fixture shows one pin on each display and hooks the fake
 * capturer, which notes at each picture whether a pin was visible. The tests then run captures
 * through the coordinator of CoordinatorFixture and compare those notes with the areas the
 * capturer saw set aside. Cancelling and scrolling are covered too, the latter with a second
 * set-aside for a single display.
 */
#include "CoordinatorFixture.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/PanelsAside.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A pin on each display; every picture taken records whether they were on screen then.
class CaptureOwnPanelsTest : public CoordinatorFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it fills the list of displays that frames() reads by index.
        CoordinatorFixture::SetUp();
        for (kestrin::FloatingPanel* pin : {&pin1, &pin2})
            pin->orderFront();
        // One pin still on screen is enough to record true, so a false proves that both were away.
        capturer.onCapture = [this] { pinsShownAtCapture.append(pin1.isVisible() || pin2.isVisible()); };
    }

    // Both displays in list order, as the set-aside is expected to name them.
    QList<GlobalRect> frames() const { return {displays.list[0].frame, displays.list[1].frame}; }

    // Lies on the first display (0 to 1280); pin2, at x = 1500, lies on the second. The scrolling
    // test relies on that split.
    kestrin::FloatingPanel pin1{QRect(300, 300, 100, 100), kestrin::WindowLevel::status, {}};
    kestrin::FloatingPanel pin2{QRect(1500, 300, 100, 100), kestrin::WindowLevel::status, {}};
    QList<bool> pinsShownAtCapture;
};

} // namespace

TEST_F(CaptureOwnPanelsTest, EveryStillIsTakenWithOurPanelsAsideAndTheyAreBackForTheDelivery)
{
    // Replaces the handler of the base fixture, so its list of deliveries stays empty here. The
    // pins are looked at inside the callback, at the very moment of delivery.
    coordinator->setOnDelivered([this](const CaptureItem&, const std::optional<QImage>&, PostCaptureRoute) {
        events.append(pin1.isVisible() && pin2.isVisible() ? QStringLiteral("delivered, pins back")
                                                           : QStringLiteral("delivered, pins away"));
    });
    struct Case {
        const char* name;
        CaptureMode mode;
        bool drags;
        int pictures;  // the overlay's frozen displays, then the self-timer's fresh one
    };
    // The order counts: the cases share one coordinator, and "previous area" drags nothing itself
    // but takes the area the case before it left.
    const Case cases[] = {
        {"full screen", CaptureMode::fullscreen, false, 1},
        {"area", CaptureMode::area, true, 1},
        {"previous area", CaptureMode::previousArea, false, 1},
        {"self-timer", CaptureMode::timedArea, true, 2},
    };
    for (const Case& c : cases) {
        events.clear();
        pinsShownAtCapture.clear();
        capturer.asideAreas.clear();
        capturer.asideWhenCaptured.clear();
        if (c.drags) {
            captureDragging(c.mode, {100, 100}, {300, 250});
        } else {
            coordinator->start(c.mode, CaptureFollowUp::standard);
            waitUntilIdle();
        }
        EXPECT_EQ(pinsShownAtCapture, QList<bool>(c.pictures, false)) << c.name;
        EXPECT_EQ(capturer.asideWhenCaptured, QList<bool>(c.pictures, true)) << c.name;
        // A single entry with both displays: the panels are set aside once per capture, even when
        // the self-timer takes two pictures.
        EXPECT_EQ(capturer.asideAreas, QList<QList<GlobalRect>>{frames()}) << c.name;
        EXPECT_TRUE(events.contains(QStringLiteral("delivered, pins back"))) << c.name << ": " << events.join(", ").toStdString();
        // The holding state is asked of the class, not of an object, so a hold left over would
        // carry into the next case.
        EXPECT_FALSE(kestrin::PanelsAside::isHolding()) << c.name;
    }
}

TEST_F(CaptureOwnPanelsTest, ACancelledSelectionBringsThePanelsBack)
{
    coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    // The panels go as soon as the overlay is up, before anything is selected.
    EXPECT_FALSE(pin1.isVisible());
    overlay->finish(OverlayResult::cancelled());
    waitUntilIdle();
    EXPECT_TRUE(pin1.isVisible());
    EXPECT_TRUE(pin2.isVisible());
}

TEST_F(CaptureOwnPanelsTest, TheScrollingCaptureKeepsThePanelsOnItsDisplayAsideUntilItEnds)
{
    // In held mode a sleep lasts until wake(), which stops the scrolling step halfway for as long
    // as the test needs to look.
    ManualSleeper session(ManualSleeper::Mode::held);
    // Stays empty if the step never ran, which the test tells apart from wrong values.
    std::optional<std::pair<bool, bool>> shownWhileScrolling;
    coordinator->setScrollingStep(
        [&](GlobalRect, DisplayInfo on) -> QCoro::Task<std::optional<CaptureCoordinator::ScrollingResult>> {
            // As the scrolling capture does: its own set-aside for the display of the area.
            kestrin::PanelsAside own({OwnWindowsAside::screenRect(on.frame)});
            // The set-aside above lives in the coroutine's frame, so it holds across this
            // suspension and ends when the step returns.
            auto running = session.sleep(std::chrono::seconds(1));
            co_await running;
            shownWhileScrolling = std::pair(pin1.isVisible(), pin2.isVisible());
            co_return CaptureCoordinator::ScrollingResult{positionPicture(10, 90, 7), std::nullopt};
        });
    coordinator->start(CaptureMode::scrolling, CaptureFollowUp::standard);
    OverlayController* overlay = waitForOverlay();
    ASSERT_TRUE(overlay);
    drag(*overlay, {100, 100}, {300, 250});
    // One waiting sleeper means that the step has begun and has its own set-aside in place.
    ASSERT_TRUE(runUntil([&] { return session.waiting() == 1; }));
    EXPECT_FALSE(pin1.isVisible()) << "the pin on the area's display never came back in between";
    session.wake();
    waitUntilIdle();
    ASSERT_TRUE(shownWhileScrolling);
    EXPECT_EQ(*shownWhileScrolling, std::pair(false, true)) << "the other display's pin is back while it scrolls";
    EXPECT_TRUE(pin1.isVisible());
}
