// Still capture on X11: the root window at 1920x1080 and 3840x2160 against a bare memcpy of
// a frame of the same size (the goal is within twice the copy), and one 1280x800 window
// through Composite. Needs an X display at least 3840x2160 for the large root capture:
//     Xvfb :99 -screen 0 3840x2160x24 &  DISPLAY=:99 bench_screen_capture

#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tarnwick;
using tarnwick::testing::awaitTask;

namespace {

// Times captures through one X connection and one capturer, which main creates once and lends by
// reference to the benchmarks that need them. Each timed iteration waits for a capture task to
// finish and touches the resulting pixels. The root capture and the plain copy take the same width
// and height arguments and both report bytes processed, so their throughput can be compared
// directly. A capture that fails ends its benchmark with an error instead of a figure.
struct Fixture {
    // Must stay declared before the capturer, which is initialised from it; members are built in
    // this order and destroyed in reverse.
    XcbConnection x;
    LiveScreenCapturer capturer{x};
};

void rootCapture(benchmark::State& state, Fixture& fixture)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const xcb_screen_t* screen = fixture.x.screen();
    if (!screen || screen->width_in_pixels < width || screen->height_in_pixels < height) {
        state.SkipWithError("the display is smaller than the frame: start Xvfb with -screen 0 3840x2160x24");
        return;
    }
    // The rectangle starts at the origin and takes its size from the arguments, so one large
    // screen serves both frame sizes.
    const DisplayInfo display{1, GlobalRect(0, 0, width, height), 1, 0};
    for (auto _ : state) {
        auto result = awaitTask(fixture.capturer.captureDisplays({display}, false));
        if (!result) {
            // SkipWithError only marks the run as failed and does not leave the function, so the
            // return is needed to keep the failed result from being read below.
            state.SkipWithError(logDescription(result.error()).toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(result.value()[0].image.constBits());
    }
    // Four bytes per pixel: 1920 x 1080 gives 8,294,400 bytes per iteration. The qint64 keeps the
    // product in 64 bits.
    state.SetBytesProcessed(state.iterations() * qint64(width) * height * 4);
}

void frameCopy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    // Filling both buffers here touches their memory before timing starts, so first-use page
    // faults stay out of the loop.
    std::vector<unsigned char> source(bytes, 0x5a);
    std::vector<unsigned char> target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy
        // whose target is never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
}

class GradientWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(rect(), gradient);
    }
};

void windowCapture(benchmark::State& state, Fixture& fixture)
{
    GradientWindow window;
    window.setGeometry(40, 40, 1280, 800);
    window.show();
    // The native handle may not exist yet, so it is tested before isExposed. The wait is bounded
    // at 200 rounds of about 10 ms at most, some 2 s, and the check below catches a window that
    // still has not appeared.
    for (int i = 0; i < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window.windowHandle() || !window.windowHandle()->isExposed()) {
        state.SkipWithError("the window was never shown");
        return;
    }
    const auto id = quint32(window.winId());
    for (auto _ : state) {
        auto result = awaitTask(fixture.capturer.captureWindow(id));
        if (!result) {
            state.SkipWithError(logDescription(result.error()).toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(result->image.constBits());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before QApplication is constructed, since Qt aborts the process when it cannot start
    // its platform plugin, and this message would never be printed.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_screen_capture needs an X display and DISPLAY is not set.\n"
                             "Run it under Xvfb:  Xvfb :99 -screen 0 3840x2160x24 &  DISPLAY=:99 %s\n",
                     argv[0]);
        return 1;
    }
    QApplication application(argc, argv);
    // The registered lambdas hold a reference to this object, so it must live until
    // RunSpecifiedBenchmarks has returned.
    Fixture fixture;
    if (const auto error = fixture.x.connectionError()) {
        std::fprintf(stderr, "bench_screen_capture cannot connect to the X display %s\n", qgetenv("DISPLAY").constData());
        return 1;
    }
    // The server does the copying: wall time is what counts. Medians of several runs.
    const auto repeated = [](benchmark::internal::Benchmark* b) {
        b->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
    };
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        // Registering the capture and the copy in the same round puts the two results for one size
        // next to each other in the output.
        repeated(benchmark::RegisterBenchmark("root capture", [&fixture](benchmark::State& s) { rootCapture(s, fixture); })
                     ->Args({width, height}));
        repeated(benchmark::RegisterBenchmark("memcpy of the frame", frameCopy)->Args({width, height}));
    }
    repeated(benchmark::RegisterBenchmark("window capture 1280x800",
                                          [&fixture](benchmark::State& s) { windowCapture(s, fixture); }));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
