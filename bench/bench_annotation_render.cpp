// The annotation renderer at 3840 x 2160: the export of a picture with 500 marks of every kind
// (a third hand-drawn, some dashed, with redactions, spotlights and magnifiers); full-frame
// blur and pixelate redactions; and the editor overlay redrawn while one mark among 500 is
// dragged. Goals: export under 150 ms on 8 cores, a dragging redraw under 8 ms (120 Hz).
// Baselines in the same run: Qt's QGraphicsBlurEffect, a pixelation by QImage scaling down and
// up, and the same 500 marks stroked by plain QPainter with no shadows, ink or labels.
// Run it as is for all cores, and under `taskset -c 0,1` for two.

#include "SyntheticMarks.h"
#include "SyntheticScreenshot.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/EditorModel/Rendering/ParallelRows.h"
#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"

#include <QApplication>
#include <QColorSpace>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tarnwick;

namespace {

constexpr int width = 3840;
constexpr int height = 2160;

const QImage& picture()
{
    static const QImage image = [] {
        QImage made = brackwen::bench::SyntheticScreenshot::make(width, height, 7);
        made.setColorSpace(QColorSpace::SRgb);
        return made;
    }();
    return image;
}

AnnotationDocument document(int count)
{
    AnnotationDocument doc(Size{width, height}, std::nullopt, brackwen::bench::SyntheticMarks(20261212, width, height).make(count));
    doc.pointScale = 2;
    return doc;
}

// CPU time of every thread of the process, in milliseconds.
double processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Threads taking part, and the CPU time all of them spent per iteration: on a busy machine
// that figure holds steadier than the time on the clock.
class Work {
public:
    explicit Work(benchmark::State& state) : m_state(state), m_start(processCpu()) { }
    ~Work()
    {
        m_state.counters["threads"] = ParallelRows::threads();
        m_state.counters["cpu_ms_all"] =
            benchmark::Counter((processCpu() - m_start) / double(std::max<benchmark::IterationCount>(1, m_state.iterations())));
    }

private:
    benchmark::State& m_state;
    double m_start;
};

// A fresh renderer per export, as an autosave or a pin has; ink comes from the warm path cache.
void exportWithMarks(benchmark::State& state)
{
    const AnnotationDocument doc = document(int(state.range(0)));
    const Work work(state);
    for (auto _ : state) {
        AnnotationRenderer renderer;
        auto image = renderer.exportImage(doc, picture());
        benchmark::DoNotOptimize(image);
    }
}

// The same export with every hand-drawn mark inked afresh (new ids each time).
void exportColdInk(benchmark::State& state)
{
    AnnotationDocument doc = document(int(state.range(0)));
    const Work work(state);
    for (auto _ : state) {
        state.PauseTiming();
        for (Annotation& mark : doc.annotations)
            mark.id = QUuid::createUuid();
        state.ResumeTiming();
        AnnotationRenderer renderer;
        auto image = renderer.exportImage(doc, picture());
        benchmark::DoNotOptimize(image);
    }
}

// Baseline: the same marks' outlines stroked by plain QPainter, one thread, no shadow, ink,
// labels or effects.
void plainQPainterStrokes(benchmark::State& state)
{
    const AnnotationDocument doc = document(int(state.range(0)));
    QList<QPainterPath> paths;
    for (const Annotation& mark : doc.annotations) {
        QPainterPath path;
        path.addRect(rects::toQt(AnnotationGeometry::labelBounds(mark)));
        paths.append(path);
    }
    const Work work(state);
    for (auto _ : state) {
        QImage canvas = picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < paths.size(); ++i)
            painter.strokePath(paths[i], QPen(doc.annotations[i].color.color(), doc.annotations[i].lineWidth));
        painter.end();
        benchmark::DoNotOptimize(canvas);
    }
}

void fullFrameBlur(benchmark::State& state)
{
    const QImage noise = *RedactionEffects({1, {}}).makeNoise(QUuid());
    const Work work(state);
    for (auto _ : state) {
        auto patch = RedactionEffects::filter(picture(), QRect(0, 0, width, height), RedactMode::blur, &noise);
        benchmark::DoNotOptimize(patch);
    }
    state.counters["radius"] = RedactionEffects::blurRadius({width, height});
}

void fullFramePixelate(benchmark::State& state)
{
    const QImage noise = *RedactionEffects({1, {}}).makeNoise(QUuid());
    const Work work(state);
    for (auto _ : state) {
        auto patch = RedactionEffects::filter(picture(), QRect(0, 0, width, height), RedactMode::pixelate, &noise);
        benchmark::DoNotOptimize(patch);
    }
    state.counters["cell"] = RedactionEffects::cellSize({width, height});
}

// Baseline: Qt's blur effect (radius 432, as ours) rendered through a graphics scene.
void qtBlurEffect(benchmark::State& state)
{
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(picture()));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(RedactionEffects::blurRadius({width, height}));
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    const Work work(state);
    for (auto _ : state) {
        // A changed radius keeps the effect from reusing its last result.
        blur->setBlurRadius(blur->blurRadius() == 432 ? 431.9 : 432);
        QPainter painter(&out);
        scene.render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
        painter.end();
        benchmark::DoNotOptimize(out);
    }
}

// Baseline: pixelation as Qt code usually does it, scaled down smoothly and up again.
void qtScaledPixelate(benchmark::State& state)
{
    const int cell = int(RedactionEffects::cellSize({width, height}));
    const Work work(state);
    for (auto _ : state) {
        const QImage small = picture().scaled(width / cell + 1, height / cell + 1, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
        QImage big = small.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(big);
    }
}

// The editor overlay (picture beneath, not drawn) while mark `dragged` follows the pointer:
// each frame moves it by a few pixels and redraws the overlay image.
void dragRedraw(benchmark::State& state)
{
    AnnotationDocument doc = document(int(state.range(0)));
    // An arrow near the middle of the list.
    const qsizetype dragged = 252;
    AnnotationRenderer renderer;
    QImage overlay(width, height, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    const Work work(state);
    for (auto _ : state) {
        doc.annotations[dragged] = AnnotationGeometry::translated(doc.annotations[dragged], frame % 2 ? 3 : -3, 2);
        ++frame;
        // Cleared in bands, as the renderer draws.
        uchar* bits = overlay.bits();
        ParallelRows::run(height, 64, [&](int begin, int end) {
            std::memset(bits + begin * overlay.bytesPerLine(), 0, std::size_t(end - begin) * overlay.bytesPerLine());
        });
        renderer.draw(doc, picture(), overlay, QTransform(), false);
        benchmark::DoNotOptimize(overlay);
    }
}

} // namespace

BENCHMARK(exportWithMarks)->ArgName("marks")->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(exportColdInk)->ArgName("marks")->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(plainQPainterStrokes)->ArgName("marks")->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(fullFrameBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(qtBlurEffect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fullFramePixelate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(qtScaledPixelate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dragRedraw)->ArgName("marks")->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv)
{
    // Fonts and the graphics scene need an application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The picture is made before anything is timed.
    picture();
    std::printf("annotation render: %d x %d picture, %d threads\n", width, height, ParallelRows::threads());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
