// The main road: a captured 3840 x 2160 picture delivered with copy and save on, step by step
// (clipboard taken, PNG ready, history written, file saved, delivery done), in PNG and in JPEG;
// then history() over 10,000 captures with a warm and a cold page cache, and the clean-up of
// 5,000 expired captures. Prints Google Benchmark's lines, then a table; run on all cores, it
// runs itself again on two (taskset -c 0,1) and prints that table too.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LivePasteboard.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "bench/SyntheticScreenshot.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace tarnwick;
using Clock = std::chrono::steady_clock;
using tarnwick::testing::awaitTask;

namespace {

// The double result keeps fractions of a millisecond: two points 1,500 microseconds apart give
// 1.5.
double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// When each step of one delivery was reached.
struct Marks {
    // Guards the fields below. The thread started in TimedPasteboard marks pngReady on its own, so
    // it can run at the same time as the other marks.
    std::mutex mutex;
    // Like the other steps, empty until reached since the last clear(), so a reader must know that
    // the step took place before dereferencing it.
    std::optional<Clock::time_point> clipboardTaken;
    std::optional<Clock::time_point> pngReady;
    std::optional<Clock::time_point> historyStart;
    std::optional<Clock::time_point> historyWritten;
    std::optional<Clock::time_point> fileSaved;

    // The step must be one of this object's own fields, because the lock covers nothing else.
    // Marking it again overwrites the earlier time.
    void mark(std::optional<Clock::time_point>& step)
    {
        std::lock_guard lock(mutex);
        step = Clock::now();
    }
    // Called before each measured delivery, so that a time from the previous one can't be read as
    // belonging to the next.
    void clear()
    {
        std::lock_guard lock(mutex);
        clipboardTaken = pngReady = historyStart = historyWritten = fileSaved = std::nullopt;
    }
};

// The live clipboard, noting when it was taken and when the PNG behind it was there.
class TimedPasteboard : public Pasteboarding {
public:
    explicit TimedPasteboard(Marks& marks) : m_marks(marks) { }
    ~TimedPasteboard() override
    {
        // The waiter writes through m_marks and captures this, so it has to end before any member
        // goes. Destroying a joinable std::thread would also end the program.
        if (m_waiter.joinable())
            m_waiter.join();
    }

    void copyImage(const QByteArray& pngData) override { m_live.copyImage(pngData); }
    void copyPendingImage(const QFuture<QByteArray>& pngData) override
    {
        m_live.copyPendingImage(pngData);
        // Marked once the live call has returned, so the time covers handing over the pending
        // picture and not the encoding behind it.
        m_marks.mark(m_marks.clipboardTaken);
        // Assigning to a std::thread that is still joinable calls std::terminate, so the waiter of
        // the previous copy is joined first.
        if (m_waiter.joinable())
            m_waiter.join();
        // A thread of its own: one of the pool's would be missing from the delivery.
        m_waiter = std::thread([this, future = pngData]() mutable {
            // The lambda owns a copy of the future, so the caller's reference may end earlier. It
            // is mutable because waitForFinished() is not const.
            future.waitForFinished();
            m_marks.mark(m_marks.pngReady);
        });
    }
    void copyText(const QString& text) override { m_live.copyText(text); }
    void copyFile(const QString& path) override { m_live.copyFile(path); }
    std::optional<ImageDecoder::Decoded> readImage() const override { return m_live.readImage(); }

private:
    // Held by reference, so the Marks must be declared before this object and outlive it, as they
    // do in deliver() and HistoryFixture.
    Marks& m_marks;
    LivePasteboard m_live;
    std::thread m_waiter;
};

// The live store, noting when the history write and the user's file were done.
class TimedStore : public LiveCaptureStore {
public:
    TimedStore(QString root, Marks& marks) : LiveCaptureStore(std::move(root)), m_marks(marks) { }

    QUrl saveToHistory(const QByteArray& pngData, const CaptureRecord& record) const override
    {
        // Marking the entry separates the store's own work from the wait before it. With entry at
        // 40 ms and return at 55 ms, deliver() adds 15 to history_write_ms and 55 to history_ms.
        m_marks.mark(m_marks.historyStart);
        QUrl url = LiveCaptureStore::saveToHistory(pngData, record);
        m_marks.mark(m_marks.historyWritten);
        return url;
    }
    QUrl exportData(const QByteArray& data, const QString& baseName, const QString& suffix, const QString& ext,
                    const QUrl& folder) const override
    {
        QUrl url = LiveCaptureStore::exportData(data, baseName, suffix, ext, folder);
        // Marked whatever the returned URL says. Whether the save worked is judged in deliver()
        // through saveError.
        m_marks.mark(m_marks.fileSaved);
        return url;
    }

private:
    Marks& m_marks;
};

class Silence : public SoundPlaying {
public:
    void play(CaptureSound) override { }
};

const QImage& screenshot()
{
    // Built on the first call and kept for the whole process, so the PNG and JPEG runs deliver the
    // same pixels and making the picture stays outside the timed stretch.
    static const QImage image = [] {
        QImage made = brackwen::bench::SyntheticScreenshot::make(3840, 2160);
        made.setColorSpace(QColorSpace(QColorSpace::SRgb));
        return made;
    }();
    return image;
}

// --- Delivery ------------------------------------------------------------------------------

void deliver(benchmark::State& state, ImageFormat format)
{
    // The locals below depend on the ones above them and are destroyed in reverse: the library
    // goes before the store, pasteboard and marks it works with, and the directory is removed
    // last.
    QTemporaryDir dir;
    kestrin::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    SettingsStore settings(defaults);
    QDir().mkpath(dir.filePath(QStringLiteral("Saved")));
    settings.setSaveFolder(dir.filePath(QStringLiteral("Saved")));
    settings.changeScreenshot([format](ScreenshotSettings& s) {
        s.format = format;
        s.copyToClipboard = true;
        s.saveToFile = true;
        s.playSound = false;
    });
    Marks marks;
    TimedStore store(dir.filePath(QStringLiteral("History")), marks);
    TimedPasteboard pasteboard(marks);
    Silence silence;
    CaptureLibrary library(pasteboard, store, silence, settings, dir.filePath(QStringLiteral("Shared Captures")));
    CapturedImage captured;
    captured.image = screenshot();
    captured.mode = CaptureMode::fullscreen;
    captured.date = QDateTime::currentDateTimeUtc();

    std::map<std::string, double> sums;
    // Its result and time are not used, and the marks it leaves are wiped by clear() at the top of
    // the loop.
    awaitTask(library.deliver(captured)); // the first one starts the pool's threads
    for (auto _ : state) {
        marks.clear();
        const Clock::time_point start = Clock::now();
        const auto delivered = awaitTask(library.deliver(captured));
        const Clock::time_point end = Clock::now();
        // This check comes before the marks are read, since a failed delivery may have left steps
        // empty. SkipWithError reports the run as failed, and returning here also leaves its
        // counters unset.
        if (!delivered || delivered->saveError) {
            state.SkipWithError("the delivery failed");
            return;
        }
        // Manual time is given in seconds, hence the division: 85 ms is passed as 0.085.
        state.SetIterationTime(millisecondsBetween(start, end) / 1000);
        // Released at the end of each pass. The mutex is not recursive, so holding it into the
        // next pass would block marks.clear().
        std::lock_guard lock(marks.mutex);
        sums["clipboard_ms"] += millisecondsBetween(start, *marks.clipboardTaken);
        sums["png_ms"] += millisecondsBetween(start, *marks.pngReady);
        sums["history_write_ms"] += millisecondsBetween(*marks.historyStart, *marks.historyWritten);
        sums["history_ms"] += millisecondsBetween(start, *marks.historyWritten);
        sums["saved_ms"] += millisecondsBetween(start, *marks.fileSaved);
        sums["total_ms"] += millisecondsBetween(start, end);
    }
    // kAvgIterations divides by the number of passes, so a sum of 960 ms over 12 deliveries is
    // reported as 80.
    for (const auto& [name, sum] : sums)
        state.counters[name] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
}
// The registered name begins with "deliver/" followed by the case name. printTable() picks its
// rows and the format column from that, so renaming the function or the case changes the table.
BENCHMARK_CAPTURE(deliver, png, ImageFormat::png)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deliver, jpeg, ImageFormat::jpeg)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- History ---------------------------------------------------------------------------------

CaptureRecord record(int index, const QDateTime& newest)
{
    CaptureRecord r;
    r.id = QUuid::createUuid();
    // One minute between captures: index 0 is the newest and index 4,999 lies about three and a
    // half days earlier. cleanUp() counts on this spread being well below its 30 days.
    r.date = newest.addSecs(-qint64(index) * 60);
    r.mode = QStringLiteral("area");
    r.pixelWidth = 2880;
    r.pixelHeight = 1800;
    r.scale = 2;
    r.appName = QStringLiteral("Files");
    r.windowTitle = QStringLiteral("Documents — Project notes");
    return r;
}

void writeOrFail(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A file that can't be opened or a write that falls short ends the whole program through
    // qFatal, rather than letting a smaller history be timed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the benchmark history at %s", qPrintable(path));
}

// Written directly rather than through the store, so that building it costs no flushes.
void writeHistory(const QString& root, int count, const QDateTime& newest)
{
    // Used only to ask where a record belongs, so the folders follow the store's own layout and
    // the library can find them.
    const LiveCaptureStore layout(root);
    for (int i = 0; i < count; ++i) {
        const CaptureRecord r = record(i, newest);
        const QString folder = layout.historyFolder(r);
        QDir().mkpath(folder);
        writeOrFail(folder + QStringLiteral("/meta.json"), LiveCaptureStore::encodedRecord(r));
        // Four bytes stand in for the picture, which keeps thousands of captures cheap to create.
        // They can't be decoded as an image.
        writeOrFail(folder + QStringLiteral("/capture.png"), QByteArrayLiteral("\x89PNG"));
    }
}

// The page cache dropped as a whole when this process may (root), else each record's pages.
QString dropCaches(const QString& root)
{
    ::sync();
    // The sync above matters for both ways, since the kernel only discards clean pages and freshly
    // written ones would stay cached.
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2)
        return QStringLiteral("all caches dropped");
    // Walks the two folder levels under the root and advises on each meta.json alone; capture.png
    // and the directories themselves stay as they are.
    for (const QString& month : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& capture : QDir(root + u'/' + month).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray path = QFile::encodeName(root + u'/' + month + u'/' + capture + QStringLiteral("/meta.json"));
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            // A capture without a readable meta.json is passed over. Offset 0 with length 0 means
            // the whole file.
            if (fd >= 0) {
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
    }
    return QStringLiteral("record pages dropped");
}

// Members are initialised in the order declared, and later ones use earlier ones: defaults and
// store need dir, pasteboard needs marks, library needs nearly all of them. Reordering them would
// hand out objects that don't exist yet.
struct HistoryFixture {
    QTemporaryDir dir;
    kestrin::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings{defaults};
    LiveCaptureStore store{dir.filePath(QStringLiteral("History"))};
    Marks marks;
    TimedPasteboard pasteboard{marks};
    Silence silence;
    CaptureLibrary library{pasteboard, store, silence, settings, dir.filePath(QStringLiteral("Shared Captures"))};
};

// Set by the cold run of history() and read by printTable(). It stays empty when a filter leaves
// that run out, and the table then says "not run".
QString coldMethod;

void history(benchmark::State& state, bool cold)
{
    HistoryFixture fixture;
    // Outside the loop, so building the history is not timed. The warm case relies on these files
    // having just been written and still being in the page cache.
    writeHistory(fixture.store.root(), 10'000, QDateTime::currentDateTimeUtc());
    qsizetype listed = 0;
    for (auto _ : state) {
        // Dropped before every pass, because each listing brings the pages back into the cache.
        // The pause keeps the dropping itself out of the result.
        if (cold) {
            state.PauseTiming();
            coldMethod = dropCaches(fixture.store.root());
            state.ResumeTiming();
        }
        listed = awaitTask(fixture.library.history()).size();
    }
    // Holds the count of the last pass. A short listing would look fast, so it is reported as an
    // error instead of a time.
    if (listed != 10'000)
        state.SkipWithError("the listing missed captures");
}
BENCHMARK_CAPTURE(history, warm, false)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(history, cold, true)->Iterations(5)->Unit(benchmark::kMillisecond);

void cleanUp(benchmark::State& state)
{
    int removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A clean-up uses up its expired captures, so each pass needs a new history. Being on the
        // heap, the fixture can be destroyed at a chosen moment, while the timer is paused.
        auto fixture = std::make_unique<HistoryFixture>();
        fixture->settings.changeHistory([](HistorySettings& h) { h.retentionDays = 30; });
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // 5,000 young captures, then 5,000 older than 30 days.
        writeHistory(fixture->store.root(), 5'000, now);
        // These are 40 to about 43.5 days old, while the young ones reach back about 3.5 days, so
        // the limit of 30 days falls clearly between the two groups.
        writeHistory(fixture->store.root(), 5'000, now.addDays(-40));
        ::sync();
        // The sync before this line writes the new files out while the timer stands still, so that
        // their write-back does not compete with the clean-up.
        state.ResumeTiming();
        removed = awaitTask(fixture->library.cleanUpHistory(now));
        state.PauseTiming();
        // Deletes the temporary directory with its remaining captures, which would otherwise count
        // as clean-up time.
        fixture.reset();
        // The timer has to be running when a pass ends, because the next one starts by pausing it
        // and the library stops it after the last.
        state.ResumeTiming();
    }
    if (removed != 5'000)
        state.SkipWithError("the clean-up did not remove the expired captures");
}
BENCHMARK(cleanUp)->Iterations(3)->Unit(benchmark::kMillisecond);

// --- Table -------------------------------------------------------------------------------------

int allowedCores()
{
    cpu_set_t set;
    // Counts the cores this process may use, not those of the machine: under taskset -c 0,1 on a
    // 16-core machine it gives 2. That is what lets main() recognise the second run.
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the library also reports mean, median and similar rows. Only
            // measured runs are kept, so those don't appear as extra lines in the table.
            if (run.run_type == Run::RT_Iteration)
                m_runs.push_back(run);
        }
    }

    void printTable() const
    {
        std::printf("\nDelivery of a 3840 x 2160 capture, copy and save on, on %d cores (ms from the capture, mean)\n",
                    allowedCores());
        std::printf("%-8s %10s %10s %14s %10s %10s %10s\n", "format", "clipboard", "PNG ready", "history write",
                    "history", "file saved", "total");
        for (const Run& run : m_runs) {
            // rfind with position 0 is a prefix test. Runs that fail it are printed in the second
            // table below.
            if (run.benchmark_name().rfind("deliver/", 0) != 0)
                continue;
            const auto counter = [&](const char* name) {
                const auto found = run.counters.find(name);
                // A run without the counter, such as one stopped by a failed delivery, prints 0.0.
                return found == run.counters.end() ? 0.0 : found->second.value;
            };
            std::printf("%-8s %10.1f %10.1f %14.1f %10.1f %10.1f %10.1f\n",
                        run.benchmark_name().substr(8, run.benchmark_name().find('/', 8) - 8).c_str(),
                        counter("clipboard_ms"), counter("png_ms"), counter("history_write_ms"), counter("history_ms"),
                        counter("saved_ms"), counter("total_ms"));
        }
        std::printf("(history write: the store's own time for picture and record; the others count from the capture)\n");
        std::printf("\n%-36s %10s\n", "history upkeep", "ms");
        for (const Run& run : m_runs) {
            const std::string& name = run.benchmark_name();
            if (name.rfind("deliver/", 0) == 0)
                continue;
            // The time per iteration in the unit the benchmark was registered with. The column
            // says ms, so a new benchmark here must also use kMillisecond.
            std::printf("%-36s %10.1f\n", name.c_str(), run.GetAdjustedRealTime());
        }
        std::printf("(history/cold: %s)\n", coldMethod.isEmpty() ? "not run" : qPrintable(coldMethod));
    }

private:
    std::vector<Run> m_runs;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QGuiApplication, whose constructor loads the platform plugin. Without an
    // X display it replaces any QT_QPA_PLATFORM already set.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();

    // The same once more on two cores, unless this already is that run.
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    // The child started below is allowed two cores at most, so it fails this test and does not
    // start another. Without taskset there is only the first table.
    if (allowedCores() > 2 && !taskset.isEmpty()) {
        std::printf("\n=== again on two cores: taskset -c 0,1 ===\n");
        // The child writes to the same output. Text still in this process's buffer, the first
        // table included, could otherwise come out after the child's when output goes to a file or
        // pipe.
        std::fflush(stdout);
        QStringList arguments = {QStringLiteral("-c"), QStringLiteral("0,1"), QCoreApplication::applicationFilePath()};
        arguments += QCoreApplication::arguments().mid(1);
        // Waits until the child has finished. Its exit code is not looked at, so the program
        // returns 0 either way.
        QProcess::execute(taskset, arguments);
    }
    return 0;
}
