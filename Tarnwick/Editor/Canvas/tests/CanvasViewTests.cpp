/*
 * Drives a canvas view in a real window on an X display and checks what it shows: its pixels
 * against the exported picture, scroll position, zoom, cursors, repainted areas and the memory of
 * its marks layer. The fixture holds a session and the view built on it; a test opens both, acts
 * through xdotool, sent Qt events or direct calls, and then reads the session's document or grabs
 * the viewport. Input and layout take effect only as Qt handles events, so most checks first wait
 * on a condition with runUntil. The picture builders give pixels whose position or averaging can
 * be read back from a grab.
 */
#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"
#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/tests/CanvasTestSupport.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"
#include "tests/support/HeapMeter.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/PaintAreas.h"
#include "tests/support/ProcessMappings.h"

#include <QApplication>
#include <QPaintEvent>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

// These three tests run xdotool, through drag() or directly, and so move the real pointer. Each
// string repeats the suite and test name as plain text, so renaming a test means changing its
// string here too.
BRACKWEN_MOVES_THE_POINTER("CanvasViewTest.RealDragsDrawAnArrowAndAShiftSquareAsTheRendererDoes");
BRACKWEN_MOVES_THE_POINTER("CanvasViewTest.CursorsFollowTheToolAndTheHandles");
BRACKWEN_MOVES_THE_POINTER("CanvasViewTest.ADragPastTheEdgeGrowsTheCanvasAfterTheReleaseAndThePictureStaysPut");

namespace tarnwick {
namespace {

using namespace tarnwick::testing;
using brackwen::testing::PaintAreas;
using brackwen::testing::runUntil;

QString number(int value)
{
    return QString::number(value);
}

// The canvas in a window of its own on the test display, driven through the X server as a
// hand would drive it.
class CanvasViewTest : public ::testing::Test {
protected:
    // The session comes first because the view is built on it, and it already has its
    // magnification by then. The ASSERT macros return from the function on failure, which is why
    // this helper and drag() return void.
    void open(QImage picture, QSize window, double magnification = 1)
    {
        f = std::make_unique<SessionFixture>(std::move(picture));
        f->session->setMagnification(magnification);
        view = std::make_unique<CanvasView>(*f->session);
        view->resize(window);
        view->show();
        // A viewport corner anywhere but (0, 0) is taken as the sign that the window has been
        // placed.
        ASSERT_TRUE(runUntil([&] { return view->isVisible() && view->viewport()->mapToGlobal(QPoint()) != QPoint(); }));
        // The window manager places the window, then Qt learns where.
        QPoint last;
        // Settled means two polls in a row gave the same position. The first poll cannot pass,
        // since last starts at (0, 0) and the wait above ended on another position.
        ASSERT_TRUE(runUntil([&] {
            const QPoint now = view->viewport()->mapToGlobal(QPoint());
            const bool settled = now == last;
            last = now;
            return settled;
        }));
    }

    // Rounds to a whole viewport pixel, so a point can land up to half a screen pixel from the one
    // asked for; the tests allow for that with a tolerance of 1.
    QPoint screenAt(Point pixel) const
    {
        return view->viewport()->mapToGlobal(view->viewportPoint(pixel).toPoint());
    }

    // Presses at one picture pixel, drags in steps to another, with keys held, and lets go.
    void drag(Point from, Point to, const QStringList& keys = {})
    {
        // Both ends are turned into screen positions before the press, so nothing the canvas does
        // during the drag can move the target.
        const QPoint a = screenAt(from);
        const QPoint b = screenAt(to);
        // The whole gesture becomes one xdotool command line, which runs its commands in order in
        // a single process.
        QStringList arguments{QStringLiteral("mousemove"), number(a.x()), number(a.y())};
        for (const QString& key : keys)
            arguments << QStringLiteral("keydown") << key;
        arguments << QStringLiteral("mousedown") << QStringLiteral("1");
        for (int step = 1; step <= 6; ++step) {
            // Multiplying before dividing makes step 6 land exactly on b. For a drag by (180, 90)
            // the first step is (30, 15) from a.
            const QPoint at = a + (b - a) * step / 6;
            arguments << QStringLiteral("mousemove") << number(at.x()) << number(at.y()) << QStringLiteral("sleep")
                      << QStringLiteral("0.03");
        }
        // The button goes up before the keys do, so a modifier such as shift still holds at the
        // moment of release.
        arguments << QStringLiteral("mouseup") << QStringLiteral("1");
        for (const QString& key : keys)
            arguments << QStringLiteral("keyup") << key;
        // Exit code 0 says only that the input was sent. The call blocks this thread until xdotool
        // ends, so the canvas handles the events afterwards, and callers must wait for the result,
        // for example with runUntil on steps().
        ASSERT_EQ(xdotool(arguments), 0);
    }

    // xdotool talks to an X server, so another Qt platform, or a machine without the tool, fails
    // the test here before any window opens.
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    }

    // Members are destroyed in reverse order, so the view goes before the session it refers to.
    // Keep f declared above view.
    std::unique_ptr<SessionFixture> f;
    std::unique_ptr<CanvasView> view;
};

// Colours each pixel by its position, so a picture shifted by a single pixel no longer matches.
// Values wrap at 256: pixel (300, 10) gets red 44, green 10 and blue 54.
QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 256));
    }
    return image;
}

// Cuts the given picture area out of a grab of the viewport. The size is taken over in picture
// pixels, so the result fits only at 100 % with one device pixel per viewport pixel, and the area
// must lie within the window.
QImage shownPicture(CanvasView& view, const Rect& pixels)
{
    const QImage grabbed = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPointF topLeft = view.viewportPoint(pixels.origin());
    return grabbed.copy(QRect(topLeft.toPoint(), QSize(int(pixels.width), int(pixels.height))));
}

TEST_F(CanvasViewTest, RealDragsDrawAnArrowAndAShiftSquareAsTheRendererDoes)
{
    // An odd size: the centred canvas must still sit on whole pixels.
    open(squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, QColor(0, 0, 255)), {701, 501});
    f->session->setTool(EditorTool::arrow);
    drag({40, 40}, {220, 130});
    // Six pointer moves must still end as a single undo step.
    ASSERT_TRUE(runUntil([&] { return f->steps() == 1; }));
    const auto* arrow = f->session->document().annotations.at(0).shape.as<Shape::Arrow>();
    ASSERT_TRUE(arrow);
    EXPECT_NEAR(arrow->from.x, 40, 1);
    EXPECT_NEAR(arrow->from.y, 40, 1);
    EXPECT_NEAR(arrow->to.x, 220, 1);
    EXPECT_NEAR(arrow->to.y, 130, 1);
    EXPECT_EQ(f->undoText(), QStringLiteral("Arrow"));

    f->session->setTool(EditorTool::rectangle);
    // The drag spans 80 by 140 pixels; with shift held the longer side wins, giving a square of
    // 140.
    drag({250, 60}, {330, 200}, {QStringLiteral("shift")});
    ASSERT_TRUE(runUntil([&] { return f->steps() == 2; }));
    const Rect square = f->session->document().annotations.at(1).shape.as<Shape::Rectangle>()->rect.standardized();
    EXPECT_NEAR(square.width, square.height, 0.01);
    EXPECT_NEAR(square.width, 140, 1);

    // Nothing selected, nothing drawn over the marks: the canvas shows exactly the rendering.
    f->session->setSelection({});
    ASSERT_TRUE(runUntil([&] { return f->session->selection().isEmpty(); }));
    QApplication::processEvents();
    // The canvas has grown around the arrow's head: what is exported is what is shown.
    const Rect whole = f->session->document().canvasRect();
    // The layout follows the document with a delay. Grabbing before it has the grown rectangle
    // would cut out the wrong part of the window.
    ASSERT_TRUE(runUntil([&] { return view->laidOut()->rect == whole; }));
    const QImage expected = *AnnotationRenderer().exportImage(f->session->document(), f->session->base());
    const double share = differingShare(shownPicture(*view, whole), expected.convertToFormat(QImage::Format_ARGB32));
    // Stated tolerance: 0.2 % of the pixels may differ (rounding of anti-aliased edges).
    EXPECT_LT(share, 0.002);
}

// At 100 % the canvas shows what the export holds, for every kind of mark with a spotlight
// and a blur listed before it and after it over it: the marks' layer laid over the picture
// composes as the export's one picture does, a highlighter multiplying the dimmed and
// blurred picture beneath it included.
TEST_F(CanvasViewTest, EveryKindOfMarkShowsAsItsExportUnderASpotlightAndBlurs)
{
    const Size size{320, 220};
    open(gradient({320, 220}), {701, 501});
    // The same noise in the blurs of the canvas and of the export.
    const RedactionEffects::Options effects{7, {}};
    f->session->renderer() = AnnotationRenderer(effects);
    // Fixed ids keep the marks of one document distinct: 1, 2 and 3 for the surroundings, 10 for
    // the mark under test in each case.
    const auto marked = [](int n, Shape shape, RGBA color, double width) {
        return Annotation{QUuid(quint32(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), std::move(shape), color, width};
    };
    // The mark runs from the dimmed picture into the spotlight, under one blur and over another.
    const Annotation blurUnder = marked(1, Shape::Redact{{40, 60, 90, 80}, RedactMode::blur}, rgba::black, 4);
    // Lights x 150 to 280. The arrow, for instance, runs from x 50 to 260: it starts over the
    // first blur (40 to 130), enters the light at 150 and passes beneath the second blur (170 to
    // 250).
    const Annotation spotlight = marked(2, Shape::Spotlight{{150, 40, 130, 120}}, rgba::black, 4);
    const Annotation blurOver = marked(3, Shape::Redact{{170, 90, 80, 50}, RedactMode::blur}, rgba::white, 4);
    Annotation label = marked(10, Shape::Text{{60, 80}, QStringLiteral("Label"), 24, TextStyle::pill}, rgba::purple, 4);
    label.pointer = Pointer{{200, 150}, PointerKind::tail};
    struct Case {
        const char* name;
        Annotation mark;
    };
    const Case cases[] = {
        {"arrow", marked(10, Shape::Arrow{{50, 100}, {260, 120}, std::nullopt}, rgba::red, 6)},
        {"line", marked(10, Shape::Line{{50, 100}, {260, 120}}, rgba::blue, 6)},
        {"rectangle", marked(10, Shape::Rectangle{{60, 70, 180, 80}, false}, rgba::green, 6)},
        {"filled rectangle", marked(10, Shape::Rectangle{{60, 70, 180, 80}, true}, rgba::orange, 6)},
        {"ellipse", marked(10, Shape::Ellipse{{60, 70, 180, 80}}, rgba::red, 6)},
        {"pencil", marked(10, Shape::Pencil{{{50, 90}, {120, 130}, {200, 100}, {260, 130}}}, rgba::blue, 6)},
        {"highlighter", marked(10, Shape::Highlighter{{{50, 110}, {150, 115}, {270, 110}}}, rgba::yellow, 8)},
        {"label", label},
        {"counter", marked(10, Shape::Counter{{160, 100}, 3}, rgba::red, 6)},
        {"pixelate", marked(10, Shape::Redact{{60, 70, 180, 80}, RedactMode::pixelate}, rgba::black, 4)},
        {"blackout", marked(10, Shape::Redact{{60, 70, 180, 80}, RedactMode::blackout}, rgba::black, 4)},
        {"spotlight", marked(10, Shape::Spotlight{{20, 20, 60, 60}}, rgba::black, 4)},
        {"magnifier", marked(10, Shape::Magnifier{{60, 90, 40, 40}, {170, 60, 90, 90}}, rgba::orange, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list order is the stacking order: the mark lies over blurUnder and beneath the
        // spotlight and blurOver.
        AnnotationDocument document(size, std::nullopt, {blurUnder, c.mark, spotlight, blurOver});
        document.pointScale = 1;
        f->session->setDocument(document);
        f->session->bumpRevision();
        const Rect whole = document.canvasRect();
        // The export uses a renderer of its own with the same options, so nothing held by the
        // session's renderer can slip into the expected picture.
        const std::optional<QImage> exported = AnnotationRenderer(effects).exportImage(document, f->session->base());
        ASSERT_TRUE(exported);
        const QImage expected = exported->convertToFormat(QImage::Format_ARGB32);
        // Declared outside the wait so that a failure prints the last share measured.
        double share = 1;
        // Stated tolerance: 0.2 % of the pixels may differ (rounding of anti-aliased edges).
        EXPECT_TRUE(runUntil([&] {
            // Until the layout matches this document the share counts as 1, which keeps the wait
            // going. On a 320 by 220 canvas, 70400 pixels, at most 140 may differ.
            share = view->laidOut() && view->laidOut()->rect == whole ? differingShare(shownPicture(*view, whole), expected)
                                                                         : 1;
            return share < 0.002;
        })) << "differing share " << share;
    }
}

TEST_F(CanvasViewTest, ControlWheelZoomKeepsThePointUnderThePointer)
{
    open(gradient({900, 700}), {600, 450});
    const QPointF at(150, 120);
    // The deltas add up to -120, one notch out. At a factor of 1.25 per notch the magnification
    // goes 1.25, 1.5625, 0.64 and 0.8, the value checked at the end.
    for (const int delta : {120, 120, -240 * 2, 120}) {
        const Point before = view->pixelAt(at);
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        // sendEvent returns once the view has handled the wheel, so the new position can be read
        // without waiting.
        QApplication::sendEvent(view->viewport(), &wheel);
        const Point after = view->pixelAt(at);
        // A canvas smaller than the window stays centred instead.
        const bool scrollable = view->horizontalScrollBar()->maximum() > 0 && view->verticalScrollBar()->maximum() > 0;
        // At 0.64 the picture is 576 pixels wide and fits the 600-pixel window, so that step is
        // not compared.
        if (scrollable) {
            // The tolerance is 1.5 screen pixels expressed in picture pixels; at 1.5625 that is
            // 0.96.
            EXPECT_NEAR(after.x, before.x, 1.5 / f->session->magnification()) << delta;
            EXPECT_NEAR(after.y, before.y, 1.5 / f->session->magnification()) << delta;
        }
    }
    EXPECT_NEAR(f->session->magnification(), 0.8, 1e-9);
    // Requests beyond either end are clamped to the limit itself, hence the exact comparison.
    view->setMagnification(100);
    EXPECT_EQ(f->session->magnification(), CanvasView::maxMagnification);
    view->setMagnification(0.001);
    EXPECT_EQ(f->session->magnification(), CanvasView::minMagnification);
}

TEST_F(CanvasViewTest, ASmallCanvasStaysCentred)
{
    open(gradient({200, 100}), {700, 500}, 0.5);
    const QPointF topLeft = view->viewportPoint({0, 0});
    const QPointF bottomRight = view->viewportPoint({200, 100});
    const QSize room = view->viewport()->size();
    // At half size the picture takes 100 by 50 screen pixels, and the gaps on opposite sides must
    // match. An odd remainder can make them differ by one.
    EXPECT_NEAR(topLeft.x(), room.width() - bottomRight.x(), 1);
    EXPECT_NEAR(topLeft.y(), room.height() - bottomRight.y(), 1);
}

TEST_F(CanvasViewTest, ADragPastTheEdgeGrowsTheCanvasAfterTheReleaseAndThePictureStaysPut)
{
    open(gradient({900, 700}), {500, 400});
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
    f->session->setTool(EditorTool::rectangle);
    const QPointF origin = view->viewportPoint({0, 0});
    // A one-pixel strip well below the new mark, which ends at picture row 60. In the gradient any
    // sideways or vertical shift would change it.
    const QImage rowBefore = view->viewport()->grab().toImage().copy(0, 300, view->viewport()->width(), 1);
    // From inside the picture to beyond its left and top edges, outside the window.
    drag({60, 60}, {-40, -30});
    ASSERT_TRUE(runUntil([&] { return f->steps() == 1; }));
    ASSERT_TRUE(runUntil([&] { return view->laidOut() && view->laidOut()->rect.x < 0; }));
    EXPECT_LT(view->laidOut()->rect.y, 0);
    const QPointF after = view->viewportPoint({0, 0});
    // The canvas gains room on the left and top, so the scroll position has to make up for it for
    // picture pixel (0, 0) to stay where it was on screen.
    EXPECT_NEAR(after.x(), origin.x(), 1);
    EXPECT_NEAR(after.y(), origin.y(), 1);
    QApplication::processEvents();
    const QImage rowAfter = view->viewport()->grab().toImage().copy(0, 300, view->viewport()->width(), 1);
    EXPECT_EQ(rowAfter.convertToFormat(QImage::Format_RGB32), rowBefore.convertToFormat(QImage::Format_RGB32));
}

TEST_F(CanvasViewTest, TheCropToolShowsTheWholeImageWithAMargin)
{
    AnnotationDocument cropped(Size{400, 300});
    open(squarePicture({400, 300}, Qt::white, {0, 0, 10, 10}, Qt::red), {700, 500});
    cropped = f->session->document();
    cropped.crop = Rect{100, 50, 200, 100};
    f->session->commit(cropped, QStringLiteral("Crop"));
    ASSERT_TRUE(runUntil([&] { return view->laidOut()->rect == (Rect{100, 50, 200, 100}); }));
    EXPECT_EQ(view->margin(), 0);
    f->session->setTool(EditorTool::crop);
    ASSERT_TRUE(runUntil([&] { return view->laidOut()->rect == (Rect{0, 0, 400, 300}); }));
    // The margin is 24 for this picture, 400 pixels wide.
    EXPECT_DOUBLE_EQ(view->laidOut()->margin, 400 * 0.06);
    // The picture outside the crop is shown, shaded.
    QApplication::processEvents();
    const QImage grabbed = view->viewport()->grab().toImage();
    // Pixel (5, 5) is in the red square and outside the crop, which starts at (100, 50). Unshaded
    // red would exceed 200, a blacked-out picture would stay under 40, and white would fail the
    // green check.
    const QColor corner = grabbed.pixelColor(view->viewportPoint({5, 5}).toPoint());
    EXPECT_GT(corner.red(), 40);
    EXPECT_LT(corner.red(), 200);
    EXPECT_LT(corner.green(), 40);
}

TEST_F(CanvasViewTest, MarksAreFadedInPictureMode)
{
    open(squarePicture({400, 300}, Qt::white, {0, 0, 1, 1}, Qt::white), {700, 500});
    AnnotationDocument document = f->session->document();
    document.add(rectangleMark({100, 100, 80, 80}, true, RGBA{0, 0, 0, 1}));
    f->session->commit(document, QStringLiteral("Filled Rectangle"));
    QApplication::processEvents();
    // Computed once, so the later check also relies on the picture not moving when picture mode
    // begins.
    const QPoint inside = view->viewportPoint({140, 140}).toPoint();
    EXPECT_LT(view->viewport()->grab().toImage().pixelColor(inside).red(), 20);
    f->session->enterPicture();
    ASSERT_TRUE(runUntil([&] {
        const int red = view->viewport()->grab().toImage().pixelColor(inside).red();
        // Black over white at 160 to 200 means the mark still covers with roughly 22 to 37 % of
        // its strength.
        return red > 160 && red < 200;
    }));
}

// The marks are drawn into a layer the size of the view, kept only while there are marks.
TEST_F(CanvasViewTest, RemovingTheLastMarkLetsTheMarksLayerGo)
{
    if (!brackwen::testing::HeapMeter::counts())
        GTEST_SKIP() << "the heap is not counted in this build";
    open(squarePicture({400, 300}, Qt::white, {0, 0, 1, 1}, Qt::white), {1000, 700});
    // repaint() paints only once the window is exposed.
    ASSERT_TRUE(runUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));
    const double ratio = view->viewport()->devicePixelRatioF();
    // Four bytes per device pixel: about 2.8 million bytes for a 1000 by 700 viewport at ratio 1.
    const qint64 layer = qint64(view->viewport()->width() * ratio) * qint64(view->viewport()->height() * ratio) * 4;
    const AnnotationDocument unmarked = f->session->document();
    AnnotationDocument marked = unmarked;
    marked.add(rectangleMark({100, 100, 80, 80}, true, RGBA{0, 0, 0, 1}));
    // A screen-sized layer is mapped apart from the heap, in huge pages.
    const qint64 mappedBeforeDrawing = brackwen::testing::hugeAdvisedBytes();
    const brackwen::testing::HeapMeter drawing;
    f->session->commit(marked, QStringLiteral("Filled Rectangle"));
    view->viewport()->repaint();
    const qint64 mappedWhileMarked = brackwen::testing::hugeAdvisedBytes();
    // Heap growth and mapped memory are added together, so the layer is counted whichever way it
    // was allocated.
    ASSERT_GT(drawing.growth() + mappedWhileMarked - mappedBeforeDrawing, layer)
        << "the mark was drawn into a layer of its own";

    // A second meter starts with the layer in place, so its growth should turn negative. Asking
    // for three quarters of the layer back leaves a quarter for whatever the undo and repaint
    // allocate.
    const brackwen::testing::HeapMeter meter;
    f->session->undo();
    view->viewport()->repaint();
    EXPECT_EQ(f->session->document().annotations.size(), 0);
    EXPECT_LT(meter.growth() + brackwen::testing::hugeAdvisedBytes() - mappedWhileMarked, -layer * 3 / 4)
        << "the layer went with the last mark";
}

TEST_F(CanvasViewTest, CursorsFollowTheToolAndTheHandles)
{
    open(gradient({400, 300}), {700, 500});
    const Annotation box = rectangleMark({100, 100, 100, 60});
    AnnotationDocument document = f->session->document();
    document.add(box);
    f->session->commit(document, QStringLiteral("Rectangle"));
    f->session->setTool(EditorTool::select);
    f->session->setSelection({box.id});
    // The shape the cursor takes once the pointer is over the pixel (the move reaches the
    // canvas after the server moved the pointer).
    auto cursorAt = [&](Point pixel, Qt::CursorShape expected) {
        const QPoint at = screenAt(pixel);
        xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y())});
        // The result of the wait is ignored on purpose: on a timeout the actual shape is returned
        // and the caller's EXPECT reports it.
        runUntil([&] { return QCursor::pos() == at && view->viewport()->cursor().shape() == expected; });
        return view->viewport()->cursor().shape();
    };
    EXPECT_EQ(cursorAt({100, 100}, Qt::OpenHandCursor), Qt::OpenHandCursor);
    EXPECT_EQ(cursorAt({20, 20}, Qt::ArrowCursor), Qt::ArrowCursor);
    f->session->setTool(EditorTool::text);
    // Five pixels below the previous point, so that the pointer really moves after the change of
    // tool; the next check moves it back.
    EXPECT_EQ(cursorAt({20, 25}, Qt::IBeamCursor), Qt::IBeamCursor);
    f->session->setTool(EditorTool::ellipse);
    EXPECT_EQ(cursorAt({20, 20}, Qt::CrossCursor), Qt::CrossCursor);
}

TEST_F(CanvasViewTest, AFreehandStrokeRepaintsAroundItsNewEndAndEndsAsAFreshCanvasShowsIt)
{
    open(gradient({500, 360}), {640, 480});
    AnnotationDocument document = f->session->document();
    document.add(rectangleMark({150, 100, 120, 90}, true, RGBA{0, 0.4, 1, 1}));
    document.add(counterMark({420, 60}, 1));
    f->session->commit(document, QStringLiteral("Filled Rectangle"));
    f->session->setTool(EditorTool::pencil);
    // Lets paints still pending from the setup happen before the filter starts recording.
    QApplication::processEvents();

    PaintAreas painted;
    view->viewport()->installEventFilter(&painted);
    // A wave moving 3 pixels right per step, between y 120 and 280. The finished stroke's box is
    // about 330 by 160, or 52800 pixels, against the 16900 allowed for one repaint.
    const auto at = [](int i) { return Point{40 + 3.0 * i, 200 + 80 * std::sin(i / 12.0)}; };
    CanvasInteraction& gesture = view->interaction();
    gesture.mouseDown({at(0)});
    // Each step painted as the event loop would, before the next.
    for (int i = 1; i <= 110; ++i) {
        painted.areas.clear();
        gesture.mouseDragged({at(i)});
        ASSERT_TRUE(runUntil([&] { return !painted.areas.isEmpty(); })) << i;
        // The first 20 steps are exempt, as the stroke is still short there.
        if (i > 20) {
            // Only around the new end, a small part of the stroke's box.
            for (const QRect& area : painted.areas)
                EXPECT_LT(area.width() * area.height(), 130 * 130) << i;
        }
    }
    gesture.mouseUp({at(110)});
    ASSERT_TRUE(runUntil([&] { return f->steps() == 2; }));
    EXPECT_EQ(f->undoText(), QStringLiteral("Pencil"));
    f->session->setSelection({});
    ASSERT_TRUE(runUntil([&] { return f->session->selection().isEmpty(); }));
    QApplication::processEvents();
    view->viewport()->removeEventFilter(&painted);

    // A second view on the same session draws everything from scratch. Any trace left by the
    // partial repaints would differ from it, and with equal sizes the comparison can be exact.
    CanvasView fresh(*f->session);
    fresh.resize(view->size());
    fresh.show();
    ASSERT_TRUE(runUntil([&] { return fresh.isVisible() && fresh.viewport()->size() == view->viewport()->size(); }));
    QApplication::processEvents();
    const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = fresh.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, expected);
}

// Pixels with an even x + y are white, the others black. Averaging a 2 by 2 block gives mid grey,
// while taking every second column and row hits a single colour.
QImage checkerboard(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xff000000 : 0xffffffff);
    }
    return image;
}

// The grey levels in a part of the picture as shown.
std::pair<int, int> levelsShown(CanvasView& view, const Rect& pixels)
{
    const QImage grabbed = view.viewport()->grab().toImage();
    const QRect area(view.viewportPoint(pixels.origin()).toPoint(),
                     view.viewportPoint({pixels.maxX(), pixels.maxY()}).toPoint());
    // The extremes start reversed so that the first pixel sets both. One channel is enough,
    // because black, white and grey have equal channels.
    int darkest = 255;
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int level = grabbed.pixelColor(x, y).green();
            darkest = std::min(darkest, level);
            lightest = std::max(lightest, level);
        }
    }
    return {darkest, lightest};
}

TEST_F(CanvasViewTest, AZoomShowsTheLayersScaledUntilItRestsEvenWhenScrollBarsGo)
{
    // One-pixel squares: drawn sharp at half size they average to grey; the layer of 100 %
    // scaled keeps every other pixel, black or white.
    PaintAreas painted;
    open(checkerboard({600, 400}), {400, 300});
    view->viewport()->installEventFilter(&painted);
    // The layers to scale are made by the first paint at 100 %.
    view->viewport()->update();
    ASSERT_TRUE(runUntil([&] { return !painted.areas.isEmpty(); }));
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
    const Rect inside{40, 40, 60, 40};
    view->setMagnification(0.5);
    // Delivers posted events without running the event loop, so no timer can end the zoom before
    // the preview is measured.
    QCoreApplication::sendPostedEvents();
    // At half size the picture is 300 by 200 in a 400 by 300 window, so the scroll bars go and the
    // viewport changes size in the middle of the zoom.
    ASSERT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the whole picture fits";
    const auto [previewDark, previewLight] = levelsShown(*view, inside);
    EXPECT_TRUE(previewLight < 16 || previewDark > 240) << previewDark << " to " << previewLight;

    view->settleZoom();
    const auto [dark, light] = levelsShown(*view, inside);
    // The sharp drawing averages black and white to about 127, well inside these limits.
    EXPECT_GT(dark, 90);
    EXPECT_LT(light, 165);
}

TEST_F(CanvasViewTest, APictureFittedBeforeItShowsIsDrawnSharpOnceAndNotAgainWhenTheZoomRests)
{
    f = std::make_unique<SessionFixture>(checkerboard({600, 400}));
    view = std::make_unique<CanvasView>(*f->session);
    view->resize(400, 300);
    // As the editor fits the picture before its window first shows.
    view->setMagnification(0.5);
    PaintAreas painted;
    view->viewport()->installEventFilter(&painted);
    view->show();
    ASSERT_TRUE(runUntil([&] { return !painted.areas.isEmpty(); }));
    const auto [dark, light] = levelsShown(*view, Rect{40, 40, 60, 40});
    EXPECT_GT(dark, 90) << "drawn sharp at once";
    EXPECT_LT(light, 165);
    // Cleared only after levelsShown, whose grab paints the viewport too and is recorded by the
    // filter.
    painted.areas.clear();

    view->settleZoom();
    // A later redraw of our own ends what the rest may have asked for.
    const QRect mark(3, 3, 1, 1);
    // Qt merges pending updates into one paint. Had settling the zoom asked for a full redraw, the
    // recorded area would be larger than this single pixel.
    view->viewport()->update(mark);
    ASSERT_TRUE(runUntil([&] { return !painted.areas.isEmpty(); }));

    EXPECT_EQ(painted.areas.front(), mark);
}

} // namespace
} // namespace tarnwick
