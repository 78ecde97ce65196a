// brackwen started as the user starts it, on an Xvfb of its own with openbox and a tray
// (trayer), the program's files in the page cache (warm):
//   launch -> tray icon: from starting the process until its icon is embedded and shown in
//     the tray. Goal: 300 ms.
//   of that, until the launch line is logged (the launch sequence done; the rest is the
//     tray embedding the icon), read from the log's time stamp.
//   a first launch, each in a home of its own: launch -> tray icon, beside launches in fresh
//     homes whose tour is marked finished (taken in turn with them), so that what the
//     welcome tour costs the tray shows; launch -> tour window mapped, and launch -> tour
//     window painted (three rows across it show at least 90 % of the pixels they show once
//     it has settled). Goal: 300 ms.
//   the memory it holds, resident (RSS) and its share of pages shared with other processes
//     (PSS), the application idle: 30 s after launch (goal: 40 MB RSS); 10 s after three
//     captures through its hot keys (two areas and the full screen), with the three editor
//     windows they opened, and 10 s after the user closed them (Ctrl+W; goal: 60 MB); when the
//     text of an xterm's area, captured through the text hot key, is copied (its engines
//     are still loaded); and 2 min after that text capture (goal: 60 MB). The text is read
//     in a helper process (brackwen --read-text) that leaves a quiet minute after the last
//     reading: its memory is printed beside the application's while it runs, and the two
//     added up.
// Each figure is taken with the application on two, four and eight cores (CPUs 0-1, 0-3 and
// 0-7, as taskset -c would run it; the rest of the desktop on every core), so that what grows
// with the cores shows. Beside it, when flameshot is installed, the same figures
// for its daemon (its captures: the full screen twice and an area through `flameshot gui`;
// it has no text capture, so its last row is 2 min after its last capture).
//
//   build/bench/bench_app_launch [launches] [another brackwen, such as an older build]
//                                [--without-flameshot] [--other-only] [--launch-only]
//     (10 launches by default; the other brackwen is measured the same way, beside it;
//     --other-only measures the other brackwen and not this build's; --launch-only leaves
//     out the memory figures)
// The text capture is timed as the user sees it: from the text hot key, through an area
// dragged in 300 ms once the overlay is up, until the text is on the clipboard (another
// client sees the clipboard's new owner).
//
// Run it with a session bus (dbus-run-session), which flameshot needs.

#include "bench/ChildOnDesktop.h"
#include "bench/ClipboardReader.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <vector>

namespace {

// A program measured: brackwen, another build of it, or flameshot's daemon.
struct Subject {
    QString name;
    QString program;
    QByteArray trayClass;  // the class its tray icon's window starts with
    bool isBrackwen = true;
};

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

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

// _NET_WM_NAME, the title Qt gives a window ("Welcome — Brackwen").
QByteArray windowTitle(const brackwen::testing::X11Client& x, xcb_window_t window)
{
    xcb_connection_t* c = x.get();
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 0, 64),
                               nullptr),
        &std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The welcome tour's window, viewable: brackwen's class and the tour's title.
// The window manager's list of clients is one request, where walking the whole tree every
// few milliseconds kept the X server from the launch measured.
std::optional<xcb_window_t> findTour(const brackwen::testing::X11Client& x)
{
    for (xcb_window_t client : x.clientList()) {
        if (windowClass(x.get(), client).startsWith("brackwen/") && windowTitle(x, client).startsWith("Welcome")
            && isViewable(x.get(), client))
            return client;
    }
    return std::nullopt;
}

// Three rows across the window, a quarter, half and three quarters down, as they are on
// screen (nothing composites: an unpainted window shows what lay below it).
QByteArray rowsOf(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry)
        return {};
    QByteArray rows;
    for (int quarter = 1; quarter <= 3; ++quarter) {
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(geometry->height * quarter / 4),
                                              geometry->width, 1, ~0u),
                                nullptr),
            &std::free);
        if (image)
            rows.append(reinterpret_cast<const char*>(xcb_get_image_data(image.get())), xcb_get_image_data_length(image.get()));
    }
    return rows;
}

// The share of 32-bit pixels that two samples of the same rows have in common.
double alike(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.size() < 4)
        return 0;
    qsizetype same = 0;
    for (qsizetype i = 0; i + 4 <= a.size(); i += 4)
        same += std::memcmp(a.constData() + i, b.constData() + i, 4) == 0;
    return double(same) / double(a.size() / 4);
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

// The tour finished, as for a user who has been through it: its window is not measured here.
void markTourFinished(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/.config/quillmere"));
    QFile file(home + QStringLiteral("/.config/quillmere/defaults.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(R"({"generalSettings": {"onboardingFinished": true}})");
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// "4 cores (CPUs 0-3)".
QByteArray coresLabel(int cores)
{
    return QByteArray::number(cores) + " cores (CPUs 0-" + QByteArray::number(cores - 1) + ')';
}

std::unique_ptr<QProcess> launch(const brackwen::testing::PrivateDesktop& desktop, const Subject& subject,
                                 const QString& home, int cores)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = desktop.environment();
    for (const auto& [variable, folder] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/.config"},
                                           std::pair{"XDG_DATA_HOME", "/.local/share"},
                                           std::pair{"XDG_STATE_HOME", "/.local/state"},
                                           std::pair{"XDG_CACHE_HOME", "/.cache"}, std::pair{"XDG_RUNTIME_DIR", "/runtime"}})
        environment.insert(QString::fromLatin1(variable), home + QString::fromLatin1(folder));
    process->setProcessEnvironment(environment);
    process->setChildProcessModifier([cores] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        for (int cpu = 0; cpu < cores; ++cpu)
            CPU_SET(cpu, &cpus);
        sched_setaffinity(0, sizeof cpus, &cpus);
    });
    process->start(subject.program, {});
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
    double toTourMapped = 0; // ms from the start until the tour's window is viewable (when waited for)
    double toTourPainted = 0; // ms from the start until it shows (nearly) what it shows once settled
};

// The tour's rows as sampled while it came up; painted is the first sample from which every
// later one is at least 90 % like the last (a focus ring drawn later does not count).
class TourSamples {
public:
    void add(double at, QByteArray rows)
    {
        if (!m_samples.empty() && m_samples.back().second == rows)
            return;
        m_samples.emplace_back(at, std::move(rows));
        m_lastChange = at;
    }
    double lastChange() const { return m_lastChange; }
    double painted() const
    {
        if (m_samples.empty())
            return 0;
        double at = m_samples.back().first;
        for (auto sample = m_samples.crbegin(); sample != m_samples.crend(); ++sample) {
            if (alike(sample->second, m_samples.back().second) < 0.9)
                break;
            at = sample->first;
        }
        return at;
    }

private:
    std::vector<std::pair<double, QByteArray>> m_samples;
    double m_lastChange = 0;
};

// Until the tray icon shows; with `withTour` also until the tour's window is mapped and has
// not changed for 300 ms.
std::optional<Launch> timeToIcon(const brackwen::testing::PrivateDesktop& desktop, const brackwen::testing::X11Client& x, xcb_window_t tray,
                                 const Subject& subject, const QString& home, int cores,
                                 std::unique_ptr<QProcess>& running, bool withTour = false)
{
    QElapsedTimer timer;
    timer.start();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    running = launch(desktop, subject, home, cores);
    const auto now = [&timer] { return double(timer.nsecsElapsed()) / 1e6; };
    Launch measured;
    std::optional<xcb_window_t> tour;
    TourSamples samples;
    // The whole tree and the tour's pixels are read every 2 ms only: the X server that answers
    // here also serves the application, the window manager and the tray.
    double lastLook = -2;
    while (timer.elapsed() < 10000) {
        if (measured.toIcon == 0) {
            if (const auto icon = find(x.get(), tray, subject.trayClass); icon && isViewable(x.get(), *icon))
                measured.toIcon = now();
        }
        if (withTour && now() - lastLook >= 2) {
            lastLook = now();
            if (!tour && (tour = findTour(x)))
                measured.toTourMapped = now();
            if (tour)
                samples.add(now(), rowsOf(x.get(), *tour));
        }
        const bool tourSettled = !withTour || (tour && now() - samples.lastChange() >= 300);
        if (measured.toIcon != 0 && tourSettled) {
            measured.toTourPainted = samples.painted();
            if (!subject.isBrackwen)
                return measured;
            QThread::msleep(100); // the log line is written by the log's own thread
            const std::optional<QDateTime> line = launchLine(home);
            measured.toLaunchLine = line ? double(started.msecsTo(*line)) : 0;
            return measured;
        }
        QThread::usleep(500);
    }
    return std::nullopt;
}

struct Memory {
    double resident = 0;      // MiB
    double proportional = 0;  // MiB
};

Memory memoryOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    Memory memory;
    if (!rollup.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const double megabytes = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024;
        if (line.startsWith("Rss:"))
            memory.resident = megabytes;
        else if (line.startsWith("Pss:"))
            memory.proportional = megabytes;
    }
    return memory;
}

// The application's text reader process while one runs ("brackwen --read-text").
std::optional<qint64> textReaderOf(qint64 pid)
{
    return brackwen::testing::childWithArgument(pid, "--read-text");
}

// Checks every 50 ms until the condition holds; false when the time ran out first.
bool within(int seconds, const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(50);
    }
    return true;
}

int filesUnder(const QString& folder, const QString& pattern)
{
    int count = 0;
    for (QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}

// The time the last text capture took, from the picture to the copied text, as logged.
QByteArray lastReadingTime(const QString& home)
{
    QFile log(home + QStringLiteral("/.local/state/Brackwen/brackwen.log"));
    if (!log.open(QIODevice::ReadOnly))
        return "?";
    const QByteArray text = log.readAll();
    const qsizetype line = text.lastIndexOf("[ocr] OCR: ");
    const qsizetype end = text.indexOf('\n', line);
    const QByteArray reading = text.mid(line, end - line);
    return reading.mid(reading.lastIndexOf(", ") + 2);
}

int logLines(const QString& home, const QByteArray& text)
{
    QFile log(home + QStringLiteral("/.local/state/Brackwen/brackwen.log"));
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(text)) : 0;
}

using brackwen::testing::drag;
using brackwen::testing::xdotool;

bool overlayUp(const QString& home, int before)
{
    return within(10, [&] { return logLines(home, "[perf] Overlay up") > before; });
}

// Two area captures and one of the full screen, each through its hot key and waited for in
// the history and until its delivery ended (a hot key pressed before that is ignored); false
// when one did not arrive.
bool picturesWithBrackwen(const brackwen::testing::PrivateDesktop& desktop, const QString& home)
{
    const QString history = home + QStringLiteral("/.local/share/quillmere/History");
    const auto arrived = [&](int captures, int deliveries) {
        return within(20, [&] {
            return filesUnder(history, QStringLiteral("capture.png")) > captures
                && logLines(home, "[perf] Deliver ") > deliveries;
        });
    };
    for (int i = 0; i < 2; ++i) {
        const int captures = filesUnder(history, QStringLiteral("capture.png"));
        const int deliveries = logLines(home, "[perf] Deliver ");
        const int overlays = logLines(home, "[perf] Overlay up");
        xdotool(desktop, {QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400"), QStringLiteral("key"),
                          QStringLiteral("alt+shift+d")});
        if (!overlayUp(home, overlays))
            return false;
        drag(desktop, {200 + 40 * i, 150}, {1100, 700});
        if (!arrived(captures, deliveries))
            return false;
    }
    const int captures = filesUnder(history, QStringLiteral("capture.png"));
    const int deliveries = logLines(home, "[perf] Deliver ");
    xdotool(desktop, {QStringLiteral("key"), QStringLiteral("alt+shift+3")});
    return arrived(captures, deliveries);
}

// brackwen's editor windows, as the window manager lists them: its normal windows (the
// cards and toasts are utility windows, the tray icon is not managed).
QList<xcb_window_t> editorWindows(const brackwen::testing::X11Client& x)
{
    QList<xcb_window_t> editors;
    for (xcb_window_t window : x.clientList()) {
        if (!windowClass(x.get(), window).startsWith("brackwen/"))
            continue;
        const QList<QByteArray> types = x.atoms(window, "_NET_WM_WINDOW_TYPE");
        if (types.isEmpty() || types.contains("_NET_WM_WINDOW_TYPE_NORMAL"))
            editors.append(window);
    }
    return editors;
}

// Closes every editor window as the user does, each brought forward and sent Ctrl+W; false
// when one is still there after 20 s.
bool closeEditors(const brackwen::testing::PrivateDesktop& desktop, const brackwen::testing::X11Client& x)
{
    for (xcb_window_t window : editorWindows(x))
        xdotool(desktop, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window),
                          QStringLiteral("key"), QStringLiteral("ctrl+w")});
    return within(20, [&] { return editorWindows(x).isEmpty(); });
}

// The text of the xterm's area through the text hot key, its area dragged in 300 ms once the
// overlay is up; ms from the key until the text is on the clipboard, or nothing when it did
// not arrive.
std::optional<double> textWithBrackwen(const brackwen::testing::PrivateDesktop& desktop, const QString& home)
{
    brackwen::bench::ClipboardReader clipboard(desktop.name());
    clipboard.take();
    const int overlays = logLines(home, "[perf] Overlay up");
    const int readings = logLines(home, "[ocr] OCR: ");
    QElapsedTimer sincePress;
    sincePress.start();
    xdotool(desktop, {QStringLiteral("key"), QStringLiteral("alt+shift+2")});
    if (!overlayUp(home, overlays))
        return std::nullopt;
    drag(desktop, {10, 10}, {900, 560}, {.steps = 10, .pause = 0.025, .beforeRelease = 0.05});
    if (!within(60, [&] { return clipboard.ownedByAnother(); }))
        return std::nullopt;
    const double toClipboard = double(sincePress.nsecsElapsed()) / 1e6;
    if (!within(10, [&] { return logLines(home, "[ocr] OCR: ") > readings; }))
        return std::nullopt;
    return toClipboard;
}

// The full screen twice and an area through `flameshot gui`, each saved into the folder.
bool picturesWithFlameshot(const brackwen::testing::PrivateDesktop& desktop, const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < 2; ++i) {
        const int saved = filesUnder(folder, QStringLiteral("*.png"));
        desktop.run(QStringLiteral("flameshot"), {QStringLiteral("full"), QStringLiteral("-p"), folder});
        if (!within(20, [&] { return filesUnder(folder, QStringLiteral("*.png")) > saved; }))
            return false;
    }
    const int saved = filesUnder(folder, QStringLiteral("*.png"));
    auto gui = desktop.start(QStringLiteral("flameshot"), {QStringLiteral("gui"), QStringLiteral("-p"), folder});
    QThread::sleep(2);  // its overlay has no signal we can wait for from here
    drag(desktop, {200, 150}, {1100, 700});
    xdotool(desktop, {QStringLiteral("key"), QStringLiteral("Return")});
    return within(20, [&] { return filesUnder(folder, QStringLiteral("*.png")) > saved; });
}

// A home as a first launch finds it: nothing in it but the runtime folder.
std::unique_ptr<QTemporaryDir> freshHome()
{
    auto home = std::make_unique<QTemporaryDir>();
    QDir().mkpath(home->filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home->filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return home;
}

// First launches, each in a fresh home, until the tray icon and the painted tour; in turn
// with them launches in fresh homes whose tour is marked finished, until the tray icon.
void measureFirstLaunches(const brackwen::testing::PrivateDesktop& desktop, const brackwen::testing::X11Client& x, xcb_window_t tray,
                          const Subject& subject, int coreCount, int launches)
{
    const QByteArray label = coresLabel(coreCount);
    const char* cores = label.constData();
    std::vector<double> icons;
    std::vector<double> mapped;
    std::vector<double> painted;
    std::vector<double> finishedIcons;
    for (int i = 0; i < launches; ++i) {
        std::unique_ptr<QProcess> running;
        const std::unique_ptr<QTemporaryDir> finishedHome = freshHome();
        markTourFinished(finishedHome->path());
        if (const auto measured = timeToIcon(desktop, x, tray, subject, finishedHome->path(), coreCount, running))
            finishedIcons.push_back(measured->toIcon);
        stop(*running);
        const std::unique_ptr<QTemporaryDir> home = freshHome();
        if (const auto measured = timeToIcon(desktop, x, tray, subject, home->path(), coreCount, running, true)) {
            icons.push_back(measured->toIcon);
            mapped.push_back(measured->toTourMapped);
            painted.push_back(measured->toTourPainted);
        } else {
            std::fprintf(stderr, "no tray icon and welcome tour within 10 s: %s\n", running->readAllStandardError().constData());
        }
        stop(*running);
    }
    if (icons.empty())
        return;
    const double icon = medianOf(icons);
    const double finishedIcon = medianOf(finishedIcons);
    std::printf("%-12s %-20s first launch -> tray icon: median %.0f ms, min %.0f ms, max %.0f ms "
                "(%.0f ms in a fresh home with the tour finished: %.2fx)\n",
                qPrintable(subject.name), cores, icon, *std::min_element(icons.begin(), icons.end()),
                *std::max_element(icons.begin(), icons.end()), finishedIcon, finishedIcon > 0 ? icon / finishedIcon : 0.0);
    std::printf("%-12s %-20s first launch -> tour mapped: median %.0f ms; painted: median %.0f ms, min %.0f ms, "
                "max %.0f ms (goal 300 ms)\n",
                qPrintable(subject.name), cores, medianOf(mapped), medianOf(painted),
                *std::min_element(painted.begin(), painted.end()), *std::max_element(painted.begin(), painted.end()));
    std::fflush(stdout);
}

void printMemory(const Subject& subject, const char* cores, const char* when, const Memory& memory, const char* goal)
{
    std::printf("%-12s %-20s %-34s RSS %6.1f MiB (%5.1f MB)  PSS %6.1f MiB%s\n", qPrintable(subject.name), cores, when,
                memory.resident, memory.resident * 1.048576, memory.proportional, goal);
    std::fflush(stdout);
}

// The application's memory and, while it runs, its text reader's beside it and added up.
void printMemoryWithReader(const Subject& subject, const char* cores, const char* when, qint64 pid, const char* goal)
{
    const Memory app = memoryOf(pid);
    printMemory(subject, cores, when, app, goal);
    const std::optional<qint64> reader = textReaderOf(pid);
    if (!reader) {
        std::printf("%-12s %-20s   %-32s none running\n", qPrintable(subject.name), cores, "text reader process:");
        std::fflush(stdout);
        return;
    }
    const Memory helper = memoryOf(*reader);
    printMemory(subject, cores, "  text reader process:", helper, "");
    printMemory(subject, cores, "  application + text reader:",
                {app.resident + helper.resident, app.proportional + helper.proportional}, "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool withoutFlameshot = arguments.removeAll(QStringLiteral("--without-flameshot")) > 0;
    const bool otherOnly = arguments.removeAll(QStringLiteral("--other-only")) > 0;
    const bool launchOnly = arguments.removeAll(QStringLiteral("--launch-only")) > 0;
    const int launches = arguments.size() > 0 ? std::max(1, arguments[0].toInt()) : 10;
    brackwen::testing::PrivateDesktop desktop({.size = QSize(1920, 1080)});
    if (!brackwen::bench::cameUp(desktop))
        return 1;
    auto tray = desktop.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                         QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                                                         QStringLiteral("true"), QStringLiteral("--expand"), QStringLiteral("false")});
    const brackwen::testing::X11Client x(desktop.name());
    // Out of the way of the tour's window, which would otherwise open under the pointer.
    xdotool(desktop, {QStringLiteral("mousemove"), QStringLiteral("1910"), QStringLiteral("1070")});
    std::optional<xcb_window_t> panel;
    for (int i = 0; i < 100 && !panel; ++i, QThread::msleep(50))
        panel = find(x.get(), x.root(), "panel/trayer");
    if (!panel) {
        std::fprintf(stderr, "trayer did not start\n");
        return 1;
    }
    // Text for the text capture: a long listing in an xterm at the top left.
    auto text = desktop.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("110x36+0+0"),
                                                         QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                         QStringLiteral("ls -l /usr/lib/x86_64-linux-gnu | head -34; "
                                                                        "exec sleep 100000")});

    std::vector<Subject> subjects;
    if (!otherOnly || arguments.size() < 2)
        subjects.push_back({QStringLiteral("brackwen"), QStringLiteral(BRACKWEN_EXECUTABLE), "brackwen/"});
    if (arguments.size() > 1) {
        subjects.push_back({QStringLiteral("other"), arguments[1], "brackwen/"});
        std::printf("other: %s\n", qPrintable(arguments[1]));
    }
    if (!withoutFlameshot && !QStandardPaths::findExecutable(QStringLiteral("flameshot")).isEmpty())
        subjects.push_back({QStringLiteral("flameshot"), QStringLiteral("flameshot"), "flameshot/", false});

    // The core counts the machine has; the application runs on the first CPUs of the process's own.
    std::vector<int> coreCounts;
    for (const int cores : {2, 4, 8}) {
        if (cores <= QThread::idealThreadCount())
            coreCounts.push_back(cores);
        else
            std::printf("%d cores: not measured, the machine has %d\n", cores, QThread::idealThreadCount());
    }
    std::printf("on Xvfb 1920x1080, openbox, trayer; %d warm launches after one to warm the caches\n", launches);
    for (const Subject& subject : subjects) {
        for (const int coreCount : coreCounts) {
            const std::unique_ptr<QTemporaryDir> home = freshHome();
            const QByteArray label = coresLabel(coreCount);
            const char* cores = label.constData();
            if (subject.isBrackwen)
                markTourFinished(home->path());
            std::unique_ptr<QProcess> running;
            timeToIcon(desktop, x, *panel, subject, home->path(), coreCount, running);
            stop(*running);
            std::vector<double> times;
            std::vector<double> toLine;
            for (int i = 0; i < launches; ++i) {
                if (const auto measured = timeToIcon(desktop, x, *panel, subject, home->path(), coreCount, running)) {
                    times.push_back(measured->toIcon);
                    toLine.push_back(measured->toLaunchLine);
                } else {
                    std::fprintf(stderr, "no tray icon within 10 s: %s\n", running->readAllStandardError().constData());
                }
                stop(*running);
            }
            if (!times.empty())
                std::printf("%-12s %-20s launch -> tray icon: median %.0f ms, min %.0f ms, max %.0f ms (goal 300 ms)\n",
                            qPrintable(subject.name), cores, medianOf(times), *std::min_element(times.begin(), times.end()),
                            *std::max_element(times.begin(), times.end()));
            if (!toLine.empty() && subject.isBrackwen)
                std::printf("%-12s %-20s   of which until the launch line: median %.0f ms\n", qPrintable(subject.name),
                            cores, medianOf(toLine));
            std::fflush(stdout);
            if (subject.isBrackwen)
                measureFirstLaunches(desktop, x, *panel, subject, coreCount, launches);
            if (launchOnly)
                continue;

            if (!timeToIcon(desktop, x, *panel, subject, home->path(), coreCount, running))
                continue;
            const qint64 pid = running->processId();
            QThread::sleep(30);
            printMemory(subject, cores, "30 s after launch", memoryOf(pid), " (goal 40 MB RSS)");
            const auto failed = [&](const char* what) {
                std::printf("%-12s %-20s %s did not arrive\n", qPrintable(subject.name), cores, what);
                std::fflush(stdout);
            };
            const int editorsBefore = logLines(home->path(), "[perf] Editor up");
            if (!(subject.isBrackwen ? picturesWithBrackwen(desktop, home->path())
                                     : picturesWithFlameshot(desktop, home->filePath(QStringLiteral("shots"))))) {
                failed("the captures");
                stop(*running);
                continue;
            }
            QElapsedTimer sinceCaptures;
            sinceCaptures.start();
            // Each capture opens its editor (the first two are up by now); a build from before the
            // editor opens none, and its row is taken 10 s after the captures all the same.
            const bool editorsOpen = subject.isBrackwen && within(10, [&] {
                return logLines(home->path(), "[perf] Editor up") >= editorsBefore + 3 && editorWindows(x).size() >= 3;
            });
            QThread::msleep(std::max<qint64>(0, 10000 - sinceCaptures.elapsed()));
            if (editorsOpen) {
                printMemory(subject, cores, "10 s after 3 captures, editors open", memoryOf(pid), "");
                if (!closeEditors(desktop, x)) {
                    failed("the editors' close");
                    stop(*running);
                    continue;
                }
                QThread::sleep(10);
                printMemory(subject, cores, "10 s after the editors closed", memoryOf(pid), " (goal 60 MB)");
            } else {
                printMemory(subject, cores, "10 s after 3 captures", memoryOf(pid),
                            subject.isBrackwen ? " (goal 60 MB; no three editors came up)" : " (goal 60 MB)");
            }
            if (!subject.isBrackwen) {
                QThread::sleep(110);
                printMemory(subject, cores, "2 min after its last capture", memoryOf(pid), " (goal 60 MB)");
                stop(*running);
                continue;
            }
            const std::optional<double> textTime = textWithBrackwen(desktop, home->path());
            if (!textTime) {
                failed("the text capture");
                stop(*running);
                continue;
            }
            QElapsedTimer sinceText;
            sinceText.start();
            printMemoryWithReader(subject, cores, "when the text is copied", pid, "");
            std::printf("%-12s %-20s   the first text capture: hot key -> text on the clipboard %.0f ms (the area "
                        "dragged in 300 ms once the overlay was up); it read an 890x550 area of an xterm in %s\n",
                        qPrintable(subject.name), cores, *textTime, lastReadingTime(home->path()).constData());
            QThread::msleep(std::max<qint64>(0, 120000 - sinceText.elapsed()));
            printMemoryWithReader(subject, cores, "2 min after the text capture", pid, " (goal 60 MB)");
            stop(*running);
        }
    }
    stop(*text);
    stop(*tray);
    return 0;
}
