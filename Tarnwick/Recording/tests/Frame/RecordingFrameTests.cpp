/*
 * Tests the recording frame from plain geometry up to real windows. RecordingFrame::settle turns a
 * proposed rectangle into one that fits the display, or into nothing, and FrameGesture turns a
 * press and a pointer position into such a proposal. The gesture test sends its proposals through
 * settle, so its expected rectangles are the settled ones. The later tests put both behind a frame
 * that reports changes, catches drags on screen and repaints only part of its view.
 */
#include "Tarnwick/Recording/Frame/RecordingFrame.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Recording/Frame/FrameView.h"
#include "Tarnwick/SharedUI/Screens.h"
#include "tests/support/RunUntil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;
using brackwen::testing::runUntil;
using Handle = FrameGesture::Handle;

namespace {

const GlobalRect display(0, 0, 1440, 900);

// The view painted whole, on a background none of its pixels has.
QImage painted(FrameView& view)
{
    QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 255, 0));
    // Only DrawChildren is passed, without the flag for the window's background, so the green
    // stays wherever the view paints nothing. A pixel that goes from painted to unpainted thus
    // differs between two pictures.
    view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

// The order of the steps shows in the results. A proposal of 300 × 30 at (100, 890) is first cut
// to a height of 10, then raised to 40, which would reach 930, and so moved up to 860. Bounds only
// 30 wide hold the width at 30, below the minimum of 40.
TEST(RecordingFrameTest, ProposalsAreCutToTheBoundsRaisedToTheMinimumAndKeptInside)
{
    // Comparisons with NaN are false, so range checks alone could let such a rectangle through;
    // the expected result is none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        GlobalRect proposal;
        GlobalRect bounds;
        std::optional<GlobalRect> settled;
    } cases[] = {
        {"small: 40 × 40 at its origin", {10, 10, 20, 20}, display, GlobalRect(10, 10, 40, 40)},
        {"inside: as proposed", {100, 50, 640, 480}, display, GlobalRect(100, 50, 640, 480)},
        {"negative size: standardised", {740, 530, -640, -480}, display, GlobalRect(100, 50, 640, 480)},
        {"past the right and bottom: cut", {1000, 700, 800, 400}, display, GlobalRect(1000, 700, 440, 200)},
        {"past the left and top: cut", {-100, -50, 300, 200}, display, GlobalRect(0, 0, 200, 150)},
        {"raised at the right edge: moved back inside", {1420, 100, 10, 10}, display, GlobalRect(1400, 100, 40, 40)},
        {"raised at the bottom edge: moved back inside", {100, 890, 300, 30}, display, GlobalRect(100, 860, 300, 40)},
        {"a zero-size press on the edge", {1440, 900, 0, 0}, display, GlobalRect(1400, 860, 40, 40)},
        {"bounds narrower than the minimum", {0, 0, 10, 10}, GlobalRect(5, 5, 30, 100), GlobalRect(5, 5, 30, 40)},
        {"on another display: ignored", {1500, 100, 200, 200}, display, std::nullopt},
        {"not a number: ignored", {nan, 0, 10, 10}, display, std::nullopt},
        {"second display", {2000, -100, 100, 100}, GlobalRect(1440, -180, 1920, 1080), GlobalRect(2000, -100, 100, 100)},
    };
    // Touching the bounds is enough to be accepted: the empty rectangle at the corner (1440, 900)
    // becomes 40 × 40 at (1400, 860), while one that starts at 1500 is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(RecordingFrame::settle(c.proposal, c.bounds), c.settled) << c.what;
}

TEST(RecordingFrameTest, GesturesMoveResizeOrDrawAnArea)
{
    const GlobalRect area(100, 100, 400, 300);
    // A row with neither a handle nor newArea is a move. From (300, 250) to (350, 200) is +50 and
    // -50, which takes the corner from (100, 100) to (150, 50).
    const struct {
        const char* what;
        GlobalPoint press;
        GlobalPoint pointer;
        std::optional<Handle> handle;
        bool newArea;
        GlobalRect settled;
    } cases[] = {
        {"inside: moves", {300, 250}, {350, 200}, std::nullopt, false, {150, 50, 400, 300}},
        {"moved past the left edge: clamped", {300, 250}, {0, 250}, std::nullopt, false, {0, 100, 400, 300}},
        {"outside: a new area down and right", {700, 600}, {900, 700}, std::nullopt, true, {700, 600, 200, 100}},
        {"a new area up and left takes the smaller corner", {700, 600}, {650, 580}, std::nullopt, true,
         {650, 580, 50, 40}},
        {"top-left handle", {100, 100}, {50, 60}, Handle::topLeft, false, {50, 60, 450, 340}},
        {"handle grabbed from outside the area", {95, 95}, {50, 60}, Handle::topLeft, false, {50, 60, 450, 340}},
        {"right edge handle", {500, 250}, {600, 0}, Handle::right, false, {100, 100, 500, 300}},
        {"bottom handle dragged past the top flips", {300, 400}, {300, 50}, Handle::bottom, false,
         {100, 50, 400, 50}},
        {"bottom-left handle", {100, 400}, {120, 500}, Handle::bottomLeft, false, {120, 100, 380, 400}},
    };
    for (const auto& c : cases) {
        // A handle's edge or corner goes to the pointer itself. Grabbed at (95, 95) and dragged to
        // (50, 60), the corner lands on (50, 60), without the 5 points between press and corner
        // being kept.
        const FrameGesture gesture = FrameGesture::begin(area, c.press);
        EXPECT_EQ(gesture.handle, c.handle) << c.what;
        EXPECT_EQ(gesture.newArea, c.newArea) << c.what;
        // proposal needs the display as well, to hold a move inside it. Dragged 300 to the left,
        // the area would start at -200, and settle alone would cut it to a width of 200; the
        // expected result keeps all 400. The new area drawn up and left is 50 × 20, and settle
        // raises it to 50 × 40 from its upper left corner.
        EXPECT_EQ(RecordingFrame::settle(gesture.proposal(c.pointer, display), display), c.settled) << c.what;
    }
}

TEST(RecordingFrameTest, HandlesAreGrabbedWithinNinePointsAndTheFirstInOrderWins)
{
    const GlobalRect area(100, 100, 400, 300);
    // The reach excludes nine itself: 108.9 is 8.9 from the corner and grabs it, 109 is exactly 9
    // away and does not. The point (300, 393) is 7 from the middle of the bottom edge.
    EXPECT_EQ(FrameGesture::handleAt(area, {108.9, 100}), Handle::topLeft);
    EXPECT_EQ(FrameGesture::handleAt(area, {109, 100}), std::nullopt);
    EXPECT_EQ(FrameGesture::handleAt(area, {300, 393}), Handle::bottom);
    // A tiny area puts several handles in reach: Handle order decides.
    const GlobalRect tiny(100, 100, 10, 10);
    EXPECT_EQ(FrameGesture::handleAt(tiny, {103, 101}), Handle::topLeft);
    // The corner (110, 100) is 5 away from this point and the right handle at (110, 105) about
    // 4.5, yet the corner comes first in the order.
    EXPECT_EQ(FrameGesture::handleAt(tiny, {114, 103}), Handle::topRight) << "even where the right handle is nearer";
}

TEST(RecordingFrameTest, AcceptedProposalsReportAndIgnoredOnesDoNot)
{
    RecordingFrame frame(GlobalRect(100, 100, 400, 300), display);
    std::vector<GlobalRect> reported;
    frame.setOnChange([&](const GlobalRect& rect) { reported.push_back(rect); });
    // The same proposal twice is reported twice: the frame does not compare it with what it
    // already holds. The third lies off the display and is dropped without a report.
    frame.propose(GlobalRect(10, 10, 20, 20));
    frame.propose(GlobalRect(10, 10, 20, 20));
    frame.propose(GlobalRect(2000, 10, 20, 20));
    // follow sets the rectangle without a report, so the list below holds the two proposals only.
    frame.follow(GlobalRect(300, 300, 100, 100));
    EXPECT_EQ(reported, (std::vector<GlobalRect>{GlobalRect(10, 10, 40, 40), GlobalRect(10, 10, 40, 40)}));
    EXPECT_EQ(frame.rect(), GlobalRect(300, 300, 100, 100));
}

TEST(RecordingFrameTest, OnScreenItCatchesDragsWhileAdjustableAndLeavesTheAreaOutOnceFixed)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Taken from the real screen, since the frame puts up real windows. The area and the drag
    // below need a screen of at least 550 × 410.
    const GlobalRect bounds = Screens::global(screen->geometry());
    const GlobalRect area(bounds.minX() + 200, bounds.minY() + 150, 320, 240);
    RecordingFrame frame(area, bounds);
    frame.setAdjustable(true);
    std::vector<GlobalRect> reported;
    frame.setOnChange([&](const GlobalRect& rect) { reported.push_back(rect); });
    frame.show();
    ASSERT_EQ(frame.windows().size(), std::size_t(QGuiApplication::screens().size()));
    // The test takes the first window as the one over the primary screen, where the area lies.
    kestrin::FloatingPanel& window = *frame.windows().front();
    FrameView& view = *frame.views().front();
    ASSERT_TRUE(runUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.level(), kestrin::WindowLevel::mainMenu);
    EXPECT_TRUE(window.behaviour().clickable);
    // Which part of the view takes clicks is checked only if the window is translucent.
    if (window.isTranslucent()) {
        EXPECT_TRUE(view.shown().contains(view.area().center().toPoint())) << "adjustable: the area takes clicks";
    }

    // A click alone changes nothing; a drag inside moves the area.
    const QPoint inside = view.area().center().toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(reported.empty());
    QTest::mousePress(&view, Qt::LeftButton, {}, inside);
    QTest::mouseMove(&view, inside + QPoint(30, 20));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside + QPoint(30, 20));
    // Has to stop the test when it fails, since back() on an empty vector is undefined. The last
    // report is the one compared, as a drag may report on its way.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), GlobalRect(area.minX() + 30, area.minY() + 20, 320, 240));

    frame.setAdjustable(false);
    const QRegion shown = view.shown();
    // toAlignedRect rounds outwards, so a pixel the area covers only in part counts as inside and
    // must be free of the frame too.
    const QRect areaPixels = view.area().toAlignedRect();
    EXPECT_TRUE(shown.intersected(areaPixels).isEmpty()) << "no pixel of the frame inside the area";
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(window.behaviour().clickable);
    EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput)) << "clicks pass through";
    // Fixed: a drag does nothing.
    const std::size_t before = reported.size();
    // QTest sends these events straight to the view, past the window's transparency for input, so
    // this shows that the view itself refuses the drag.
    QTest::mousePress(&view, Qt::LeftButton, {}, inside);
    QTest::mouseMove(&view, inside + QPoint(60, 60));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside + QPoint(60, 60));
    EXPECT_EQ(reported.size(), before);
    frame.close();
    EXPECT_TRUE(frame.windows().empty());
}

TEST(RecordingFrameTest, AChangeOfTheAreaRepaintsEveryPixelItAlters)
{
    // Painted whole before and after, the pictures differ only inside what a step repaints.
    const struct {
        const char* name;
        GlobalRect from;
        GlobalRect to;
    } steps[] = {
        {"a small move off the pixel grid", GlobalRect(100.4, 80.6, 300, 200), GlobalRect(106.9, 83.2, 300, 200)},
        {"a jump clear of where it was", GlobalRect(100, 80, 200, 150), GlobalRect(450, 350, 200, 150)},
        {"a resize by a corner", GlobalRect(100, 80, 300, 200), GlobalRect(100, 80, 340, 160)},
        {"down to the minimum", GlobalRect(100, 80, 300, 200), GlobalRect(120, 90, 40, 40)},
    };
    const GlobalRect screen(0, 0, 800, 600);
    // Runs each step in all four combinations of translucent and adjustable, with a fresh frame
    // and view each time, so no state is carried over.
    for (const bool translucent : {true, false}) {
        for (const bool adjustable : {true, false}) {
            for (const auto& step : steps) {
                RecordingFrame frame(step.from, screen);
                frame.setAdjustable(adjustable);
                FrameView view(frame, screen, translucent);
                view.resize(800, 600);
                const QImage before = painted(view);
                frame.follow(step.to);
                const QImage after = painted(view);
                // Asked after follow: the view is given the old rectangle and already knows the
                // new one through the frame.
                const QRegion repainted = view.changed(step.from);
                int missed = 0;
                for (int y = 0; y < before.height(); ++y) {
                    for (int x = 0; x < before.width(); ++x) {
                        // Only a pixel that changed outside the region counts. A region that is
                        // too large passes here, which is why the small move is also held to a
                        // limit below.
                        if (before.pixel(x, y) != after.pixel(x, y) && !repainted.contains(QPoint(x, y)))
                            ++missed;
                    }
                }
                EXPECT_EQ(missed, 0) << step.name << (translucent ? ", translucent" : ", opaque")
                                     << (adjustable ? ", adjustable" : ", fixed");
                // A small move repaints strips, not the area.
                if (step.from.width() == step.to.width() && step.from.minX() + 10 > step.to.minX()) {
                    // Only the first step gets here: its width stays 300, and 100.4 + 10 is more
                    // than 106.9. The jump goes too far right, and the other two change the width.
                    qint64 pixels = 0;
                    for (const QRect& part : repainted)
                        pixels += qint64(part.width()) * part.height();
                    // The rectangles of a QRegion do not overlap, so the sum counts no pixel
                    // twice. The limit is half the area, 30000 of 60000 pixels.
                    EXPECT_LT(pixels, 300 * 200 / 2) << step.name;
                }
            }
        }
    }
}
