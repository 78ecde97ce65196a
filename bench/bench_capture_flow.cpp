// The capture flow as the user meets it, with the live services and the capture library on
// an Xvfb of its own (openbox running), the application resident and warm:
//   hotKeyToOverlay: a hot key pressed through XTest until the selection overlay has
//     painted every monitor and the X server has taken the pixels; "firstAfterLaunch" is
//     the first press once the application is resident and has readied its overlay, and
//     "firstAfterRest" the first after it rested as it does after 20 quiet seconds (on a
//     screen small enough, what was readied went and is made again at the press). Goal:
//     33 ms on one or two 1920 x 1080 monitors, 50 ms at 3840 x 2160, the first one too,
//     beside `stress-ng --cpu 20`. Another program types Shift before the application
//     starts, as on a desktop where keys were typed: on a fresh X server the first key event
//     from the XTest keyboard costs the server 10-25 ms more, before any client reads it.
//     BRACKWEN_UNTYPED=1 leaves that out, to see the fresh server's cost too.
//   mouseUpToDelivered (3840 x 2160): the mouse button let go at the end of a drag over
//     the whole screen until another program sees the clipboard owned ("clipboard_ms")
//     and until the capture is in the history ("history_ms", the time shown). Goal:
//     120 ms on 8 cores, 250 ms on 2.
//   fullScreenToSaved (3840 x 2160): a full-screen capture with the follow-up "save" until
//     the user's file (JPEG, the default format) is written. Goal: 150 ms.
//   the application's own delivery: brackwen itself started on the desktop with its default
//     settings (shutter sound, copy, save as JPEG, the card after the capture), quiet and
//     beside `stress-ng --cpu 20`: Alt+Shift+3 pressed until the "Deliver" line's time stamp
//     ("press_to_delivered") and until another client has read the whole PNG from the
//     clipboard ("press_to_png"); an area dragged with Alt+Shift+D from the mouse release
//     until the whole PNG is read ("release_to_png"); presses that gave no capture within
//     ten seconds are counted ("lost"). Goal: delivered within 150 ms at a load of 20.
//     BRACKWEN_PROGRAM names another build of brackwen to compare with;
//     --benchmark_filter=appDelivery runs these alone.
// BRACKWEN_LAYOUTS=3840x2160,... runs only the screen layouts named.
// The overlay and the full-screen capture run twice: on a plain screen, and with a pin and
// a card of ours on it, which leave the screen before it is taken ("withOurPanels"); the
// difference is what setting them aside costs.
// Each screen layout runs in a child process of its own (a Qt application keeps its
// display). Run it also on two cores:  taskset -c 0,1 build/bench/bench_capture_flow
//
// Options are handed to Google Benchmark.

#include "KestrinKit/KestrinSystem/ExposePaintFilter.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "KestrinKit/KestrinSystem/X11Session.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/CaptureUI/LibraryDelivery.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Hotkeys/LiveKeyGrabber.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LivePasteboard.h"
#include "Tarnwick/Platform/System/LivePermissionChecker.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/Platform/System/HeldPriority.h"
#include "Tarnwick/Platform/System/ThreadScheduling.h"
#include "Tarnwick/Platform/X11/CursorPosition.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/LiveWindowLister.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "bench/ChildOnDesktop.h"
#include "bench/ClipboardReader.h"
#include "bench/ResidentBrackwen.h"
#include "bench/SyntheticScreenshot.h"
#include "tests/support/PrivateDesktop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

using namespace tarnwick;

namespace {

// The child runs the hot-key benchmark only, or also those that deliver captures.
constexpr const char* plainMode = "--child";
constexpr const char* deliveringMode = "--child-delivering";

struct Layout {
    const char* name;
    QSize screen;
    QList<QStringList> monitors;  // xrandr --setmonitor arguments; none: the whole screen
    bool delivers;                // the delivery figures are taken at 4K only
};

const Layout layouts[] = {
    {"1920x1080", QSize(1920, 1080), {}, false},
    {"3840x2160", QSize(3840, 2160), {}, true},
    {"2x1920x1080", QSize(3840, 1080),
     {{"*left", "1920/508x1080/286+0+0", "screen"}, {"right", "1920/508x1080/286+1920+0", "none"}}, false},
};

class Silence final : public SoundPlaying {
public:
    void play(CaptureSound) override { }
};

bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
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

// What the event loop does between two of its turns besides the events: closed panels go.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    runUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return clock.elapsed() > milliseconds;
    });
}

// Another program on the display: it presses keys and buttons (XTest) and asks who owns the
// clipboard.
class OtherProgram {
public:
    OtherProgram()
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_x.get());
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_F12)) {
            m_hotKey = codes[0];
            free(codes);
        }
        xcb_key_symbols_free(symbols);
        m_window = xcb_generate_id(m_x.get());
        xcb_create_window(m_x.get(), XCB_COPY_FROM_PARENT, m_window, m_x.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_x.flush();
    }

    void pressHotKey()
    {
        fake(XCB_KEY_PRESS, m_hotKey);
        fake(XCB_KEY_RELEASE, m_hotKey);
    }
    void moveTo(QPoint to)
    {
        xcb_test_fake_input(m_x.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_x.root(), int16_t(to.x()),
                            int16_t(to.y()), 0);
        m_x.flush();
    }
    void press() { fake(XCB_BUTTON_PRESS, 1); }
    void release() { fake(XCB_BUTTON_RELEASE, 1); }

    // Takes the clipboard, so that the next owner can be seen.
    void takeClipboard()
    {
        xcb_set_selection_owner(m_x.get(), m_window, m_x.atom("CLIPBOARD"), XCB_CURRENT_TIME);
        m_x.flush();
    }
    bool clipboardTaken() const
    {
        const auto owner = m_x.reply(xcb_get_selection_owner_reply,
                                     xcb_get_selection_owner(m_x.get(), m_x.atom("CLIPBOARD")));
        return owner && owner->owner != XCB_WINDOW_NONE && owner->owner != m_window;
    }

private:
    void fake(uint8_t type, uint8_t detail)
    {
        xcb_test_fake_input(m_x.get(), type, detail, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        m_x.flush();
    }

    XcbConnection m_x;
    xcb_keycode_t m_hotKey = 0;
    xcb_window_t m_window = 0;
};

// The resident application: live services, the capture library over a history of its own,
// the hot key grabbed, the coordinator made.
struct Application {
    QTemporaryDir home;
    XcbConnection x;
    LiveScreenCapturer capturer{x};
    LiveDisplayProvider displays{x};
    LiveWindowLister windows{x};
    kestrin::UserDefaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    LivePermissionChecker permissions{defaults};
    NoDesktopCover desktop;
    SettingsStore settings{defaults};
    LivePasteboard pasteboard;
    LiveCaptureStore store{home.filePath(QStringLiteral("History"))};
    Silence sound;
    CaptureLibrary library{pasteboard, store, sound, settings, home.filePath(QStringLiteral("Shared Captures"))};
    LibraryDelivery delivery{library};
    HeldPriority mainThread{ProcessThreads::current()};
    LiveKeyGrabber hotKeys;
    std::unique_ptr<CaptureCoordinator> coordinator;
    OtherProgram other;
    bool painted = false;
    std::optional<CaptureItem> delivered;
    std::vector<std::unique_ptr<kestrin::FloatingPanel>> panels;
    HeldPriority::Hold capturing;

    Application()
    {
        QDir(home.path()).mkdir(QStringLiteral("Saved"));
        settings.changeScreenshot([this](ScreenshotSettings& s) {
            s.playSound = false;
            s.afterCapture = AfterCaptureAction::nothing;
            s.saveFolderPath = home.filePath(QStringLiteral("Saved"));
        });
        CapturePrompts prompts = CapturePrompts::live();
        prompts.showOverlay = [this](OverlayController& overlay, std::optional<GlobalPoint> cursor) {
            QObject::connect(&overlay, &OverlayController::painted, [this] { painted = true; });
            overlay.show(cursor);
        };
        coordinator = std::make_unique<CaptureCoordinator>(
            CaptureServices(capturer, displays, windows, permissions, desktop,
                            [this](GlobalPoint to) { CursorPosition::move(x, to); }),
            settings, delivery, [] { }, prompts);
        coordinator->setOnDelivered([this](const CaptureItem& item, const std::optional<QImage>&, PostCaptureRoute) {
            delivered = item;
        });
        hotKeys.grab(Shortcut{Qt::Key_F12, {}});
        QObject::connect(&hotKeys, &KeyGrabbing::pressed, [this](const Shortcut&) {
            coordinator->start(CaptureMode::area, CaptureFollowUp::standard);
        });
        // As the application does: the main thread ahead of other processes while a hot key
        // waits to be read and while capturing.
        hotKeys.raiseOnArrival(mainThread);
        QObject::connect(coordinator.get(), &CaptureCoordinator::busyChanged, [this](bool busy) {
            if (busy)
                capturing = mainThread.hold();
            else
                capturing.reset();
        });
        // As the application does once its launch has settled.
        coordinator->prepare();
    }

    void setCopySave(bool copy, bool save)
    {
        settings.changeScreenshot([&](ScreenshotSettings& s) {
            s.copyToClipboard = copy;
            s.saveToFile = save;
        });
    }

    bool waitIdle() { return runUntil([this] { return !coordinator->isBusy(); }); }

    // From the key press to the painted overlay, in milliseconds; the overlay stays up.
    std::optional<double> openOverlay()
    {
        painted = false;
        QElapsedTimer clock;
        clock.start();
        other.pressHotKey();
        if (!runUntil([this] { return painted; }))
            return std::nullopt;
        roundTrip();
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // A pin and a card of ours, on screen and painted; none when `shown` is false.
    bool showPanels(bool shown)
    {
        panels.clear();
        if (!shown)
            return true;
        for (const QRect& frame : {QRect(200, 200, 600, 400), QRect(40, 600, 220, 146)}) {
            auto panel = std::make_unique<kestrin::FloatingPanel>(frame, kestrin::WindowLevel::status,
                                                                  kestrin::PanelBehaviour{.clickable = true});
            auto* content = new QWidget;
            content->setAutoFillBackground(true);
            content->setPalette(QPalette(QColor(255, 0, 255)));
            panel->setContent(content);
            panel->orderFront();
            panels.push_back(std::move(panel));
        }
        return panelsUp();
    }

    // Back on screen after a capture.
    bool panelsUp()
    {
        const bool up = runUntil([this] {
            return std::all_of(panels.begin(), panels.end(), [](const auto& panel) {
                return panel->isVisible() && panel->windowHandle() && panel->windowHandle()->isExposed();
            });
        });
        roundTrip();
        return up;
    }

    void cancelOverlay()
    {
        if (OverlayController* overlay = coordinator->overlay())
            overlay->finish(OverlayResult::cancelled());
        waitIdle();
        settle(60);
    }
};

Application* application = nullptr;

struct Figures {
    std::vector<double> times;
    void add(double milliseconds) { times.push_back(milliseconds); }
    void report(benchmark::State& state, const char* prefix) const
    {
        if (times.empty())
            return;
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        state.counters[std::string(prefix) + "median_ms"] = sorted[sorted.size() / 2];
        state.counters[std::string(prefix) + "worst_ms"] = sorted.back();
    }
};

void hotKeyToOverlay(benchmark::State& state, bool withPanels)
{
    Application& app = *application;
    if (!app.showPanels(withPanels)) {
        state.SkipWithError("our panels did not come up");
        return;
    }
    // Warm: the first selection after start is not counted.
    if (!app.openOverlay()) {
        state.SkipWithError("the overlay did not come up");
        return;
    }
    app.cancelOverlay();
    Figures overlay;
    for (auto _ : state) {
        const std::optional<double> milliseconds = app.openOverlay();
        if (!milliseconds) {
            state.SkipWithError("the overlay did not come up");
            return;
        }
        state.SetIterationTime(*milliseconds / 1000);
        overlay.add(*milliseconds);
        app.cancelOverlay();
        app.panelsUp();
    }
    overlay.report(state, "");
    app.showPanels(false);
}

// A single selection timed before the benchmarks run: the resident application's first, the
// one that makes what later ones reuse, or the first after it rested.
void singleOverlay(benchmark::State& state, std::optional<double> milliseconds)
{
    if (!milliseconds) {
        state.SkipWithError("the overlay did not come up");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(*milliseconds / 1000);
    state.counters["first_ms"] = *milliseconds;
}

// One drag over the screen and the release; answers the clipboard and history times.
std::optional<std::pair<double, double>> dragAndDeliver(Application& app, QSize screen)
{
    app.other.takeClipboard();
    app.delivered.reset();
    if (!app.openOverlay())
        return std::nullopt;
    app.other.moveTo({20, 20});
    app.other.press();
    for (int i = 1; i <= 4; ++i)
        app.other.moveTo(QPoint(20, 20) + QPoint(screen.width() - 40, screen.height() - 40) * i / 4);
    const bool dragged = runUntil([&] {
        const OverlayController* overlay = app.coordinator->overlay();
        return overlay && overlay->selection() && overlay->selection()->dragDistance() > screen.height() / 2;
    });
    if (!dragged)
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    app.other.release();
    std::optional<double> clipboard;
    if (!runUntil([&] {
            if (!clipboard && app.other.clipboardTaken())
                clipboard = double(clock.nsecsElapsed()) / 1e6;
            return clipboard && app.delivered;
        }))
        return std::nullopt;
    const double history = double(clock.nsecsElapsed()) / 1e6;
    app.waitIdle();
    settle(100);
    return std::pair(*clipboard, history);
}

void mouseUpToDelivered(benchmark::State& state)
{
    Application& app = *application;
    app.setCopySave(true, false);
    const QSize screen(app.x.screen()->width_in_pixels, app.x.screen()->height_in_pixels);
    if (!dragAndDeliver(app, screen)) {
        state.SkipWithError("the capture was not delivered");
        return;
    }
    Figures clipboard;
    Figures history;
    for (auto _ : state) {
        const auto times = dragAndDeliver(app, screen);
        if (!times) {
            state.SkipWithError("the capture was not delivered");
            return;
        }
        clipboard.add(times->first);
        history.add(times->second);
        state.SetIterationTime(times->second / 1000);
    }
    clipboard.report(state, "clipboard_");
    history.report(state, "history_");
}

void fullScreenToSaved(benchmark::State& state, bool withPanels)
{
    Application& app = *application;
    app.setCopySave(true, true);
    if (!app.showPanels(withPanels)) {
        state.SkipWithError("our panels did not come up");
        return;
    }
    const auto once = [&]() -> std::optional<double> {
        app.panelsUp();
        app.delivered.reset();
        QElapsedTimer clock;
        clock.start();
        app.coordinator->start(CaptureMode::fullscreen, CaptureFollowUp::save);
        if (!runUntil([&] { return app.delivered.has_value(); }) || !app.delivered->isSaved())
            return std::nullopt;
        const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
        app.waitIdle();
        settle(100);
        return milliseconds;
    };
    if (!once()) {
        state.SkipWithError("the file was not saved");
        return;
    }
    Figures saved;
    for (auto _ : state) {
        const std::optional<double> milliseconds = once();
        if (!milliseconds) {
            state.SkipWithError("the file was not saved");
            return;
        }
        saved.add(*milliseconds);
        state.SetIterationTime(*milliseconds / 1000);
    }
    saved.report(state, "");
    app.showPanels(false);
}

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

// Shift pressed and let go through XTest, and handled by the server.
void typeShift(const XcbConnection& x)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x.get());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_Shift_L);
    if (codes) {
        xcb_test_fake_input(x.get(), XCB_KEY_PRESS, codes[0], XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(x.get(), XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        free(codes);
    }
    xcb_key_symbols_free(symbols);
    free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
}

// Whether the root shows the picture at a few points spread over the screen. A fresh Xvfb
// at times had not yet written its screen's memory when the application started, and the
// first overlay then paid for faulting it in, as no desktop in use would.
bool rootShows(const XcbConnection& x, const QImage& picture)
{
    for (const QPoint at : {QPoint(picture.width() / 4, picture.height() / 4),
                            QPoint(picture.width() * 3 / 4, picture.height() * 3 / 4)}) {
        const auto reply = x.reply(xcb_get_image_reply, xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(),
                                                                       int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u));
        if (!reply || xcb_get_image_data_length(reply.get()) < 4)
            return false;
        quint32 shown = 0;
        std::memcpy(&shown, xcb_get_image_data(reply.get()), sizeof shown);
        if ((shown & 0xffffff) != (picture.pixel(at) & 0xffffff))
            return false;
    }
    return true;
}

int child(int argc, char** argv, bool delivers)
{
    QApplication app(argc, argv);
    // As brackwen's main does.
    kestrin::ExposePaintFilter::install(app);
    QApplication::setQuitOnLastWindowClosed(false);
    Application resident;
    application = &resident;
    // Readied as the application readies it: the panels' moment off the screen ends too.
    runUntil([&] { return !resident.coordinator->isPreparing(); });
    roundTrip();
    settle(100);
    const std::optional<double> first = resident.openOverlay();
    resident.cancelOverlay();
    settle(100);
    // As the application rests once work has been over for 20 seconds.
    resident.coordinator->rest();
    malloc_trim(0);
    settle(100);
    const std::optional<double> afterRest = resident.openOverlay();
    resident.cancelOverlay();
    for (const auto& [name, milliseconds] : {std::pair{"hotKeyToOverlay/firstAfterLaunch", first},
                                             std::pair{"hotKeyToOverlay/firstAfterRest", afterRest}}) {
        benchmark::RegisterBenchmark(name, [milliseconds](benchmark::State& state) { singleOverlay(state, milliseconds); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const bool withPanels : {false, true}) {
        benchmark::RegisterBenchmark(withPanels ? "hotKeyToOverlay/withOurPanels" : "hotKeyToOverlay/plain",
                                     [withPanels](benchmark::State& state) { hotKeyToOverlay(state, withPanels); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    }
    if (delivers) {
        benchmark::RegisterBenchmark("mouseUpToDelivered", mouseUpToDelivered)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        for (const bool withPanels : {false, true}) {
            benchmark::RegisterBenchmark(withPanels ? "fullScreenToSaved/withOurPanels" : "fullScreenToSaved/plain",
                                         [withPanels](benchmark::State& state) { fullScreenToSaved(state, withPanels); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(10);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    application = nullptr;
    return 0;
}

// The size of the monitor the pointer starts on (the first one).
QSize firstMonitor(const Layout& layout)
{
    if (layout.monitors.isEmpty())
        return layout.screen;
    static const QRegularExpression size(QStringLiteral("^(\\d+)/\\d+x(\\d+)/"));
    const QRegularExpressionMatch match = size.match(layout.monitors.first().at(1));
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

QString brackwenProgram()
{
    const QString chosen = qEnvironmentVariable("BRACKWEN_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(BRACKWEN_EXECUTABLE) : chosen;
}

// Milliseconds from `since` (wall clock) until another client has read the whole PNG of a
// new copy, checked to be `size` when one is given; nothing when it did not come in time.
std::optional<qint64> pngReadAfter(brackwen::bench::ClipboardReader& reader, qint64 since, std::optional<QSize> size)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!reader.waitUntilOwnedByAnother(deadline))
            continue;
        const std::optional<QByteArray> png = reader.readPng(int(std::max<qint64>(1, deadline.remainingTime())));
        const std::optional<QSize> read = png ? brackwen::bench::ClipboardReader::completePngSize(*png) : std::nullopt;
        if (read && (!size || *read == *size))
            return QDateTime::currentMSecsSinceEpoch() - since;
    }
    return std::nullopt;
}

struct AppFigures {
    Figures delivered;
    Figures pressToPng;
    Figures releaseToPng;
    int presses = 0;
    int lost = 0;
};

void printRow(const char* name, const Figures& figures)
{
    std::vector<double> sorted = figures.times;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty())
        std::printf("  %-20s none\n", name);
    else
        std::printf("  %-20s median %6.0f ms  worst %6.0f ms  (%zu)\n", name, sorted[sorted.size() / 2], sorted.back(),
                    sorted.size());
}

// brackwen itself on the desktop: full-screen captures, then dragged areas, each waited for.
std::optional<AppFigures> appDelivery(const brackwen::testing::PrivateDesktop& desktop, const Layout& layout, bool loaded)
{
    using brackwen::bench::ResidentBrackwen;
    const QSize monitor = firstMonitor(layout);
    ResidentBrackwen app(desktop, brackwenProgram());
    if (!app.waitForLine(QRegularExpression(QStringLiteral("\\[app\\] Launched ")), 0, 20000)) {
        std::fprintf(stderr, "brackwen did not launch: %s\n", qPrintable(app.standardError()));
        return std::nullopt;
    }
    // The text model's warm-up a few seconds after the launch is not what is timed here.
    app.waitForLine(QRegularExpression(QStringLiteral("OCR: ")), 0, 30000);
    // stress-ng ends its workers when it is told to end, not when it is killed.
    const auto stop = [](QProcess* process) {
        process->terminate();
        process->waitForFinished(10000);
        delete process;
    };
    std::unique_ptr<QProcess, decltype(stop)> hog(nullptr, stop);
    if (loaded) {
        hog.reset(desktop.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QStringLiteral("20"), QStringLiteral("--quiet")})
                      .release());
        QThread::sleep(2);
    }
    brackwen::bench::ClipboardReader reader(desktop.name());
    app.moveTo(QPoint(monitor.width() / 2, monitor.height() / 2));
    const QRegularExpression deliverLine(QStringLiteral("\\[perf\\] Deliver \\d+"));
    AppFigures figures;
    // The first of each is a warm-up, not counted.
    for (int round = 0; round <= 8; ++round) {
        reader.take();
        const qsizetype lines = app.log().size();
        const qint64 pressed = app.pressAltShift(XK_3);
        const std::optional<qint64> png = pngReadAfter(reader, pressed, monitor);
        const std::optional<qint64> delivered = app.waitForLine(deliverLine, lines, 10000);
        if (round > 0) {
            ++figures.presses;
            if (!png || !delivered)
                ++figures.lost;
            if (png)
                figures.pressToPng.add(double(*png));
            if (delivered)
                figures.delivered.add(double(*delivered - pressed));
        }
        QThread::msleep(1200);  // a user's pace; the card of the last capture stays up
    }
    for (int round = 0; round <= 5; ++round) {
        reader.take();
        const qsizetype lines = app.log().size();
        app.pressAltShift(XK_d);
        QDeadlineTimer up(10000);
        while (!app.screenCovered(monitor) && !up.hasExpired())
            QThread::msleep(5);
        QThread::msleep(300);
        app.moveTo({20, 20});
        app.press();
        for (int i = 1; i <= 4; ++i)
            app.moveTo(QPoint(20, 20) + QPoint(monitor.width() - 40, monitor.height() - 40) * i / 4);
        QThread::msleep(100);
        const qint64 released = app.release();
        const std::optional<qint64> png = pngReadAfter(reader, released, std::nullopt);
        const std::optional<qint64> delivered = app.waitForLine(deliverLine, lines, 10000);
        if (round > 0) {
            ++figures.presses;
            if (!png || !delivered)
                ++figures.lost;
            if (png)
                figures.releaseToPng.add(double(*png));
        }
        QThread::msleep(1200);
    }
    return figures;
}

void reportAppDelivery(const brackwen::testing::PrivateDesktop& desktop, const Layout& layout)
{
    for (const bool loaded : {false, true}) {
        std::printf("\nbrackwen's own delivery on %s, %s (%s)\n", layout.name,
                    loaded ? "stress-ng --cpu 20 beside it" : "quiet", qPrintable(brackwenProgram()));
        std::fflush(stdout);
        const std::optional<AppFigures> figures = appDelivery(desktop, layout, loaded);
        if (!figures)
            continue;
        printRow("press_to_delivered", figures->delivered);
        printRow("press_to_png", figures->pressToPng);
        printRow("release_to_png", figures->releaseToPng);
        std::printf("  lost                 %d of %d\n", figures->lost, figures->presses);
        std::fflush(stdout);
    }
}

int parent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A filter that matches "appDelivery" asks for brackwen's own delivery alone; any other
    // filter leaves it out.
    std::optional<QRegularExpression> filter;
    for (int i = 1; i < argc; ++i) {
        if (const std::string_view argument(argv[i]); argument.starts_with("--benchmark_filter="))
            filter = QRegularExpression(QString::fromLocal8Bit(argument.substr(19)));
    }
    const bool appOnly = filter && filter->match(QStringLiteral("appDelivery")).hasMatch();
    const bool withApp = !filter || appOnly;
    const QStringList chosenLayouts = qEnvironmentVariable("BRACKWEN_LAYOUTS").split(u',', Qt::SkipEmptyParts);
    for (const Layout& layout : layouts) {
        if (!chosenLayouts.isEmpty() && !chosenLayouts.contains(QString::fromLatin1(layout.name)))
            continue;
        brackwen::testing::PrivateDesktop desktop({.size = layout.screen});
        if (!brackwen::bench::cameUp(desktop))
            return 1;
        for (const QStringList& monitor : layout.monitors)
            desktop.run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor);
        {
            XcbConnection x(desktop.name());
            const QImage picture = brackwen::bench::SyntheticScreenshot::make(layout.screen.width(), layout.screen.height());
            showOnRoot(x, picture);
            QDeadlineTimer shown(5000);
            while (!rootShows(x, picture) && !shown.hasExpired())
                QThread::msleep(10);
            if (qEnvironmentVariableIntValue("BRACKWEN_UNTYPED") == 0)
                typeShift(x);
        }
        std::printf("\ncapture flow on %s (%lld monitor(s)), openbox, no compositor\n", layout.name,
                    qMax<long long>(1, layout.monitors.size()));
        std::fflush(stdout);
        if (!appOnly)
            brackwen::bench::runChild(desktop, QString::fromLatin1(layout.delivers ? deliveringMode : plainMode), argc, argv);
        if (withApp)
            reportAppDelivery(desktop, layout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (brackwen::bench::takeChildMode(argc, argv, plainMode))
        return child(argc, argv, false);
    if (brackwen::bench::takeChildMode(argc, argv, deliveringMode))
        return child(argc, argv, true);
    return parent(argc, argv);
}
