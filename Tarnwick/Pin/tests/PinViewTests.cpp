/*
 * Sends made-up mouse, wheel, key and gesture events to a pin's content view and checks the
 * window's frame and opacity, the selected text and the painted pixels. SetUp opens a pin of 400
 * by 300 at (100, 80), and the expected numbers follow from that frame. The text tests play the
 * recogniser: they switch selection on, answer through lineAnswers, and wait for the overlay to
 * take the words before using them.
 */
#include "Tarnwick/Pin/tests/PinFixture.h"

#include "Tarnwick/Pin/TextSelectionOverlay.h"

#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class PinViewTest : public PinTest {
protected:
    void SetUp() override
    {
        // Runs first, so that the promise is started and the perform callback is set before a pin
        // opens.
        PinTest::SetUp();
        pin = pinned(storedAt(400, 300, 100, 80));
        // A fatal failure here keeps the test body from running, so the tests use pin without
        // checking it.
        ASSERT_TRUE(pin);
    }

    QRect frame() const { return pin->panel().geometry(); }
    PinContentView& view() const { return pin->content(); }

    void mouse(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Goes straight to the view and leaves the real pointer alone; the global position is
        // worked out from where the view is at this moment.
        QMouseEvent event(type, QPointF(local), QPointF(view().mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view(), &event);
    }

    void wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Pixels together with an angle stand for a touchpad, an angle alone for a wheel with
        // notches. The pointer position is fixed at (50, 50) in the view.
        QWheelEvent event(QPointF(50, 50), QPointF(view().mapToGlobal(QPoint(50, 50))), pixels, angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view(), &event);
    }

    PinWindow* pin = nullptr;
};

TEST_F(PinViewTest, DraggingMovesThePin)
{
    const QPoint start = frame().topLeft();
    // Taken once, before the pin moves. The moves below are offsets from this point, while the
    // local position stays (200, 150), as it does when a window follows the pointer.
    const QPoint global = view().mapToGlobal(QPoint(200, 150));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 150), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view(), &press);
    for (const QPoint step : {QPoint(10, 5), QPoint(30, 40), QPoint(-25, 60)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), QPointF(global + step), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&view(), &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 150), QPointF(global + QPoint(-25, 60)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view(), &release);
    // The last offset counts, not the sum of the steps, which would be (15, 105).
    EXPECT_EQ(frame().topLeft(), start + QPoint(-25, 60));
    EXPECT_EQ(frame().size(), QSize(400, 300));
}

TEST_F(PinViewTest, KeysZoomResetNudgeAndClose)
{
    QTest::keyClick(&view(), Qt::Key_Equal, Qt::ControlModifier);
    // One step is a factor of 1.25 about the centre (300, 230): 400 x 300 becomes 500 x 375, the
    // left edge 300 - 250 = 50 and the top 230 - 187.5 = 42.5, rounded to 43.
    EXPECT_EQ(frame(), QRect(50, 43, 500, 375));
    QTest::keyClick(&view(), Qt::Key_Minus, Qt::ControlModifier);
    // The step back lands on the first frame exactly, so the rounded half pixel does not make the
    // pin drift.
    EXPECT_EQ(frame(), QRect(100, 80, 400, 300));
    // The plus key zooms in just as the equals key does, and Ctrl+0 then returns to the picture's
    // own size.
    QTest::keyClick(&view(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&view(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(frame(), QRect(100, 80, 400, 300));
    // Without Ctrl these keys are not the pin's.
    QTest::keyClick(&view(), Qt::Key_0);
    QTest::keyClick(&view(), Qt::Key_Equal);
    EXPECT_EQ(frame(), QRect(100, 80, 400, 300));

    // An arrow moves by 1, with Shift by 10: x is 100 - 1 + 10 = 109, y is 80 + 10 - 1 = 89.
    QTest::keyClick(&view(), Qt::Key_Left);
    QTest::keyClick(&view(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view(), Qt::Key_Up);
    EXPECT_EQ(frame().topLeft(), QPoint(109, 89));

    // Escape closes the pin even with modifiers held.
    QTest::keyClick(&view(), Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(controller.hasPins());
}

TEST_F(PinViewTest, CtrlWheelAndPinchZoom)
{
    // One notch is an angle of 120 and scales by 1.1, so 400 becomes 440. The notch back divides
    // by the same factor; multiplying by 0.9 would end at 396.
    wheel({}, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_EQ(frame().width(), 440);
    wheel({}, QPoint(0, -120), Qt::ControlModifier);
    EXPECT_EQ(frame().width(), 400);

    // The gesture's value is the change in scale, so 0.5 means a factor of 1.5: 400 x 300 becomes
    // 600 x 450.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(50, 50),
                              QPointF(50, 50), QPointF(view().mapToGlobal(QPoint(50, 50))), 0.5, QPointF(), 0);
    QApplication::sendEvent(&view(), &pinch);
    EXPECT_EQ(frame().width(), 600);
    EXPECT_EQ(frame().height(), 450);
}

TEST_F(PinViewTest, TouchpadScrollingFadesAndAMouseWheelDoesNot)
{
    // No pixel delta, so this counts as a mouse wheel and the opacity stays as it is.
    wheel({}, QPoint(0, -120));
    EXPECT_DOUBLE_EQ(pin->panel().windowOpacity(), 1.0);
    wheel(QPoint(0, 30), QPoint(0, 30));
    // Scrolling 30 pixels takes off 0.1. The tolerance is needed because QWidget keeps the opacity
    // in steps of 1/255, about 0.004.
    EXPECT_NEAR(pin->panel().windowOpacity(), 0.9, 0.005);
    // 20 times 60 pixels would take off 4.0, so the lower limit of 0.1 holds; the 600 pixels back
    // would add 2.0 and stop at 1.0.
    for (int i = 0; i < 20; ++i)
        wheel(QPoint(0, 60), QPoint(0, 60));
    EXPECT_NEAR(pin->panel().windowOpacity(), 0.1, 0.005);
    wheel(QPoint(0, -600), QPoint(0, -600));
    EXPECT_NEAR(pin->panel().windowOpacity(), 1.0, 0.005);
}

TEST_F(PinViewTest, AMiddleClickClosesAndButtonsShowUnderThePointer)
{
    EXPECT_FALSE(view().buttonsShown());
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(view().mapToGlobal(QPoint(10, 10))));
    QApplication::sendEvent(&view(), &enter);
    EXPECT_TRUE(view().buttonsShown());
    EXPECT_EQ(view().closeButton().geometry().topLeft(), QPoint(8, 8));
    // QRect's right edge is left + width - 1, so a gap of 8 in a view 400 wide puts it at 391.
    EXPECT_EQ(view().editButton().geometry().topRight(), QPoint(400 - 8 - 1, 8));
    EXPECT_EQ(view().closeButton().toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(view().editButton().toolTip(), QStringLiteral("Annotate"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view(), &leave);
    EXPECT_FALSE(view().buttonsShown());

    // The press alone closes the pin, without a release. From here on only the controller is
    // asked, not the pin.
    mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_FALSE(controller.hasPins());
}

TEST_F(PinViewTest, TheViewDropsGesturesWithoutADelegate)
{
    // Zoom, close and middle click reach the pin through the delegate; without one the view must
    // ignore them and leave the frame alone.
    view().setDelegate(nullptr);
    QTest::keyClick(&view(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(&view(), Qt::Key_Escape);
    mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(frame(), QRect(100, 80, 400, 300));
    EXPECT_TRUE(controller.hasPins());
    // The pin is still open, so it gets its view's gestures back before the fixture is taken down.
    view().setDelegate(pin);
}

// Two lines of words in unit boxes of the picture (the recogniser's y-up boxes).
QList<RecognizedLine> twoLines()
{
    // Takes the distance from the top and turns it into a y from the bottom: top 0.1 with height
    // 0.1 gives y = 0.8, top 0.5 gives y = 0.4.
    const auto up = [](double x, double top, double w, double h) { return Rect(x, 1 - top - h, w, h); };
    RecognizedLine first{QStringLiteral("Hello brave world"), up(0.1, 0.1, 0.8, 0.1),
                         {{QStringLiteral("Hello"), up(0.1, 0.1, 0.2, 0.1)},
                          {QStringLiteral("brave"), up(0.4, 0.1, 0.2, 0.1)},
                          {QStringLiteral("world"), up(0.7, 0.1, 0.2, 0.1)}}};
    RecognizedLine second{QStringLiteral("second line"), up(0.1, 0.5, 0.6, 0.1),
                          {{QStringLiteral("second"), up(0.1, 0.5, 0.3, 0.1)},
                           {QStringLiteral("line"), up(0.5, 0.5, 0.2, 0.1)}}};
    // The overlay counts words through both lines: 0 Hello, 1 brave, 2 world, 3 second, 4 line.
    // The tests rely on these indexes and on the total of five.
    return {first, second};
}

TEST_F(PinViewTest, SelectTextReadsInTheBackgroundAndCopiesTheDraggedWords)
{
    pin->toggleTextSelection();
    EXPECT_TRUE(pin->isSelectingText());
    // The reading is asked for at once, but its future is still pending, so the overlay must
    // report that it is reading.
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].image, pin->image());
    TextSelectionOverlay& overlay = view().textOverlay();
    EXPECT_TRUE(overlay.isReading());

    lineAnswers.addResult(twoLines());
    lineAnswers.finish();
    ASSERT_TRUE(runUntil([&] { return !overlay.isReading() && overlay.words().words().size() == 5; }));

    // From the middle of "brave" to the middle of "world" (40,45 .. 360,75 in the view).
    const QPoint from = overlay.boxOf(1).center().toPoint();
    const QPoint to = overlay.boxOf(2).center().toPoint();
    // The window manager places the pin in its own time.
    ASSERT_TRUE(runUntil([&] { return frame().topLeft() == QPoint(100, 80); })) << frame().x() << "," << frame().y();
    QTest::mousePress(&overlay, Qt::LeftButton, {}, from);
    QTest::mouseMove(&overlay, from + QPoint(30, 2));
    QTest::mouseMove(&overlay, to);
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, to);
    EXPECT_EQ(frame().topLeft(), QPoint(100, 80)) << "selecting does not move the pin";
    // The drag starts and ends in the middle of a word, yet both words are taken whole.
    EXPECT_EQ(overlay.selectedText(), QStringLiteral("brave world"));

    // The key goes to the view, not to the overlay that holds the selection, as the view must pass
    // the copy on.
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pasteboard.texts, std::vector<QString>{QStringLiteral("brave world")});

    // Across the line: a line feed between the lines.
    const QPoint last = overlay.boxOf(3).center().toPoint();
    // A new press drops the earlier selection: the text below starts at "world" and no longer
    // holds "brave".
    QTest::mousePress(&overlay, Qt::LeftButton, {}, to);
    QTest::mouseMove(&overlay, last);
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, last);
    EXPECT_EQ(overlay.selectedText(), QStringLiteral("world\nsecond"));

    // Switched off: the pin drags again; switched on: the words are still there, nothing read anew.
    pin->toggleTextSelection();
    EXPECT_FALSE(overlay.isActive());
    pin->toggleTextSelection();
    EXPECT_EQ(readings.size(), 1u);
    EXPECT_EQ(overlay.words().words().size(), 5);
}

TEST_F(PinViewTest, SwitchingSelectTextOffStopsTheReading)
{
    pin->toggleTextSelection();
    ASSERT_EQ(readings.size(), 1u);
    pin->toggleTextSelection();
    // The fixture kept a copy of the token, which shares its state with the one the pin cancels.
    EXPECT_TRUE(readings[0].stop.isCancelled());
    // A stopped reading must not count as loaded, or the next switch-on would wait for words that
    // never come.
    EXPECT_FALSE(pin->analysisLoaded());
    pin->toggleTextSelection();
    EXPECT_EQ(readings.size(), 2u) << "the next switch-on reads again";
}

TEST_F(PinViewTest, TheMenuOffersToCopyTheSelectedText)
{
    pin->toggleTextSelection();
    lineAnswers.addResult(twoLines());
    lineAnswers.finish();
    TextSelectionOverlay& overlay = view().textOverlay();
    ASSERT_TRUE(runUntil([&] { return overlay.words().words().size() == 5; }));
    // Selects the words of both lines, so that the menu has text to copy.
    QTest::keyClick(&view(), Qt::Key_A, Qt::ControlModifier);
    std::unique_ptr<QMenu> menu = pin->pinMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Select Text")) {
            EXPECT_TRUE(action->isChecked());
        }
        // If the entry is absent nothing is triggered, and the comparison of the pasteboard below
        // fails.
        if (action->text() == QStringLiteral("Copy Text"))
            action->trigger();
    }
    EXPECT_EQ(pasteboard.texts, std::vector<QString>{QStringLiteral("Hello brave world\nsecond line")});
}

} // namespace

namespace {

// Shown smaller than its picture the pin draws a copy scaled to its size; enlarged, the
// picture itself. Either way each quarter of the picture is where it belongs.
TEST_F(PinViewTest, ThePinShowsItsPictureSmallerAndEnlarged)
{
    QImage quarters(400, 300, Bitmap::standardFormat);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        QPainter painter(&quarters);
        // i % 2 is the column and i / 2 the row, so i = 3 fills the quarter at (200, 150) with
        // yellow.
        painter.fillRect(QRect((i % 2) * 200, (i / 2) * 150, 200, 150), colours[i]);
    }
    // The pin from SetUp already has its picture, so the one opened next takes this from the
    // queue.
    pictures->queue.push_back(quarters);
    PinWindow* shown = pinned(storedAt(400, 300, 600, 80));
    ASSERT_TRUE(shown);
    for (const double zoom : {0.5, 4.0}) {
        shown->pinZoom(zoom);
        const QImage painted = shown->content().grab().toImage();
        // Measured on the grabbed image rather than taken from the zoom, so the sample points also
        // fit a screen with a device pixel ratio above 1.
        const QSize size = painted.size();
        ASSERT_FALSE(size.isEmpty());
        for (int i = 0; i < 4; ++i) {
            // The middle of each quarter, far from the seams where scaling blends colours: in a
            // width of 200 the columns are sampled at 50 and 150.
            const QPoint centre(size.width() * (1 + 2 * (i % 2)) / 4, size.height() * (1 + 2 * (i / 2)) / 4);
            EXPECT_EQ(painted.pixelColor(centre).rgb(), colours[i].rgb()) << zoom << " quarter " << i;
        }
    }
}

} // namespace
