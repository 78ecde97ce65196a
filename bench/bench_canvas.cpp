// The editor's canvas at 3840 x 2160 with 500 marks, zoomed to fit a 1600 x 900 window: one
// step of dragging a mark, one step of a freehand stroke of 5,000 points, and one zoom step,
// each timed from the change of the session to the painted viewport. Goals: a drag step under
// 8 ms, a stroke step and a zoom step under 16 ms. Beside each, the naive way in the same
// run: the picture scaled and every mark drawn by a fresh renderer on every paint.
// Run it on a display (scripts/test-desktop), as is for all cores and under `taskset -c 0,1`
// for two.

#include "SyntheticMarks.h"
#include "SyntheticScreenshot.h"

#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/MarkTextEditor.h"
#include "Tarnwick/Editor/Canvas/SessionTextEditing.h"
#include "Tarnwick/Editor/Canvas/TypingField.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/EditorModel/Rendering/ParallelRows.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QPainter>
#include <QWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace tarnwick;

namespace {

constexpr int width = 3840;
constexpr int height = 2160;
const QSize window(1600, 900);

const QImage& picture()
{
    static const QImage image = brackwen::bench::SyntheticScreenshot::make(width, height, 11);
    return image;
}

AnnotationDocument document()
{
    return AnnotationDocument(Size{width, height}, std::nullopt,
                              brackwen::bench::SyntheticMarks(20261213, width, height).make(500));
}

// A canvas in a window, as the editor shows it.
struct Canvas {
    Canvas()
        : defaults(folder.filePath(QStringLiteral("defaults.json")))
        , store(defaults)
        , session(picture(), 1, document(), std::nullopt, store, clipboard, nullptr, kestrin::Sleeper::monotonic())
        , view(session)
    {
        view.resize(window);
        view.show();
        // Nothing is painted before the window is on the screen.
        while (!view.windowHandle() || !view.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view.zoomToFit();
        // The zoom rests before anything is timed (the event loop is not run here, so its
        // settle timer would never fire and every paint would show the scaled preview).
        view.settleZoom();
        paint();
        if (qEnvironmentVariableIsSet("BENCH_CANVAS_SNAPSHOT"))
            view.viewport()->grab().save(qEnvironmentVariable("BENCH_CANVAS_SNAPSHOT"));
    }

    // What the event loop does after a change: the canvas's queued layout, which asks for a
    // repaint of what changed, then that repaint and its flush to the screen.
    void paint()
    {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir folder;
    kestrin::UserDefaults defaults;
    ToolStyleStore store;
    AnnotationClipboard clipboard;
    EditorSession session;
    CanvasView view;
};

// The naive paint: the picture scaled into the window and every mark drawn afresh.
void naivePaint(const AnnotationDocument& doc, double zoom)
{
    QImage target(window, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width * zoom, height * zoom), picture());
    painter.scale(zoom, zoom);
    AnnotationRenderer renderer;
    renderer.draw(doc, picture(), painter, false);
}

Annotation moved(const Annotation& mark, int step)
{
    return AnnotationGeometry::translated(mark, step % 2 ? 2 : -2, 1);
}

void dragStep(benchmark::State& state)
{
    Canvas canvas;
    AnnotationDocument doc = canvas.session.document();
    // An arrow, the commonest mark.
    const qsizetype index = 249;
    int step = 0;
    for (auto _ : state) {
        doc.annotations[index] = moved(doc.annotations[index], ++step);
        canvas.session.setDocument(doc);
        canvas.paint();
    }
}

void naiveDragStep(benchmark::State& state)
{
    AnnotationDocument doc = document();
    const double zoom = double(window.width()) / width;
    int step = 0;
    for (auto _ : state) {
        doc.annotations[249] = moved(doc.annotations[249], ++step);
        naivePaint(doc, zoom);
    }
}

// A stroke already 4,900 points long, growing by one point a step.
QList<Point> strokeOf(int points)
{
    QList<Point> path;
    for (int i = 0; i < points; ++i)
        path.append({200.0 + (i * 7) % 3400, 300.0 + 1500 * std::abs(std::sin(i / 300.0))});
    return path;
}

void freehandStep(benchmark::State& state)
{
    Canvas canvas;
    AnnotationDocument doc = canvas.session.document();
    Annotation stroke{QUuid::createUuid(), Shape::Pencil{strokeOf(4900)}, rgba::red, 8};
    doc.add(stroke);
    for (auto _ : state) {
        auto& points = doc.annotations.last().shape.as<Shape::Pencil>()->points;
        if (points.size() >= 5000)
            points = strokeOf(4900);
        points.append({points.last().x + 3, points.last().y + 2});
        canvas.session.setDocument(doc);
        canvas.paint();
    }
}

void naiveFreehandStep(benchmark::State& state)
{
    AnnotationDocument doc = document();
    doc.add(Annotation{QUuid::createUuid(), Shape::Pencil{strokeOf(4900)}, rgba::red, 8});
    const double zoom = double(window.width()) / width;
    for (auto _ : state) {
        auto& points = doc.annotations.last().shape.as<Shape::Pencil>()->points;
        if (points.size() >= 5000)
            points = strokeOf(4900);
        points.append({points.last().x + 3, points.last().y + 2});
        naivePaint(doc, zoom);
    }
}

void zoomStep(benchmark::State& state)
{
    Canvas canvas;
    const double fit = canvas.session.magnification();
    int step = 0;
    for (auto _ : state) {
        canvas.view.setMagnification(++step % 2 ? fit * 1.25 : fit, QPointF(800, 450));
        canvas.paint();
    }
}

// The same step drawn sharp at once, as it is once the zoom rests.
void zoomSettled(benchmark::State& state)
{
    Canvas canvas;
    const double fit = canvas.session.magnification();
    int step = 0;
    for (auto _ : state) {
        canvas.view.setMagnification(++step % 2 ? fit * 1.25 : fit, QPointF(800, 450));
        canvas.view.settleZoom();
        canvas.paint();
    }
}

void naiveZoomStep(benchmark::State& state)
{
    const AnnotationDocument doc = document();
    const double fit = double(window.width()) / width;
    int step = 0;
    for (auto _ : state)
        naivePaint(doc, ++step % 2 ? fit * 1.25 : fit);
}

// An arrow key on a selected mark: the key handler's "Move" step, then the repaint it asks for.
void keyPressToRepaint(benchmark::State& state)
{
    Canvas canvas;
    canvas.session.setSelection({canvas.session.document().annotations.at(249).id});
    canvas.view.setFocus();
    canvas.paint();
    int step = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, ++step % 2 ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(&canvas.view, &press);
        canvas.paint();
    }
}

// One character typed into a text mark among 200 marks: the box, the live document, the repaint.
void typedCharacter(benchmark::State& state)
{
    Canvas canvas;
    AnnotationDocument doc = canvas.session.document();
    doc.annotations.resize(199);
    const Annotation label{QUuid::createUuid(), Shape::Text{{1200, 800}, QStringLiteral("Typed here"), 48,
                                                            TextStyle::background},
                           rgba::red, 4};
    doc.annotations.append(label);
    canvas.session.commit(doc, QStringLiteral("Text"));
    canvas.view.markText().begin(label.id, canvas.session.document());
    canvas.paint();
    TypingField& field = canvas.view.markTextEditor().field();
    int step = 0;
    for (auto _ : state) {
        const bool add = ++step % 2;
        QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        add ? QStringLiteral("x") : QString());
        QApplication::sendEvent(&field, &press);
        canvas.paint();
    }
}

} // namespace

BENCHMARK(dragStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(naiveDragStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(freehandStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(naiveFreehandStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(zoomStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(zoomSettled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(naiveZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(keyPressToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(typedCharacter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::printf("canvas: %d x %d picture, 500 marks, %d x %d window at fit zoom, %d threads\n"
                "goals: drag step < 8 ms, freehand step (5,000 points) < 16 ms, zoom step < 16 ms (shown scaled;\n"
                "drawn sharp 150 ms after the zoom rests: zoomSettled)\n",
                width, height, window.width(), window.height(), ParallelRows::threads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
