// The capture flow as the user meets it, with the live services on an Xvfb of its own
// (openbox running), the application resident and warm:
//   hotKeyToOverlay: a hot key pressed through XTest until the selection overlay has
//     painted every monitor and the X server has taken the pixels. Goal: 50 ms at
//     1920 x 1080, 100 ms at 3840 x 2160.
// Each screen layout runs in a child process of its own (a Qt application keeps its
// display). Run it also on two cores:  taskset -c 0,1 build/bench/bench_capture_flow
//
// Options after the layouts are handed to Google Benchmark.

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "KestrinKit/KestrinSystem/X11Session.h"
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Hotkeys/LiveKeyGrabber.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LivePermissionChecker.h"
#include "Tarnwick/Platform/X11/CursorPosition.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/LiveWindowLister.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "bench/SyntheticScreenshot.h"
#include "tests/support/PrivateDesktop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace {

struct Layout {
    const char* name;
    QSize screen;
    QList<QStringList> monitors;  // xrandr --setmonitor arguments; none: the whole screen
};

const Layout layouts[] = {
    {"1920x1080", QSize(1920, 1080), {}},
    {"3840x2160", QSize(3840, 2160), {}},
    {"2x1920x1080", QSize(3840, 1080),
     {{"*left", "1920/508x1080/286+0+0", "screen"}, {"right", "1920/508x1080/286+1920+0", "none"}}},
};

// A delivery that stores nothing: the overlay figure ends before delivery.
class NoDelivery final : public CaptureDelivering {
public:
    QCoro::Task<CaptureResult<Delivery>> deliver(CapturedImage, std::optional<bool>, std::optional<bool>) override
    {
        const CaptureError notStored = CaptureError::writeFailed(QStringLiteral("not stored"));
        co_return notStored;
    }
    QString suggestedFileName(const CaptureItem&) const override { return {}; }
    QString saveFolder() const override { return {}; }
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl) override { co_return item; }
};

bool runUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Everything Qt sent so far has reached the server.
void roundTrip()
{
    xcb_connection_t* c = kestrin::X11Session::connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The resident application: live services, the hot key grabbed, the coordinator made.
struct Application {
    XcbConnection x;
    LiveScreenCapturer capturer{x};
    LiveDisplayProvider displays{x};
    LiveWindowLister windows{x};
    QTemporaryDir home;
    kestrin::UserDefaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    LivePermissionChecker permissions{defaults};
    NoDesktopCover desktop;
    SettingsStore settings{defaults};
    NoDelivery library;
    LiveKeyGrabber hotKeys;
    std::unique_ptr<CaptureCoordinator> coordinator;
    bool painted = false;
    // XTest on a connection of its own, as another program (or the keyboard) would press.
    XcbConnection keyboard;
    xcb_keycode_t hotKeyCode = 0;

    Application()
    {
        CapturePrompts prompts = CapturePrompts::live();
        prompts.showOverlay = [this](OverlayController& overlay, std::optional<GlobalPoint> cursor) {
            QObject::connect(&overlay, &OverlayController::painted, [this] { painted = true; });
            overlay.show(cursor);
        };
        coordinator = std::make_unique<CaptureCoordinator>(
            CaptureServices(capturer, displays, windows, permissions, desktop,
                            [this](GlobalPoint to) { CursorPosition::move(x, to); }),
            settings, library, [] { }, prompts);
        const Shortcut areaKey{Qt::Key_F12, {}};
        hotKeys.grab(areaKey);
        QObject::connect(&hotKeys, &KeyGrabbing::pressed, [this](const Shortcut&) {
            coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
        });
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(keyboard.get());
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_F12)) {
            hotKeyCode = codes[0];
            free(codes);
        }
        xcb_key_symbols_free(symbols);
    }

    void pressHotKey()
    {
        xcb_test_fake_input(keyboard.get(), XCB_KEY_PRESS, hotKeyCode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(keyboard.get(), XCB_KEY_RELEASE, hotKeyCode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        keyboard.flush();
    }

    // One selection from the key press to the painted overlay, in milliseconds; then it is
    // cancelled and the panels are given time to go.
    std::optional<double> overlayOnce()
    {
        painted = false;
        QElapsedTimer clock;
        clock.start();
        pressHotKey();
        if (!runUntil([this] { return painted; }))
            return std::nullopt;
        roundTrip();
        const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
        if (OverlayController* overlay = coordinator->overlay())
            overlay->finish(OverlayResult::cancelled());
        runUntil([this] { return !coordinator->isBusy(); });
        QElapsedTimer settle;
        settle.start();
        runUntil([&] {
            // What the event loop does between two of its turns: the closed panels go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return settle.elapsed() > 60;
        });
        return milliseconds;
    }
};

Application* application = nullptr;

void hotKeyToOverlay(benchmark::State& state)
{
    // Warm: the first selection after start is not counted.
    if (!application->overlayOnce()) {
        state.SkipWithError("the overlay did not come up");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const std::optional<double> milliseconds = application->overlayOnce();
        if (!milliseconds) {
            state.SkipWithError("the overlay did not come up");
            return;
        }
        state.SetIterationTime(*milliseconds / 1000);
        times.push_back(*milliseconds);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
}

BENCHMARK(hotKeyToOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Shows the picture as the root window's background, so the overlay has a real screen to freeze.
void showOnRoot(const XcbConnection& x, const QImage& picture)
{
    xcb_connection_t* c = x.get();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, x.screen()->root_depth, pixmap, x.root(), uint16_t(picture.width()), uint16_t(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const QImage rows = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rows.height(); y += 16) {
        const int height = std::min(16, rows.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(rows.width()), uint16_t(height), 0,
                      int16_t(y), 0, x.screen()->root_depth, uint32_t(rows.bytesPerLine() * height),
                      rows.constScanLine(y));
    }
    xcb_change_window_attributes(c, x.root(), XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, x.root(), 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    x.flush();
}

int child(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Application resident;
    application = &resident;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    application = nullptr;
    return 0;
}

int parent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList passed;
    for (int i = 1; i < argc; ++i)
        passed.append(QString::fromLocal8Bit(argv[i]));
    for (const Layout& layout : layouts) {
        brackwen::testing::PrivateDesktop desktop({.size = layout.screen});
        if (!desktop.failure().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(desktop.failure()));
            return 1;
        }
        for (const QStringList& monitor : layout.monitors)
            desktop.run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor);
        {
            XcbConnection x(desktop.name());
            showOnRoot(x, brackwen::bench::SyntheticScreenshot::make(layout.screen.width(), layout.screen.height()));
        }
        std::printf("\ncapture flow on %s (%lld monitor(s)), openbox, no compositor\n", layout.name,
                    qMax<long long>(1, layout.monitors.size()));
        std::fflush(stdout);
        auto run = desktop.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + passed);
        run->waitForFinished(-1);
        std::fputs(run->readAllStandardOutput().constData(), stdout);
        std::fputs(run->readAllStandardError().constData(), stderr);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--child") {
        argv[1] = argv[0];
        return child(argc - 1, argv + 1);
    }
    return parent(argc, argv);
}
