// The selection overlay's loupe and read-out following the pointer over a 3840 x 2160
// snapshot: the work of one pointer move, from the layer update to the repainted pixels of
// the overlay's backing store. Goal: under 2 ms, so that the overlay keeps up with a 240 Hz
// mouse. Beside it, in the same run, two naive ways: enlarging the snapshot region with
// QPainter's smooth scaling instead of cutting a patch, and redrawing the whole snapshot on
// every move. "p99_ms" is the move that 99 % of the moves beat; "worst_ms" the slowest one.
//
// Run it also on two cores:  taskset -c 0,1 build/bench/bench_overlay_layers

#include "Tarnwick/SharedUI/LabelLayer.h"
#include "Tarnwick/SharedUI/MagnifierLayer.h"
#include "bench/SyntheticScreenshot.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace {

// The snapshot as the overlay keeps it: converted once to the backing store's format.
const QImage& snapshot()
{
    static const QImage image = brackwen::bench::SyntheticScreenshot::make(3840, 2160)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The overlay's backing store: the snapshot in pixels, the overlay in points.
struct Overlay {
    QImage store;
    qreal ratio;
    QRectF bounds;

    explicit Overlay(qreal scale)
        : store(snapshot().copy()), ratio(scale), bounds(0, 0, snapshot().width() / scale, snapshot().height() / scale)
    {
        store.setDevicePixelRatio(scale);
    }

    // The pointer in points after `move` moves of a 240 Hz mouse sweeping the screen
    // (about 1,000 points a second), and the snapshot pixel under it.
    QPointF pointer(int move) const
    {
        const double t = move / 240.0;
        return {bounds.width() * (0.5 + 0.45 * std::sin(t * 0.9)), bounds.height() * (0.5 + 0.45 * std::sin(t * 1.3))};
    }
    QPoint pixel(QPointF point) const { return (point * ratio).toPoint(); }

    // What the overlay's paint event does for a dirty area: the snapshot under it, then layers.
    template <typename Layers>
    void repaint(const QRect& dirty, Layers&& layers)
    {
        QPainter painter(&store);
        painter.setClipRect(dirty);
        painter.drawImage(QRectF(dirty), snapshot(), QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
        layers(painter);
    }
};

template <typename Move>
void timedMoves(benchmark::State& state, Move&& move)
{
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        move(n++);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["worst_ms"] = times.back();
}

// Ours: cut a 15 x 15 patch, enlarge it without smoothing, repaint the areas the loupe and
// its read-out leave and take.
void layers(benchmark::State& state)
{
    Overlay overlay(double(state.range(0)));
    MagnifierLayer magnifier;
    timedMoves(state, [&](int move) {
        const QRect before = magnifier.area();
        const QPointF point = overlay.pointer(move);
        magnifier.show(point, overlay.pixel(point), snapshot(), overlay.bounds, true);
        overlay.repaint(before.united(magnifier.area()), [&](QPainter& painter) { magnifier.paint(painter); });
    });
}

// Naive: the loupe enlarges the snapshot region itself with smooth scaling (which also
// blurs the pixels it should show sharp); same read-out, same dirty areas.
void smoothScaling(benchmark::State& state)
{
    Overlay overlay(double(state.range(0)));
    LabelLayer label;
    QRectF loupe;
    timedMoves(state, [&](int move) {
        const QRect before = loupe.toAlignedRect().adjusted(-1, -1, 1, 1).united(label.area());
        const QPointF point = overlay.pointer(move);
        const QPoint pixel = overlay.pixel(point);
        loupe = QRectF(point + QPointF(20, 20), QSizeF(135, 135));
        const QColor colour = snapshot().pixelColor(pixel);
        label.show(QStringLiteral("%1, %2  %3").arg(int(point.x())).arg(int(point.y())).arg(colour.name().toUpper()),
                   std::nullopt, loupe, overlay.bounds);
        const QRect after = loupe.toAlignedRect().adjusted(-1, -1, 1, 1).united(label.area());
        overlay.repaint(before.united(after), [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.addRoundedRect(loupe, 10, 10);
            painter.setClipPath(clip, Qt::IntersectClip);
            painter.drawImage(loupe, snapshot(), QRectF(pixel - QPoint(7, 7), QSizeF(15, 15)));
            painter.setClipping(false);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawRoundedRect(loupe.adjusted(1, 1, -1, -1), 9, 9);
            label.paint(painter);
        });
    });
}

// Naive: the whole snapshot is drawn again on every move, then the same loupe.
void fullRedraw(benchmark::State& state)
{
    Overlay overlay(double(state.range(0)));
    MagnifierLayer magnifier;
    const QRect everything = overlay.bounds.toAlignedRect();
    timedMoves(state, [&](int move) {
        const QPointF point = overlay.pointer(move);
        magnifier.show(point, overlay.pixel(point), snapshot(), overlay.bounds, true);
        overlay.repaint(everything, [&](QPainter& painter) { magnifier.paint(painter); });
    });
}

// The layer update alone (patch, colour, text measure, frames), without painting.
void updateOnly(benchmark::State& state)
{
    Overlay overlay(double(state.range(0)));
    MagnifierLayer magnifier;
    timedMoves(state, [&](int move) {
        const QPointF point = overlay.pointer(move);
        magnifier.show(point, overlay.pixel(point), snapshot(), overlay.bounds, true);
    });
}

void configure(benchmark::internal::Benchmark* b)
{
    b->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

} // namespace

BENCHMARK(layers)->Apply(configure);
BENCHMARK(smoothScaling)->Apply(configure);
BENCHMARK(fullRedraw)->Apply(configure);
BENCHMARK(updateOnly)->Apply(configure);

int main(int argc, char** argv)
{
    // Fonts need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("overlay layers: 3840 x 2160 snapshot; scale 2 is the same pixels as 1920 x 1080 points\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
