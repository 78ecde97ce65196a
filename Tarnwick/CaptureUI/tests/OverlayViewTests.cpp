/*
 * Tests how a view draws the state of the controller it shares with its sibling view, and how it
 * passes input back to that controller. A fixture builds two adjoining displays, one at twice the
 * pixel density, with one controller and a view for each display. Drawing tests drive the
 * controller directly, refresh the views, then read their layers or a grabbed picture. Input tests
 * send synthetic Qt events to a view and check the controller's state or the results its callback
 * collected. One test puts a view on screen because it needs real paint events, and the last
 * destroys the controller while the views still exist.
 */
#include "CaptureFakes.h"

#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/CaptureUI/OverlayView.h"
#include "Tarnwick/SharedUI/KeyCode.h"

#include "tests/support/PaintAreas.h"
#include "tests/support/RunUntil.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Two displays side by side, each with its view; the views are not put on screen but
// rendered into pictures.
class OverlayViewTest : public ::testing::Test {
protected:
    // Also called by hand to start over within a test, so it empties the containers first. The old
    // views go before the controller they point to is replaced.
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
        views.clear();
        snapshots.clear();
        results.clear();
        // The displays meet at x = 800, and the window below spans x 700 to 1000, so it lies
        // across both. The second display has two pixels to a point, which keeps points and pixels
        // from being confused unnoticed.
        const QList<DisplayInfo> displays{display(1, GlobalRect(0, 0, 800, 600)),
                                          display(2, GlobalRect(800, 0, 640, 480), 2)};
        for (const DisplayInfo& d : displays)
            snapshots.append({d, positionPicture(d.pixelWidth(), d.pixelHeight(), int(d.id))});
        // The callback appends to the fixture's own list, so a test can tell from its size whether
        // the selection has ended, and how many times.
        overlay = std::make_unique<OverlayController>(
            snapshots, QList<WindowInfo>{window(5, GlobalRect(700, 100, 300, 200))}, CoordinateSpace{600},
            OverlayMode::area, OverlayAppearance{}, [this](OverlayResult result) { results.append(result); });
        for (const DisplaySnapshot& snapshot : snapshots)
            views.push_back(std::make_unique<OverlayView>(snapshot, overlay.get()));
    }

    // Tests that call the controller directly run this before they read layers or pixels, so that
    // the views take up the new state.
    void refresh()
    {
        for (const auto& view : views)
            view->refresh();
    }

    // What the first view shows, at one pixel per point.
    QImage rendered() const { return views[0]->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Black at 0.4 over a colour leaves 0.6 of each channel: 200 becomes 120.
    static QRgb dimmed(QRgb c)
    {
        return qRgb(qRound(qRed(c) * 0.6), qRound(qGreen(c) * 0.6), qRound(qBlue(c) * 0.6));
    }
    // Allows a difference of 2 in each channel, since blending may round differently from the sum
    // in dimmed().
    static bool near(QRgb a, QRgb b)
    {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
            && std::abs(qBlue(a) - qBlue(b)) <= 2;
    }

    // Delivered synchronously, so the controller can be checked on the next line. A release
    // reports no buttons held, as Qt does once the last one is up; a press or move reports the
    // given button as held, which makes a move with the left button a drag.
    static void send(QWidget& view, QEvent::Type type, Qt::MouseButton button, QPointF at,
                     Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    // The scan code is the X keycode, the one thing that identifies the physical key when the
    // layout types another letter. It stays 0 where the Qt key is enough.
    static void key(QWidget& view, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {},
                    const QString& text = {}, bool repeat = false, quint32 scanCode = 0)
    {
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text, repeat);
        QApplication::sendEvent(&view, &event);
    }

    // Members are destroyed in reverse order, so the views go before the controller they were
    // given.
    QList<DisplaySnapshot> snapshots;
    std::unique_ptr<OverlayController> overlay;
    std::vector<std::unique_ptr<OverlayView>> views;
    QList<OverlayResult> results;
};

} // namespace

TEST_F(OverlayViewTest, BeforeAPressNothingIsDimmedAndTheCrosshairAndLoupeFollowThePointer)
{
    overlay->mouseMoved({100, 120});
    refresh();
    EXPECT_EQ(views[0]->layers().tint(), OverlayLayers::Tint::none);
    EXPECT_EQ(views[0]->layers().crosshair(), QPointF(100, 120));
    EXPECT_TRUE(views[0]->magnifier().isVisible());
    EXPECT_FALSE(views[1]->layers().crosshair()) << "only on the display under the pointer";
    EXPECT_FALSE(views[1]->magnifier().isVisible());

    // The points are picked off each other's lines: (400, 400) is clear of both, (100, 300) shares
    // only the pointer's x, and (400, 120) only its y.
    const QImage shown = rendered();
    EXPECT_EQ(shown.pixel(400, 400), snapshots[0].image.pixel(400, 400)) << "the frozen picture, undimmed";
    EXPECT_NE(shown.pixel(100, 300), snapshots[0].image.pixel(100, 300)) << "the crosshair's vertical line";
    EXPECT_NE(shown.pixel(400, 120), snapshots[0].image.pixel(400, 120)) << "and its horizontal one";

    overlay->mouseMoved({900, 50});
    refresh();
    EXPECT_FALSE(views[0]->layers().crosshair());
    EXPECT_TRUE(views[1]->layers().crosshair());
}

TEST_F(OverlayViewTest, DuringADragTheSelectionsDisplayIsDimmedAroundTheArea)
{
    overlay->mouseMoved({100, 100});
    overlay->mouseDown({100, 100});
    overlay->mouseDragged({300, 250}, false, false);
    refresh();
    EXPECT_EQ(views[0]->layers().tint(), OverlayLayers::Tint::area);
    EXPECT_EQ(views[0]->layers().tinted(), QRectF(100, 100, 200, 150));
    EXPECT_FALSE(views[0]->layers().crosshair()) << "gone the moment a drag begins";
    EXPECT_TRUE(views[0]->magnifier().isVisible()) << "the loupe stays while dragging";
    EXPECT_EQ(views[0]->layers().label().text(), QStringLiteral("200 \u00D7 150"));
    EXPECT_FALSE(views[0]->layers().label().isHidden());
    EXPECT_EQ(views[1]->layers().tint(), OverlayLayers::Tint::none) << "the other display is not dimmed";
    EXPECT_TRUE(views[1]->layers().label().isHidden());

    const QImage shown = rendered();
    const QImage& frozen = snapshots[0].image;
    EXPECT_EQ(shown.pixel(150, 150), frozen.pixel(150, 150)) << "inside: as captured";
    EXPECT_EQ(shown.pixel(100, 100), frozen.pixel(100, 100)) << "the first selected pixel is not covered";
    EXPECT_TRUE(near(shown.pixel(600, 500), dimmed(frozen.pixel(600, 500)))) << "outside: black at 0.4";
    // The area covers x from 100 to 299, so the border's columns here are 99 on the left and 300
    // on the right.
    EXPECT_EQ(shown.pixel(99, 150), qRgb(255, 255, 255)) << "the border lies just outside";
    EXPECT_EQ(shown.pixel(300, 150), qRgb(255, 255, 255));
}

TEST_F(OverlayViewTest, TheSizeLabelCountsPixelsAndNamesTheRatio)
{
    struct Case {
        const char* name;
        GlobalPoint from;
        GlobalPoint to;
        bool shift;
        int presses;
        QString text;
        size_t view;
    };
    // The drag of 200 by 150 points is widened for 16:9, as 150 × 16 / 9 rounds to 267, and made
    // 200 by 200 for a square, the longer side winning. On the second display 100 by 50 points
    // count as 200 by 100 pixels.
    const Case cases[] = {
        {"free", {100, 100}, {300, 250}, false, 0, QStringLiteral("200 \u00D7 150"), 0},
        {"square", {100, 100}, {300, 250}, true, 0, QStringLiteral("1:1 \u00B7 200 \u00D7 200"), 0},
        {"16:9", {100, 100}, {300, 250}, false, 4, QStringLiteral("16:9 \u00B7 267 \u00D7 150"), 0},
        {"Shift over a preset", {100, 100}, {300, 250}, true, 4, QStringLiteral("1:1 \u00B7 200 \u00D7 200"), 0},
        {"twice the pixels on the second display", {900, 100}, {1000, 150}, false, 0,
         QStringLiteral("200 \u00D7 100"), 1},
    };
    for (const Case& c : cases) {
        // Each case needs a new controller: the ratio chosen with A and the drag, which is never
        // released, would otherwise carry over into the next one.
        SetUp();
        for (int i = 0; i < c.presses; ++i)
            overlay->keyDown(KeyCode::keyA, false, false, false);
        overlay->mouseDown(c.from);
        overlay->mouseDragged(c.to, c.shift, false);
        refresh();
        EXPECT_EQ(views[c.view]->layers().label().text(), c.text) << c.name;
    }
}

TEST_F(OverlayViewTest, WindowModeTintsTheWindowOnEveryDisplayItCovers)
{
    overlay->keyDown(KeyCode::space, false, false, false);
    overlay->mouseMoved({750, 150});
    refresh();
    EXPECT_EQ(views[0]->layers().tint(), OverlayLayers::Tint::window);
    // The window is 300 points wide from x = 700: 100 of them fit before the edge at 800, and the
    // other 200 start at x = 0 in the second view's own coordinates.
    EXPECT_EQ(views[0]->layers().tinted(), QRectF(700, 100, 100, 200));
    EXPECT_EQ(views[1]->layers().tinted(), QRectF(0, 100, 200, 200)) << "its part of the second display";
    EXPECT_FALSE(views[0]->layers().crosshair()) << "no crosshair in window mode";
    EXPECT_FALSE(views[0]->magnifier().isVisible()) << "and no loupe";
    EXPECT_TRUE(views[0]->layers().label().isHidden());

    const QImage shown = rendered();
    const QRgb inside = shown.pixel(750, 200);
    const QRgb frozen = snapshots[0].image.pixel(750, 200);
    EXPECT_GT(qBlue(inside), qBlue(frozen)) << "tinted blue";
    // The frame starts at y = 100, so the border fills rows 100 and 101, and row 99 must still be
    // the frozen picture.
    EXPECT_EQ(shown.pixel(750, 101), qRgb(0, 122, 255)) << "a 2-point border inside the frame";
    EXPECT_EQ(shown.pixel(750, 99), snapshots[0].image.pixel(750, 99)) << "nothing outside the window";

    overlay->keyDown(KeyCode::space, false, false, false);
    refresh();
    EXPECT_EQ(views[0]->layers().tint(), OverlayLayers::Tint::none) << "back in area mode";
}

TEST_F(OverlayViewTest, MouseEventsReachTheControllerInGlobalPoints)
{
    OverlayView& second = *views[1];
    send(second, QEvent::MouseMove, Qt::NoButton, {10, 20});
    // The second display starts at x = 800, so the view's (10, 20) is the global point (810, 20).
    EXPECT_EQ(overlay->cursor(), (GlobalPoint{810, 20}));
    send(second, QEvent::MouseButtonPress, Qt::LeftButton, {10, 20});
    send(second, QEvent::MouseMove, Qt::LeftButton, {110, 70}, Qt::ShiftModifier);
    EXPECT_TRUE(overlay->isSquare());
    // The same point without Shift lifts the square constraint, so the result is 100 by 50 and not
    // a square.
    send(second, QEvent::MouseMove, Qt::LeftButton, {110, 70});
    send(second, QEvent::MouseButtonRelease, Qt::LeftButton, {110, 70});
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].asArea());
    EXPECT_EQ(results[0].asArea()->rect, GlobalRect(810, 20, 100, 50));
    EXPECT_EQ(results[0].asArea()->snapshot.display.id, 2u);
}

TEST_F(OverlayViewTest, ARightClickCancels)
{
    // The press alone is enough; no release is sent.
    send(*views[0], QEvent::MouseButtonPress, Qt::RightButton, {300, 300});
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].isCancelled());
}

TEST_F(OverlayViewTest, KeysReachTheController)
{
    OverlayView& view = *views[0];
    key(view, QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_EQ(overlay->mode(), OverlayMode::window);
    // X reports a held key as repeated releases and presses. Taken as a new press, the repeat
    // would switch the mode back to area.
    key(view, QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), true);
    key(view, QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), true);
    EXPECT_EQ(overlay->mode(), OverlayMode::window) << "auto-repeat of Space is ignored";
    key(view, QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_EQ(overlay->mode(), OverlayMode::area);

    // The A key under a Russian layout types a Cyrillic letter; X keycode 38 is the A key.
    key(view, QEvent::KeyPress, 0x0444, {}, QStringLiteral("\u0444"), false, 38);
    EXPECT_EQ(overlay->aspect(), 1);

    // Starts on the first display, so that Tab has to move the pointer to the centre of the
    // second: 800 + 640 / 2 = 1120 and 480 / 2 = 240.
    overlay->mouseMoved({100, 100});
    key(view, QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_EQ(overlay->cursor(), (GlobalPoint{1120, 240})) << "Tab belongs to the overlay, not to the focus chain";

    overlay->mouseDown({100, 100});
    overlay->mouseDragged({300, 200}, false, false);
    // No mouse move follows the key, so the area must react to the key event itself.
    key(view, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(overlay->isSquare()) << "pressing Shift squares the area at once";
    key(view, QEvent::KeyRelease, Qt::Key_Shift, {});
    EXPECT_FALSE(overlay->isSquare());
    key(view, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(overlay->isFromCenter());
    // During a drag Space moves the area for as long as it is held, where before the press it
    // switched the mode.
    key(view, QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_TRUE(overlay->isMoving());
    key(view, QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_FALSE(overlay->isMoving());

    // The mouse button is still down here: Escape ends the selection in mid-drag, with a single
    // result.
    key(view, QEvent::KeyPress, Qt::Key_Escape);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].isCancelled());
}

TEST_F(OverlayViewTest, TakingOrLosingTheFocusRedrawsNothing)
{
    OverlayView& view = *views[0];
    view.setGeometry(0, 0, 800, 600);
    brackwen::testing::PaintAreas painted;
    view.installEventFilter(&painted);
    view.show();
    // The first exposure paints the view; that paint has to be over and forgotten before the focus
    // events, or it would be taken for theirs.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return !painted.areas.empty(); }));
    painted.areas.clear();

    // QWidget's default focus handlers call update() on the whole widget, which would repaint all
    // 800 by 600 points of the picture.
    for (const QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut}) {
        QFocusEvent focus(type, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(&view, &focus);
    }
    // A later redraw of our own ends what the focus may have asked for.
    const QRect mark(3, 3, 1, 1);
    // Updates are posted and merged, so a redraw asked for by the focus would come before this one
    // or enlarge it. A first area of exactly one pixel shows there was none, without waiting for a
    // timeout.
    view.update(mark);
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return !painted.areas.empty(); }));

    EXPECT_EQ(painted.areas.front(), mark);
}

TEST_F(OverlayViewTest, AViewWithoutItsControllerIgnoresEverything)
{
    // The views outlive their controller here. A right click and Escape would each have cancelled,
    // so an empty result list shows that neither got through, while the frozen picture is still
    // drawn.
    overlay.reset();
    views[0]->refresh();
    send(*views[0], QEvent::MouseButtonPress, Qt::RightButton, {300, 300});
    key(*views[0], QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(rendered().pixel(10, 10), snapshots[0].image.pixel(10, 10));
}
