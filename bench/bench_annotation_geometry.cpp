// The annotation geometry on the editor's hot paths: picking the mark under the pointer among
// 500 marks (the goal is under 0.5 ms, so that dragging keeps up at 120 Hz), the bounds of 500
// hand-drawn marks with a cold and a warm path cache, and the ink of a long freehand stroke.

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"
#include "Tarnwick/EditorModel/Geometry/PathCache.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tarnwick;

namespace {

// Marks of every kind spread over a 4K picture, as a busy editor document has them.
class Document {
public:
    explicit Document(quint32 seed) : m_random(seed) { }

    QList<Annotation> marks(int count, bool handDrawn)
    {
        QList<Annotation> list;
        for (int i = 0; i < count; ++i)
            list.append(mark(i, handDrawn));
        return list;
    }

    Annotation stroke(int points)
    {
        QList<Point> path;
        Point at{200, 1000};
        for (int i = 0; i < points; ++i) {
            at = {at.x + 1.7, 1000 + 300 * std::sin(i / 90.0) + number(-1.5, 1.5)};
            path.append(at);
        }
        return {QUuid::createUuid(), Shape::Pencil{path}, rgba::red, 4, LineStyle::pencil};
    }

private:
    Annotation mark(int index, bool handDrawn)
    {
        const Point a = point();
        const Point b{a.x + number(-400, 400), a.y + number(-300, 300)};
        const Rect box(a.x, a.y, number(40, 500), number(30, 300));
        Shape shape;
        switch (handDrawn ? index % 5 : index % 9) {
        case 0: shape = Shape::Arrow{a, b, index % 3 == 0 ? std::optional(point()) : std::nullopt}; break;
        case 1: shape = Shape::Line{a, b}; break;
        case 2: shape = Shape::Rectangle{box, false}; break;
        case 3: shape = Shape::Ellipse{box}; break;
        case 4: shape = Shape::Pencil{scribble(a, 120)}; break;
        case 5: shape = Shape::Highlighter{scribble(a, 80)}; break;
        case 6: shape = Shape::Text{a, QStringLiteral("Label %1").arg(index % 40), 28, TextStyle::background}; break;
        case 7: shape = Shape::Counter{a, index}; break;
        default: shape = Shape::Rectangle{box, true}; break;
        }
        Annotation m{QUuid::createUuid(), shape, rgba::red, 4};
        if (handDrawn || index % 4 == 0)
            m.lineStyle = LineStyle::pencil;
        return m;
    }

    QList<Point> scribble(Point from, int count)
    {
        QList<Point> points;
        for (int i = 0; i < count; ++i) {
            from = {from.x + number(-2, 6), from.y + number(-5, 5)};
            points.append(from);
        }
        return points;
    }

    double number(double low, double high) { return low + (high - low) * m_random.generateDouble(); }
    Point point() { return {number(0, 3840), number(0, 2160)}; }

    QRandomGenerator m_random;
};

void topmost(benchmark::State& state)
{
    Document document(7);
    const QList<Annotation> marks = document.marks(int(state.range(0)), false);
    // Warm the path cache and the label sizes, as the canvas has them after its first redraw.
    for (const Annotation& m : marks)
        AnnotationGeometry::bounds(m);
    // Points spread over the picture: most hit nothing and test every mark.
    QList<Point> pointer;
    for (int i = 0; i < 64; ++i)
        pointer.append({(i * 997) % 3840 + 0.5, (i * 613) % 2160 + 0.5});
    qsizetype i = 0;
    int hits = 0;
    for (auto _ : state) {
        const auto hit = AnnotationGeometry::topmost(marks, pointer[i++ % pointer.size()], 6);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(topmost)->Arg(500)->Unit(benchmark::kMicrosecond);

void boundsOfHandDrawnMarks(benchmark::State& state, bool warm)
{
    Document document(11);
    QList<Annotation> marks = document.marks(int(state.range(0)), true);
    for (const Annotation& m : marks)
        AnnotationGeometry::bounds(m);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            for (Annotation& m : marks)
                m.id = QUuid::createUuid();
            state.ResumeTiming();
        }
        for (const Annotation& m : marks)
            benchmark::DoNotOptimize(AnnotationGeometry::bounds(m));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(boundsOfHandDrawnMarks, cold, false)->Arg(500)->Unit(benchmark::kMillisecond);
// The cache keeps 256 paths: 250 marks stay warm, 500 empty it on every pass.
BENCHMARK_CAPTURE(boundsOfHandDrawnMarks, warm, true)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

void inkOfFreehandStroke(benchmark::State& state)
{
    Document document(3);
    const Annotation stroke = document.stroke(int(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        const auto ink = InkStrokes::make(stroke);
        points = ink ? ink->points().size() : 0;
        benchmark::DoNotOptimize(ink);
    }
    state.counters["ink points"] = double(points);
}
BENCHMARK(inkOfFreehandStroke)->Arg(2000)->Unit(benchmark::kMillisecond);

void hitTestFreehandStroke(benchmark::State& state)
{
    Document document(3);
    const Annotation stroke = document.stroke(int(state.range(0)));
    const Rect box = AnnotationGeometry::boundingBox(stroke.shape.as<Shape::Pencil>()->points);
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationGeometry::hitTest(stroke, box.center(), 6));
}
BENCHMARK(hitTestFreehandStroke)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Label sizes need the font database; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
