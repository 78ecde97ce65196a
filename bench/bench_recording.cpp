// The recorder against `ffmpeg -f x11grab` with libx264/libx265 at the same settings, on
// two cores and on all of them. Each scenario runs on an Xvfb of its own size whose whole
// screen scrolls a page of text-like stripes, so the encoders have work to do. Prints one
// table; nothing here is a test.
//
//     bench_recording [--seconds N]          the table (60 s per run by default)
//     bench_recording --record OUT.mp4 --seconds N [--area X,Y,W,H] [--fps N] [--codec h264|hevc]
//                     [--quality standard|high|maximum]
//                                            one recording of $DISPLAY, its figures on one line
//
// Sound comes from $PULSE_SERVER when one runs (the test desktop's sine speakers and microphone).

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"
#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

extern char** environ;

using namespace tarnwick;

namespace {

struct Figures {
    qint64 captured = -1;
    qint64 written = -1;
    qint64 dropped = -1;
    double encodeMedian = -1;
    double encode95 = -1;
    double cores = -1;
    double drift = -1;
};

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// --- one recording, in this process ----------------------------------------------------

struct RecordArguments {
    QString path;
    int seconds = 10;
    std::optional<QRect> area;
    int fps = 60;
    RecordingSettings::Codec codec = RecordingSettings::Codec::h264;
    RecordingSettings::Quality quality = RecordingSettings::Quality::standard;
};

int record(const RecordArguments& arguments)
{
    XcbConnection x;
    const auto displays = ScreenLayout::current(x).displays();
    if (displays.isEmpty()) {
        std::fprintf(stderr, "bench_recording: no display\n");
        return 1;
    }
    RecordingOptions options;
    if (arguments.area) {
        const QRect a = *arguments.area;
        options.target = RecordingTarget{RecordingTarget::Area{GlobalRect(a.x(), a.y(), a.width(), a.height()),
                                                               displays.first()}};
    } else {
        options.target = RecordingTarget{RecordingTarget::Display{displays.first()}};
    }
    options.settings.framesPerSecond = arguments.fps;
    options.settings.codec = arguments.codec;
    options.settings.quality = arguments.quality;
    options.settings.showsClicks = false;
    options.fileURL = arguments.path;
    LiveScreenRecorder recorder(x);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const qint64 began = HostClock::now();
    if (const auto error = testing::awaitTask(recorder.start(options, [](const RecordingEvent&) {}))) {
        std::fprintf(stderr, "bench_recording: %s\n", qPrintable(logDescription(*error)));
        return 1;
    }
    QEventLoop loop;
    QTimer::singleShot(arguments.seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const auto video = testing::awaitTask(recorder.stop());
    const double wall = double(HostClock::now() - began) / 1e6;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (!video.hasValue()) {
        std::fprintf(stderr, "bench_recording: %s\n", qPrintable(logDescription(video.error())));
        return 1;
    }
    const RecordingStatistics& s = video->statistics;
    const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime)
        - seconds(before.ru_stime);
    std::printf("figures captured=%lld written=%lld dropped=%lld encode50=%.2f encode95=%.2f cores=%.2f drift=%.1f\n",
                qlonglong(s.framesCaptured), qlonglong(s.framesWritten), qlonglong(s.framesDropped),
                s.encodeMillisecondsMedian, s.encodeMilliseconds95, cpu / wall, s.audioDriftMilliseconds);
    std::fflush(stdout);
    return 0;
}

// --- the table -------------------------------------------------------------------------

// Runs a program to its end; its standard output and error, and the processor time it used.
struct Run {
    QByteArray output;
    QByteArray errors;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    bool ok = false;
};

Run runMeasured(const QStringList& command, const QByteArray& display)
{
    Run run;
    QTemporaryDir scratch;
    const QByteArray out = QFile::encodeName(scratch.filePath(QStringLiteral("out")));
    const QByteArray err = QFile::encodeName(scratch.filePath(QStringLiteral("err")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<QByteArray> words;
    for (const QString& word : command)
        words.push_back(word.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    qputenv("DISPLAY", display);
    const qint64 began = HostClock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        }
    }
    run.wallSeconds = double(HostClock::now() - began) / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    QFile o(QString::fromLocal8Bit(out)), e(QString::fromLocal8Bit(err));
    if (o.open(QIODevice::ReadOnly))
        run.output = o.readAll();
    if (e.open(QIODevice::ReadOnly))
        run.errors = e.readAll();
    return run;
}

// An Xvfb of the size asked for, whose screen scrolls a page of stripes at 60 steps a second.
class BusyScreen {
public:
    explicit BusyScreen(QSize size)
    {
        // The first display number with neither a lock nor a socket.
        int number = 140;
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
               || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        const QByteArray name = ":" + QByteArray::number(number);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("Xvfb"),
                       {QString::fromLatin1(name), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-noreset")});
        for (int i = 0; i < 100; ++i) {
            xcb_connection_t* probe = xcb_connect(name.constData(), nullptr);
            const bool up = !xcb_connection_has_error(probe);
            xcb_disconnect(probe);
            if (up) {
                m_name = name;
                break;
            }
            QThread::msleep(50);
        }
        if (m_name.isEmpty())
            return;
        m_painter.reset(QThread::create([this, size] { scroll(size); }));
        m_painter->start();
    }
    ~BusyScreen()
    {
        m_running = false;
        if (m_painter)
            m_painter->wait();
        m_server.kill();
        m_server.waitForFinished();
    }
    QByteArray name() const { return m_name; }

private:
    void scroll(QSize size)
    {
        xcb_connection_t* c = xcb_connect(m_name.constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const int pageHeight = size.height() * 2;
        const xcb_pixmap_t page = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, page, screen->root, uint16_t(size.width()), uint16_t(pageHeight));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, page, 0, nullptr);
        // Lines of "words": short bars of varied length and shade, like a page of text.
        quint32 seed = 12345;
        for (int y = 0; y < pageHeight; y += 18) {
            for (int x = 8; x < size.width();) {
                seed = seed * 1103515245 + 12345;
                const int length = 12 + int(seed >> 16) % 90;
                const uint32_t shade = 0x101010 * (1 + (seed >> 8) % 14);
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &shade);
                const xcb_rectangle_t word{int16_t(x), int16_t(y + 4), uint16_t(length), 10};
                xcb_poly_fill_rectangle(c, page, gc, 1, &word);
                x += length + 8;
            }
        }
        int offset = 0;
        while (m_running) {
            xcb_copy_area(c, page, screen->root, gc, 0, int16_t(offset), 0, 0, uint16_t(size.width()),
                          uint16_t(size.height()));
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            offset = (offset + 3) % size.height();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        xcb_disconnect(c);
    }

    QProcess m_server;
    QByteArray m_name;
    std::atomic<bool> m_running{true};
    std::unique_ptr<QThread> m_painter;
};

struct Scenario {
    const char* name;
    QSize size;
    int fps;
    RecordingSettings::Codec codec;
};

Figures ours(const Scenario& scenario, const QString& cpus, int secondsEach, const QByteArray& display,
             const QString& path)
{
    const QStringList command{QStringLiteral("taskset"), QStringLiteral("-c"), cpus,
                              QCoreApplication::applicationFilePath(), QStringLiteral("--record"), path,
                              QStringLiteral("--seconds"), QString::number(secondsEach), QStringLiteral("--fps"),
                              QString::number(scenario.fps), QStringLiteral("--codec"),
                              rawValue(scenario.codec)};
    const Run run = runMeasured(command, display);
    Figures figures;
    const auto match = QRegularExpression(QStringLiteral(
        "captured=(\\d+) written=(\\d+) dropped=(\\d+) encode50=([\\d.]+) encode95=([\\d.]+) cores=([\\d.]+) drift=([\\d.]+)"))
                           .match(QString::fromUtf8(run.output));
    if (!run.ok || !match.hasMatch()) {
        std::fprintf(stderr, "bench_recording: our run failed: %s\n", run.errors.constData());
        return figures;
    }
    figures.captured = match.captured(1).toLongLong();
    figures.written = match.captured(2).toLongLong();
    figures.dropped = match.captured(3).toLongLong();
    figures.encodeMedian = match.captured(4).toDouble();
    figures.encode95 = match.captured(5).toDouble();
    figures.cores = match.captured(6).toDouble();
    figures.drift = match.captured(7).toDouble();
    return figures;
}

Figures reference(const Scenario& scenario, const QString& cpus, int cores, int secondsEach,
                  const QByteArray& display, const QString& path)
{
    RecordingSettings settings;
    settings.framesPerSecond = scenario.fps;
    settings.codec = scenario.codec;
    settings.quality = RecordingSettings::Quality::standard;
    // The preset we would pick on those cores.
    const auto video = VideoEncoderSettings::make(scenario.size.width(), scenario.size.height(), settings, cores);
    QStringList command{QStringLiteral("taskset"), QStringLiteral("-c"), cpus, QStringLiteral("ffmpeg"),
                        QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
                        QStringLiteral("x11grab"), QStringLiteral("-framerate"), QString::number(scenario.fps),
                        QStringLiteral("-video_size"),
                        QStringLiteral("%1x%2").arg(scenario.size.width()).arg(scenario.size.height()),
                        QStringLiteral("-draw_mouse"), QStringLiteral("1"), QStringLiteral("-i"),
                        QString::fromLocal8Bit(display) + QStringLiteral("+0,0"), QStringLiteral("-t"),
                        QString::number(secondsEach), QStringLiteral("-c:v"),
                        QString::fromLatin1(video.encoder), QStringLiteral("-preset"),
                        QString::fromLatin1(video.preset), QStringLiteral("-b:v"),
                        QString::number(video.bitRate), QStringLiteral("-g"),
                        QString::number(video.maxKeyFrameInterval), QStringLiteral("-bf"), QStringLiteral("0"),
                        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path};
    const Run run = runMeasured(command, display);
    Figures figures;
    if (!run.ok) {
        std::fprintf(stderr, "bench_recording: ffmpeg failed: %s\n", run.errors.right(400).constData());
        return figures;
    }
    const QString log = QString::fromUtf8(run.errors);
    // The last of ffmpeg's progress figures of that name, -1 when it printed none.
    const auto lastCount = [&log](const char* name) -> qint64 {
        QRegularExpressionMatch found;
        for (auto it = QRegularExpression(QLatin1String(name) + QStringLiteral("=\\s*(\\d+)")).globalMatch(log);
             it.hasNext();)
            found = it.next();
        return found.hasMatch() ? found.captured(1).toLongLong() : -1;
    };
    // x11grab takes one picture per tick and ffmpeg fills a late tick by repeating the
    // picture before ("dup"), or throws pictures away ("drop"): either is a tick without a
    // picture of its own, what we count as dropped.
    const qint64 duplicated = std::max<qint64>(0, lastCount("dup"));
    const qint64 thrownAway = std::max<qint64>(0, lastCount("drop"));
    const qint64 frames = lastCount("frame");
    if (frames >= 0) {
        figures.written = frames - duplicated;
        figures.captured = figures.written + thrownAway;
    }
    figures.dropped = duplicated + thrownAway;
    figures.cores = run.cpuSeconds / std::max(1e-3, run.wallSeconds);
    return figures;
}

QString cell(qint64 value)
{
    return value < 0 ? QStringLiteral("-") : QString::number(value);
}

QString cell(double value, int decimals)
{
    return value < 0 ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

int table(int secondsEach)
{
    const int all = int(std::thread::hardware_concurrency());
    const QString allCpus = QStringLiteral("0-%1").arg(all - 1);
    const Scenario scenarios[]{
        {"1080p60 H.264 standard", QSize(1920, 1080), 60, RecordingSettings::Codec::h264},
        {"4K30 H.264 standard", QSize(3840, 2160), 30, RecordingSettings::Codec::h264},
        {"1080p30 HEVC standard", QSize(1920, 1080), 30, RecordingSettings::Codec::hevc},
    };
    std::printf("%d s per run; sound: %s\n", secondsEach,
                qEnvironmentVariableIsSet("PULSE_SERVER") ? "speakers and microphone (ours only)" : "none");
    std::printf("%-24s %-9s %5s %-9s %9s %8s %8s %10s %10s %6s %9s\n", "scenario", "tool", "cores", "preset",
                "captured", "written", "dropped", "enc p50 ms", "enc p95 ms", "CPU", "drift ms");
    QTemporaryDir scratch;
    for (const Scenario& scenario : scenarios) {
        BusyScreen screen(scenario.size);
        if (screen.name().isEmpty()) {
            std::fprintf(stderr, "bench_recording: Xvfb did not start\n");
            return 1;
        }
        QThread::msleep(500);
        for (const auto& [cpus, count] : {std::pair{QStringLiteral("0,1"), 2}, std::pair{allCpus, all}}) {
            const QString ourPath = scratch.filePath(QStringLiteral("ours.mp4"));
            const QString theirPath = scratch.filePath(QStringLiteral("ffmpeg.mp4"));
            const Figures o = ours(scenario, cpus, secondsEach, screen.name(), ourPath);
            const Figures f = reference(scenario, cpus, count, secondsEach, screen.name(), theirPath);
            RecordingSettings settings;
            settings.framesPerSecond = scenario.fps;
            settings.codec = scenario.codec;
            // Both run with the preset we pick for that many cores.
            const QByteArray preset = VideoEncoderSettings::make(scenario.size.width(), scenario.size.height(),
                                                                 settings, count)
                                          .preset;
            for (const auto& [tool, figures] : {std::pair{"brackwen", o}, std::pair{"ffmpeg", f}}) {
                std::printf("%-24s %-9s %5d %-9s %9s %8s %8s %10s %10s %6s %9s\n", scenario.name, tool, count,
                            preset.constData(),
                            qPrintable(cell(figures.captured)), qPrintable(cell(figures.written)),
                            qPrintable(cell(figures.dropped)), qPrintable(cell(figures.encodeMedian, 2)),
                            qPrintable(cell(figures.encode95, 2)), qPrintable(cell(figures.cores, 2)),
                            qPrintable(cell(figures.drift, 1)));
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    int secondsEach = 60;
    RecordArguments recording;
    bool recordOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const QString next = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (a == QLatin1String("--seconds")) {
            secondsEach = recording.seconds = std::max(1, next.toInt());
            ++i;
        } else if (a == QLatin1String("--record")) {
            recordOnly = true;
            recording.path = next;
            ++i;
        } else if (a == QLatin1String("--fps")) {
            recording.fps = std::max(1, next.toInt());
            ++i;
        } else if (a == QLatin1String("--codec")) {
            recording.codec = next == QLatin1String("hevc") ? RecordingSettings::Codec::hevc
                                                            : RecordingSettings::Codec::h264;
            ++i;
        } else if (a == QLatin1String("--quality")) {
            recording.quality = fromRawValue<RecordingSettings::Quality>(next).value_or(recording.quality);
            ++i;
        } else if (a == QLatin1String("--area")) {
            const QStringList parts = next.split(QLatin1Char(','));
            if (parts.size() == 4)
                recording.area = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
            ++i;
        } else {
            std::fprintf(stderr, "usage: bench_recording [--seconds N] | --record OUT.mp4 --seconds N "
                                 "[--area X,Y,W,H] [--fps N] [--codec h264|hevc] [--quality standard|high|maximum]\n");
            return 2;
        }
    }
    return recordOnly ? record(recording) : table(secondsEach);
}
