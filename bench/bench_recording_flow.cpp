// Screen recording as the user meets it: brackwen itself, resident on an Xvfb of its own
// (1920 x 1080, openbox) with the test desktop's PulseAudio (run it under
// scripts/test-desktop so that there is sound to record), driven through XTest:
//   hotKeyToSetUp: the Record Screen hot key pressed until the set-up's window is on screen;
//     the first press after launch, then the median of five more (Escape closes each).
//     Goal: 100 ms.
//   returnToFirstFrame: Return in the set-up until the recorder's "first frame written" log
//     line, with no countdown; once pressed 150 ms after the set-up showed, while the
//     recorder is still being readied (near what a start without readying costs), and once
//     a second after, when it is ready. Goal: 400 ms.
//   mainThreadShare: the CPU time of brackwen's main thread over 50 s of a 1080p30 recording,
//     as a share of one core (and the whole process's, for comparison). Goal: 2 %.
//   stopToHandedOn: the stop hot key at the end of a 60 s 1080p30 recording until the
//     "Recording stored and handed on" line (the movie in the history, the card asked for).
//     Goal: 1 s.
//   frameDragStep: one step of a drag of the recording frame's area on two 4K monitors (a
//     desktop of 7680 x 2160 split in two), from the mouse event until the frame has been
//     painted and sent to the X server, beside the naive way that repaints the whole
//     screen each step. Goal: 16 ms.
//   droppedFrames: the recorder's own count of frames dropped in 20 s of a 1080p60 recording
//     of the whole screen while bench_recording's 60 fps animation plays, with brackwen's
//     control bar and microphone meter up, beside bench_recording's recorder alone (no
//     window of ours) in the same run on the same desktop. Goal: 0.
// The screen shows a clock that changes every second, so that the encoder has some work.
// BRACKWEN_PROGRAM names another build of brackwen to compare with. Taskset it to two cores
// to see a small machine:  taskset -c 0,1 build/bench/bench_recording_flow
// --only drag|dropped|flow runs one of the three parts.

#include "bench/ResidentBrackwen.h"
#include "Tarnwick/Recording/Frame/FrameView.h"
#include "Tarnwick/Recording/Frame/RecordingFrame.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/SharedUI/Screens.h"
#include "tests/support/PrivateDesktop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using brackwen::bench::ResidentBrackwen;
using brackwen::testing::PrivateDesktop;

namespace {

QString brackwenProgram()
{
    const QString chosen = qEnvironmentVariable("BRACKWEN_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(BRACKWEN_EXECUTABLE) : chosen;
}

// No countdown, and Alt+Shift+8 for Record Screen.
void prepareHome(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/.config/quillmere"));
    QFile file(home + QStringLiteral("/.config/quillmere/defaults.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"recordingSettings": {"countdownSeconds": 0}, "hotkey.recordScreen": "Alt+Shift+8"})");
}

// The wall-clock time at which a window not in `before` is on screen.
std::optional<qint64> newWindow(const ResidentBrackwen& app, const QList<xcb_window_t>& before, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        for (xcb_window_t window : app.viewableWindows()) {
            if (!before.contains(window))
                return QDateTime::currentMSecsSinceEpoch();
        }
        QThread::usleep(500);
    }
    return std::nullopt;
}

bool windowsBackTo(const ResidentBrackwen& app, const QList<xcb_window_t>& before, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        const QList<xcb_window_t> now = app.viewableWindows();
        if (std::all_of(now.begin(), now.end(), [&](xcb_window_t w) { return before.contains(w); }))
            return true;
        QThread::msleep(5);
    }
    return false;
}

// CPU seconds of a thread (or of the process when tid is the pid and `whole`).
double cpuSeconds(qint64 pid, qint64 tid, bool whole)
{
    const QString path = whole ? QStringLiteral("/proc/%1/stat").arg(pid) : QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(file.readAll());
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, double value, const char* unit, const char* goal)
{
    std::printf("%-44s %10.1f %-4s goal %s\n", name, value, unit, goal);
    std::fflush(stdout);
}

const QRegularExpression firstFrame(QStringLiteral("\\[capture\\] Recording's first frame written"));
const QRegularExpression handedOn(QStringLiteral("\\[capture\\] Recording stored and handed on"));

// Record Screen, Return `wait` ms after the set-up showed; ms from Return to the first
// frame, or -1.
double returnToFirstFrame(ResidentBrackwen& app, int wait)
{
    const QList<xcb_window_t> before = app.viewableWindows();
    app.pressAltShift(XK_8);
    newWindow(app, before, 5000);
    QThread::msleep(wait);
    const qsizetype from = app.log().size();
    const qint64 pressed = app.pressKey(XK_Return);
    const std::optional<qint64> first = app.waitForLine(firstFrame, from, 10000);
    return first ? double(*first - pressed) : -1;
}

// In a process of its own on the two-monitor desktop: drag steps of the frame's area, ms
// each, the whole view repainted each step when `naive`.
std::vector<double> dragSteps(tarnwick::FrameView& view, bool naive)
{
    const QPointF start = view.area().center();
    QMouseEvent press(QEvent::MouseButtonPress, start, view.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &press);
    std::vector<double> steps;
    for (int i = 1; i <= 120; ++i) {
        const QPointF at = start + QPointF(i * 6, (i % 40) * 3);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        if (naive)
            view.update();
        QCoreApplication::processEvents();
        QGuiApplication::sync();
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, view.mapToGlobal(start), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&view, &release);
    return steps;
}

int frameDrag(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const tarnwick::GlobalRect bounds = tarnwick::Screens::global(screens.front()->geometry());
    tarnwick::RecordingFrame frame(tarnwick::GlobalRect(bounds.minX() + 400, bounds.minY() + 300, 1280, 720), bounds);
    frame.setAdjustable(true);
    frame.show();
    // The drag, not the frame's first paint: every window is on screen and a second has passed.
    QElapsedTimer settle;
    settle.start();
    const auto exposed = [&] {
        return std::all_of(frame.windows().begin(), frame.windows().end(),
                           [](const auto& window) { return window->windowHandle() && window->windowHandle()->isExposed(); });
    };
    while (!exposed() && settle.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    settle.restart();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    tarnwick::FrameView& view = *frame.views().front();
    std::printf("frame on %d screens of %d x %d, %s\n", int(screens.size()), screens.front()->geometry().width(),
                screens.front()->geometry().height(), view.testAttribute(Qt::WA_TranslucentBackground) ? "compositor" : "no compositor");
    for (int round = 0; round < 2; ++round) {
        std::vector<double> ours = dragSteps(view, false);
        std::vector<double> naive = dragSteps(view, true);
        const auto oursWorst = std::max_element(ours.begin(), ours.end());
        const double naiveWorst = *std::max_element(naive.begin(), naive.end());
        std::printf("%-44s %10.2f ms  worst %6.2f (step %3d)   naive (whole screen) %6.2f ms  worst %6.2f   goal 16 ms\n",
                    round ? "frameDragStep median" : "frameDragStep median (warm-up)", median(ours), *oursWorst,
                    int(oursWorst - ours.begin()) + 1, median(naive), naiveWorst);
    }
    std::fflush(stdout);
    return 0;
}

// Runs the drag on a desktop of two 4K monitors, in a second run of this program there.
void frameDragOnTwo4KMonitors(const char* self)
{
    for (const bool compositor : {false, true}) {
        PrivateDesktop desktop({.size = QSize(7680, 2160), .compositor = compositor});
        if (!desktop.failure().isEmpty()) {
            std::fprintf(stderr, "no 4K desktop: %s\n", qPrintable(desktop.failure()));
            return;
        }
        for (const QStringList& monitor : {QStringList{"*left", "3840/600x2160/340+0+0", "screen"},
                                           QStringList{"right", "3840/600x2160/340+3840+0", "none"}})
            desktop.run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor);
        QProcess child;
        child.setProcessEnvironment(desktop.environment());
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("--frame-drag")});
        child.waitForFinished(120000);
        std::printf("%s", child.readAllStandardOutput().constData());
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
    }
}

// Recording at 60 fps with the microphone, so that the control bar shows its meter; the
// quality and click highlighting as bench_recording's recorder has them.
void prepareSixtyWithMicrophone(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/.config/quillmere"));
    QFile file(home + QStringLiteral("/.config/quillmere/defaults.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"recordingSettings": {"countdownSeconds": 0, "framesPerSecond": 60, "recordsMicrophone": true,)"
                   R"( "quality": "standard", "showsClicks": false},)"
                   R"( "hotkey.recordScreen": "Alt+Shift+8"})");
}

struct Dropped {
    qint64 written = -1;
    qint64 dropped = -1;
};

void printDropped(const char* name, const Dropped& counted)
{
    std::printf("%-44s %10lld      of %lld frames written   goal 0\n", name, qlonglong(counted.dropped),
                qlonglong(counted.written));
    std::fflush(stdout);
}

void droppedFrames(int seconds)
{
    PrivateDesktop desktop({.size = QSize(1920, 1080)});
    if (!desktop.failure().isEmpty()) {
        std::fprintf(stderr, "no desktop: %s\n", qPrintable(desktop.failure()));
        return;
    }
    QTemporaryDir folder;
    const QString benchRecording = QStringLiteral(BENCH_RECORDING_EXECUTABLE);
    std::unique_ptr<QProcess> animation
        = desktop.start(benchRecording, {QStringLiteral("--animate"), folder.filePath(QStringLiteral("animation.log"))});
    QThread::msleep(2000);

    // Before and after brackwen's run, so that a machine whose load changed meanwhile shows.
    const auto recordAlone = [&](const QString& name, double& cores) {
        QByteArray figures;
        desktop.run(benchRecording, {QStringLiteral("--record"), folder.filePath(name), QStringLiteral("--seconds"),
                                     QString::number(seconds), QStringLiteral("--fps"), QStringLiteral("60")},
                    &figures);
        const QString text = QString::fromLatin1(figures);
        const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("written=(\\d+) dropped=(\\d+)")).match(text);
        const QRegularExpressionMatch share = QRegularExpression(QStringLiteral("cores=([0-9.]+)")).match(text);
        cores = share.hasMatch() ? 100 * share.captured(1).toDouble() : -1;
        return count.hasMatch() ? Dropped{count.captured(1).toLongLong(), count.captured(2).toLongLong()} : Dropped{};
    };
    double aloneShare = -1;
    const Dropped alone = recordAlone(QStringLiteral("alone.mp4"), aloneShare);

    Dropped withBar;
    double mainShare = -1;
    double processShare = -1;
    {
        ResidentBrackwen app(desktop, brackwenProgram(), prepareSixtyWithMicrophone);
        if (!app.waitForLine(QRegularExpression(QStringLiteral("\\[app\\] Launched ")), 0, 20000)) {
            std::fprintf(stderr, "brackwen did not launch: %s\n", qPrintable(app.standardError()));
            return;
        }
        QThread::msleep(2000);
        if (returnToFirstFrame(app, 1000) < 0) {
            std::fprintf(stderr, "no recording:\n%s\n", qPrintable(app.log().join(QLatin1Char('\n'))));
            return;
        }
        const qint64 pid = app.processId();
        const double mainBefore = cpuSeconds(pid, pid, false);
        const double processBefore = cpuSeconds(pid, pid, true);
        QThread::msleep(seconds * 1000);
        mainShare = 100 * (cpuSeconds(pid, pid, false) - mainBefore) / seconds;
        processShare = 100 * (cpuSeconds(pid, pid, true) - processBefore) / seconds;
        const qsizetype from = app.log().size();
        app.pressAltShift(XK_8);
        const QRegularExpression finished(QStringLiteral("Recording finished: .* (\\d+) frames written, (\\d+) dropped"));
        if (app.waitForLine(finished, from, 30000)) {
            for (const QString& line : app.log().mid(from)) {
                if (const QRegularExpressionMatch m = finished.match(line); m.hasMatch())
                    withBar = {m.captured(1).toLongLong(), m.captured(2).toLongLong()};
            }
        }
    }
    double againShare = -1;
    const Dropped again = recordAlone(QStringLiteral("again.mp4"), againShare);
    animation->terminate();
    animation->waitForFinished(5000);
    std::printf("1080p60 of the whole screen, %d s, %d processors\n", seconds, QThread::idealThreadCount());
    printDropped("droppedFrames bench_recording alone", alone);
    print("  its process meanwhile", aloneShare, "%", "(of a core)");
    printDropped("droppedFrames brackwen with bar and meter", withBar);
    print("  its main thread meanwhile", mainShare, "%", "(of a core)");
    print("  the whole process meanwhile", processShare, "%", "(of a core)");
    printDropped("droppedFrames bench_recording alone again", again);
    print("  its process meanwhile", againShare, "%", "(of a core)");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--frame-drag") == 0)
        return frameDrag(argc, argv);
    QCoreApplication application(argc, argv);
    const QString only = argc > 2 && qstrcmp(argv[1], "--only") == 0 ? QString::fromLatin1(argv[2]) : QString();
    if (only.isEmpty() || only == QLatin1String("drag"))
        frameDragOnTwo4KMonitors(argv[0]);
    if (only.isEmpty() || only == QLatin1String("dropped"))
        droppedFrames(20);
    if (!only.isEmpty() && only != QLatin1String("flow"))
        return 0;
    PrivateDesktop desktop({.size = QSize(1920, 1080)});
    if (!desktop.failure().isEmpty()) {
        std::fprintf(stderr, "no desktop: %s\n", qPrintable(desktop.failure()));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        std::fprintf(stderr, "note: $PULSE_SERVER is unset; the recordings have no sound (run under scripts/test-desktop)\n");
    // Something that changes on screen.
    std::unique_ptr<QProcess> clock = desktop.start(QStringLiteral("xclock"), {QStringLiteral("-digital"), QStringLiteral("-update"),
                                                                               QStringLiteral("1"), QStringLiteral("-geometry"),
                                                                               QStringLiteral("800x200+500+400")});

    ResidentBrackwen app(desktop, brackwenProgram(), prepareHome);
    if (!app.waitForLine(QRegularExpression(QStringLiteral("\\[app\\] Launched ")), 0, 20000)) {
        std::fprintf(stderr, "brackwen did not launch: %s\n", qPrintable(app.standardError()));
        return 1;
    }
    QThread::msleep(2000);
    std::printf("brackwen %s on 1920 x 1080, %d processors\n", qPrintable(brackwenProgram()), QThread::idealThreadCount());

    // Hot key → set-up.
    std::vector<double> setUps;
    for (int round = 0; round < 6; ++round) {
        const QList<xcb_window_t> before = app.viewableWindows();
        const qint64 pressed = app.pressAltShift(XK_8);
        const std::optional<qint64> shown = newWindow(app, before, 5000);
        if (!shown) {
            std::fprintf(stderr, "no set-up after the hot key:\n%s\n", qPrintable(app.log().join(QLatin1Char('\n'))));
            return 1;
        }
        setUps.push_back(double(*shown - pressed));
        QThread::msleep(300);
        app.pressKey(XK_Escape);
        windowsBackTo(app, before, 5000);
        QThread::msleep(500);
    }
    print("hotKeyToSetUp firstAfterLaunch", setUps.front(), "ms", "100 ms");
    print("hotKeyToSetUp median of 5", median({setUps.begin() + 1, setUps.end()}), "ms", "100 ms");

    // Return while the recorder is still being readied: a moment after the set-up shows,
    // once it holds the keys.
    {
        print("returnToFirstFrame while readying", returnToFirstFrame(app, 150), "ms", "400 ms");
        QThread::msleep(2000);
        const qsizetype stopFrom = app.log().size();
        app.pressAltShift(XK_8);
        app.waitForLine(handedOn, stopFrom, 20000);
        QThread::msleep(1000);
    }

    // The 60 s recording: Return a second after the set-up showed.
    print("returnToFirstFrame readied", returnToFirstFrame(app, 1000), "ms", "400 ms");

    const qint64 pid = app.processId();
    QThread::msleep(5000);
    QElapsedTimer wall;
    wall.start();
    const double mainBefore = cpuSeconds(pid, pid, false);
    const double processBefore = cpuSeconds(pid, pid, true);
    QThread::msleep(50000);
    const double seconds = double(wall.elapsed()) / 1000;
    print("mainThreadShare while recording", 100 * (cpuSeconds(pid, pid, false) - mainBefore) / seconds, "%", "2 % of a core");
    print("processShare while recording (all threads)", 100 * (cpuSeconds(pid, pid, true) - processBefore) / seconds, "%",
          "(for comparison)");
    QThread::msleep(5000);

    const qsizetype stopFrom = app.log().size();
    const qint64 stopped = app.pressAltShift(XK_8);
    const std::optional<qint64> stored = app.waitForLine(handedOn, stopFrom, 30000);
    print("stopToHandedOn 60 s 1080p30", stored ? double(*stored - stopped) : -1, "ms", "1000 ms");
    for (const QString& line : app.log().mid(stopFrom)) {
        if (line.contains(QStringLiteral("handed on")))
            std::printf("  %s\n", qPrintable(line.section(QLatin1Char(' '), 1)));
    }
    return 0;
}
