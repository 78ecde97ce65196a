// The style popover: from the style button's click to the popover painted on screen, with an
// empty preview cache (the first open in a process, or after a colour change) and with a warm
// one, beside a naive popover that renders every preview afresh each time. Run on a display
// (scripts/test-desktop). Goals: cold at most 50 ms, warm at most 10 ms.
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "Tarnwick/Editor/Styles/Previews/StyleGrid.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QToolBar>

#include "bench/PaintWatch.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tarnwick;

// An editor window's toolbar over a session with the text tool, whose popover has the most
// previews (six text styles, two line styles, three pointers).
struct Window {
    Window()
        : store(defaults)
        , session(picture(), 1, std::nullopt, std::nullopt, store, clipboard, nullptr, kestrin::Sleeper::monotonic())
    {
        session.setTool(EditorTool::text);
    }

    static QImage picture()
    {
        QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40, 90, 160));
        return image;
    }

    kestrin::UserDefaults defaults;
    AnnotationClipboard clipboard;
    ToolStyleStore store;
    EditorSession session;
};

// Clicks the style button and waits for the popover's first paint; milliseconds.
double openPopover(EditorToolbarController& controller)
{
    PaintWatch watch;
    QWidget* content = controller.stylePopover();
    content->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    controller.showStylePopover();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    content->removeEventFilter(&watch);
    controller.popover()->hide();
    QCoreApplication::processEvents();
    return ms;
}

struct Hosted {
    explicit Hosted(StyleResources& resources) : controller(window.session, resources)
    {
        main.addToolBar(controller.toolbar());
        main.setCentralWidget(new QWidget);
        main.resize(1000, 400);
        main.show();
        while (!controller.styleButton()->isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Window window;
    EditorToolbarController controller;
    QMainWindow main;
};

void BM_PopoverOpenColdCache(benchmark::State& state)
{
    for (auto _ : state) {
        StyleResources resources;
        Hosted hosted(resources);
        state.SetIterationTime(openPopover(hosted.controller) / 1e3);
    }
}
BENCHMARK(BM_PopoverOpenColdCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_PopoverOpenWarmCache(benchmark::State& state)
{
    StyleResources resources;
    // Opened once before: the previews are cached, and a new popover of another window
    // opens on them.
    { Hosted first(resources); openPopover(first.controller); }
    Hosted hosted(resources);
    for (auto _ : state) {
        // A changed tool style makes the rows again, as a reopening after an edit does.
        hosted.window.session.setTool(hosted.window.session.tool() == EditorTool::text ? EditorTool::counter
                                                                                        : EditorTool::text);
        state.SetIterationTime(openPopover(hosted.controller) / 1e3);
    }
}
BENCHMARK(BM_PopoverOpenWarmCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The naive popover beside it: the same reopening in the same window, but with no cache,
// every preview rendered afresh each time.
void BM_PopoverOpenWithoutCache(benchmark::State& state)
{
    StyleResources resources;
    { Hosted first(resources); openPopover(first.controller); }
    Hosted hosted(resources);
    for (auto _ : state) {
        resources.previews = StylePreview();
        hosted.window.session.setTool(hosted.window.session.tool() == EditorTool::text ? EditorTool::counter
                                                                                        : EditorTool::text);
        state.SetIterationTime(openPopover(hosted.controller) / 1e3);
    }
}
BENCHMARK(BM_PopoverOpenWithoutCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Only the rows of the text tool's popover made (no window), with an empty and a warm cache:
// what the open costs beside the window system's showing it.
void BM_RowsBuilt(benchmark::State& state)
{
    const bool warm = state.range(0) == 1;
    StyleResources shared;
    for (auto _ : state) {
        StyleResources fresh;
        StyleResources& resources = warm ? shared : fresh;
        Window window;
        StylePopover popover(window.session, resources);
        QElapsedTimer timer;
        timer.start();
        popover.sync();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_RowsBuilt)->Arg(0)->Arg(1)->ArgName("warm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The naive way: every preview of the text tool's popover rendered afresh, no cache.
void BM_NaivePreviewsUncached(benchmark::State& state)
{
    const RGBA color = rgba::red;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const TextStyle style : StyleGrid::textStyleOrder())
            benchmark::DoNotOptimize(StylePreview::render({StylePreview::textMark(style, color)}));
        for (const LineStyle style : ToolStyle::lineStyleChoices(EditorTool::text))
            benchmark::DoNotOptimize(StylePreview::render({StylePreview::lineMark(style, EditorTool::text, color)}));
        for (const PointerKind kind : {PointerKind::arrow, PointerKind::line, PointerKind::tail})
            benchmark::DoNotOptimize(StylePreview::render({StylePreview::pointerMark(kind, color)}));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_NaivePreviewsUncached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The same eleven previews from a warm cache.
void BM_PreviewsFromCache(benchmark::State& state)
{
    StylePreview previews;
    const RGBA color = rgba::red;
    const auto all = [&] {
        for (const TextStyle style : StyleGrid::textStyleOrder())
            benchmark::DoNotOptimize(previews.text(style, color));
        for (const LineStyle style : ToolStyle::lineStyleChoices(EditorTool::text))
            benchmark::DoNotOptimize(previews.line(style, EditorTool::text, color));
        for (const PointerKind kind : {PointerKind::arrow, PointerKind::line, PointerKind::tail})
            benchmark::DoNotOptimize(previews.pointer(kind, color));
    };
    all();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        all();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PreviewsFromCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
