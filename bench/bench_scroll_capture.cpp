// The scrolling capture with the live services, on an Xvfb of its own (1920 x 1080,
// openbox, no compositor):
//   areaFrame/<w>x<h>: frame() of the live area stream after something in the area was
//     drawn: the damage report read, the area read through MIT-SHM and converted.
//   autoScroll: a 1280 x 700 view of a 9,000-row page scrolled by the session's own
//     auto-scroll (XTest wheel, the 0.12 s pause after each scroll) until it finishes by
//     itself; "rows_per_s" is the stitched image's height over the time, "frames_per_s"
//     the frames handed to the stitcher, "stitch_ms" the mean time of one stitch.
//   finishAfterLastScroll: a 1280-wide page of 20,000 rows scrolled by hand (frames of
//     800 rows, 400 apart); the time from the last frame's arrival with finish() called
//     to the finished image in the caller's hands. Goal: under 0.5 s.
// Run it also on two cores:  taskset -c 0,1 build/bench/bench_scroll_capture
//
// Options are handed to Google Benchmark.

#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/LiveScrollPosting.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/Scrolling/ScrollingSession.h"
#include "Tarnwick/Scrolling/tests/FakePage.h"
#include "bench/ChildOnDesktop.h"
#include "tests/support/PrivateDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tarnwick;
using tarnwick::testing::awaitTask;
using tarnwick::testing::ScrollPage;

namespace {

struct Live {
    XcbConnection x;
    LiveScreenCapturer capturer{x};
    DisplayInfo display;

    Live() : display(LiveDisplayProvider(x).displays().value(0)) { }
};

Live* live = nullptr;

void areaFrame(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    XcbConnection& x = live->x;
    // A plain window of another client, repainted from its background each time.
    XcbConnection painter;
    const xcb_window_t window = xcb_generate_id(painter.get());
    const uint32_t values[] = {0x336699, 1};
    xcb_create_window(painter.get(), XCB_COPY_FROM_PARENT, window, painter.root(), 0, 0, uint16_t(size.width()),
                      uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(painter.get(), window);
    painter.flush();
    auto opened = live->capturer.areaCapture(GlobalRect(0, 0, size.width(), size.height()), live->display);
    if (!opened) {
        state.SkipWithError("no area stream");
        return;
    }
    AreaCapturing& area = *opened.value();
    (void)awaitTask(area.frame());
    quint32 colour = 0;
    for (auto _ : state) {
        colour = (colour + 0x010203) & 0xffffff;
        xcb_change_window_attributes(painter.get(), window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(painter.get(), 0, window, 0, 0, 0, 0);
        free(xcb_get_input_focus_reply(painter.get(), xcb_get_input_focus(painter.get()), nullptr));
        QElapsedTimer clock;
        clock.start();
        auto frame = awaitTask(area.frame());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!frame || frame.value().pixel(10, 10) != (0xff000000 | colour)) {
            state.SkipWithError("the frame does not show the change");
            break;
        }
    }
    area.stop();
    xcb_destroy_window(painter.get(), window);
    painter.flush();
    (void)x;
}

void autoScroll(benchmark::State& state)
{
    auto* content = new QLabel;
    content->setPixmap(QPixmap::fromImage(ScrollPage::page(1280, 9000, 3)));
    QScrollArea view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setWidget(content);
    view.setGeometry(100, 100, 1280, 700);
    view.show();
    LiveScrollPosting scroller(live->x);
    for (auto _ : state) {
        view.verticalScrollBar()->setValue(0);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        const GlobalRect rect(100, 100, 1280, 700);
        auto opened = live->capturer.areaCapture(rect, live->display);
        if (!opened) {
            state.SkipWithError("no area stream");
            return;
        }
        ScrollingSession session(std::move(opened).value(), rect, scroller);
        session.toggleAutoScroll();
        QElapsedTimer clock;
        clock.start();
        const auto image = awaitTask(session.run());
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!image) {
            state.SkipWithError("nothing stitched");
            return;
        }
        state.counters["rows"] = image->height();
        state.counters["rows_per_s"] = image->height() / seconds;
        state.counters["bottom_reached"] = view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();
    }
}

void finishAfterLastScroll(benchmark::State& state)
{
    const QImage page = tarnwick::testing::pageImage(1280, 20000 / 24 + 1).copy(0, 0, 1280, 20000);
    for (auto _ : state) {
        tarnwick::testing::FakePage area(page, 800);
        ScrollingSession session(std::make_unique<tarnwick::testing::AreaOf>(area), GlobalRect(0, 0, 1280, 800), area);
        QElapsedTimer clock;
        area.onFrame = [&](int request) {
            area.offset = std::min(area.maxOffset(), (request - 1) * 400);
            if (area.offset == area.maxOffset() && !clock.isValid()) {
                clock.start();
                session.finish();
            }
        };
        const auto image = awaitTask(session.run());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!image || image->height() != 20000) {
            state.SkipWithError("the page was not stitched whole");
            return;
        }
    }
}

// The part of the above that draws the tall image from the stitched strips.
void drawTallImage(benchmark::State& state)
{
    const QImage page = tarnwick::testing::pageImage(1280, 20000 / 24 + 1).copy(0, 0, 1280, 20000);
    TwoWayStitcher stitcher(ScrollingSession::maxHeight);
    for (int offset = 0;; offset = std::min(offset + 400, 20000 - 800)) {
        stitcher.add(page.copy(0, offset, 1280, 800));
        if (offset == 20000 - 800)
            break;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto image = stitcher.image();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!image || image->height() != 20000) {
            state.SkipWithError("the page was not stitched whole");
            return;
        }
    }
}

int child(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Live resident;
    live = &resident;
    benchmark::RegisterBenchmark("areaFrame", areaFrame)
        ->Args({1280, 800})
        ->Args({1920, 1080})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(100);
    benchmark::RegisterBenchmark("autoScroll", autoScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("finishAfterLastScroll", finishAfterLastScroll)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("drawTallImage", drawTallImage)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    live = nullptr;
    return 0;
}

int parent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    brackwen::testing::PrivateDesktop desktop({.size = QSize(1920, 1080)});
    if (!brackwen::bench::cameUp(desktop))
        return 1;
    std::printf("\nscrolling capture on 1920x1080, openbox, no compositor\n");
    std::fflush(stdout);
    brackwen::bench::runChild(desktop, QStringLiteral("--child"), argc, argv);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (brackwen::bench::takeChildMode(argc, argv, "--child"))
        return child(argc, argv);
    return parent(argc, argv);
}
