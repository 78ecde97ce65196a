// brackwen started as the user starts it, on an Xvfb of its own with openbox and a tray
// (trayer), the program's files in the page cache (warm):
//   launch -> tray icon: from starting the process until its icon is embedded and shown in
//     the tray. Goal: 300 ms.
//   of that, until the launch line is logged (the launch sequence done; the rest is the
//     tray embedding the icon), read from the log's time stamp.
//   resident memory 30 s after launch (VmRSS), the application idle. Goal: 60 MB.
// Each figure is taken on all cores and again with the application on two (CPUs 0 and 1,
// as taskset -c 0,1 would run it).
//
//   build/bench/bench_app_launch [launches]     (10 by default)

#include "bench/ChildOnDesktop.h"
#include "tests/support/PrivateDesktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <vector>

namespace {

const QString program = QStringLiteral(BRACKWEN_EXECUTABLE);

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    ~Display() { xcb_disconnect(connection); }
};

QList<xcb_window_t> children(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t* list = xcb_query_tree_children(tree.get());
    return QList<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
}

// WM_CLASS as "instance/class".
QByteArray windowClass(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
        &std::free);
    if (!reply)
        return {};
    QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    return value.replace('\0', '/');
}

bool isViewable(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The first window below `window` whose class starts with the text.
std::optional<xcb_window_t> find(xcb_connection_t* c, xcb_window_t window, const QByteArray& classPrefix)
{
    for (xcb_window_t child : children(c, window)) {
        if (windowClass(c, child).startsWith(classPrefix))
            return child;
        if (const auto found = find(c, child, classPrefix))
            return found;
    }
    return std::nullopt;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::unique_ptr<QProcess> launch(const brackwen::testing::PrivateDesktop& desktop, const QString& home, bool twoCores)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = desktop.environment();
    for (const auto& [variable, folder] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/.config"},
                                           std::pair{"XDG_DATA_HOME", "/.local/share"},
                                           std::pair{"XDG_STATE_HOME", "/.local/state"},
                                           std::pair{"XDG_CACHE_HOME", "/.cache"}, std::pair{"XDG_RUNTIME_DIR", "/runtime"}})
        environment.insert(QString::fromLatin1(variable), home + QString::fromLatin1(folder));
    process->setProcessEnvironment(environment);
    process->setChildProcessModifier([twoCores] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (twoCores) {
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            CPU_SET(0, &cpus);
            CPU_SET(1, &cpus);
            sched_setaffinity(0, sizeof cpus, &cpus);
        }
    });
    process->start(program, {});
    return process;
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(2000);
}

// The time stamp of the last launch line in the log.
std::optional<QDateTime> launchLine(const QString& home)
{
    QFile log(home + QStringLiteral("/.local/state/Brackwen/brackwen.log"));
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->contains("[app] Launched "))
            return QDateTime::fromString(QString::fromLatin1(line->left(line->indexOf(' '))), Qt::ISODateWithMs);
    }
    return std::nullopt;
}

struct Launch {
    double toIcon = 0;       // ms from the start until the icon is embedded in the tray and viewable
    double toLaunchLine = 0; // ms from the start until the launch line's time stamp
};

std::optional<Launch> timeToIcon(const brackwen::testing::PrivateDesktop& desktop, const Display& x, xcb_window_t tray,
                                 const QString& home, bool twoCores, std::unique_ptr<QProcess>& running)
{
    QElapsedTimer timer;
    timer.start();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    running = launch(desktop, home, twoCores);
    while (timer.elapsed() < 10000) {
        if (const auto icon = find(x.connection, tray, "brackwen/"); icon && isViewable(x.connection, *icon)) {
            const double toIcon = double(timer.nsecsElapsed()) / 1e6;
            QThread::msleep(100); // the log line is written by the log's own thread
            const std::optional<QDateTime> line = launchLine(home);
            return Launch{toIcon, line ? double(started.msecsTo(*line)) : 0};
        }
        QThread::usleep(500);
    }
    return std::nullopt;
}

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int launches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    brackwen::testing::PrivateDesktop desktop({.size = QSize(1920, 1080)});
    if (!brackwen::bench::cameUp(desktop))
        return 1;
    auto tray = desktop.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                         QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                                                         QStringLiteral("true"), QStringLiteral("--expand"), QStringLiteral("false")});
    Display x;
    int screen = 0;
    x.connection = xcb_connect(desktop.name().constData(), &screen);
    x.root = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data->root;
    std::optional<xcb_window_t> panel;
    for (int i = 0; i < 100 && !panel; ++i, QThread::msleep(50))
        panel = find(x.connection, x.root, "panel/trayer");
    if (!panel) {
        std::fprintf(stderr, "trayer did not start\n");
        return 1;
    }
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    std::printf("brackwen on Xvfb 1920x1080, openbox, trayer; %d warm launches after one to warm the caches\n", launches);
    for (bool twoCores : {false, true}) {
        std::unique_ptr<QProcess> running;
        timeToIcon(desktop, x, *panel, home.path(), twoCores, running);
        stop(*running);
        std::vector<double> times;
        std::vector<double> toLine;
        for (int i = 0; i < launches; ++i) {
            if (const auto measured = timeToIcon(desktop, x, *panel, home.path(), twoCores, running)) {
                times.push_back(measured->toIcon);
                toLine.push_back(measured->toLaunchLine);
            } else {
                std::fprintf(stderr, "no tray icon within 10 s: %s\n", running->readAllStandardError().constData());
            }
            stop(*running);
        }
        const char* cores = twoCores ? "2 cores (CPUs 0,1)" : "all cores";
        if (!times.empty())
            std::printf("%-20s launch -> tray icon: median %.0f ms, min %.0f ms, max %.0f ms (goal 300 ms)\n", cores,
                        medianOf(times), *std::min_element(times.begin(), times.end()),
                        *std::max_element(times.begin(), times.end()));
        if (!toLine.empty())
            std::printf("%-20s   of which until the launch line: median %.0f ms\n", cores, medianOf(toLine));
        std::fflush(stdout);
        timeToIcon(desktop, x, *panel, home.path(), twoCores, running);
        QThread::sleep(30);
        std::printf("%-20s resident memory 30 s after launch: %.1f MB (goal 60 MB)\n", cores,
                    residentMegabytes(running->processId()));
        std::fflush(stdout);
        stop(*running);
    }
    stop(*tray);
    return 0;
}
