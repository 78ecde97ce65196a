// The editor window from the request to the first paint of its canvas with the picture: a
// 4K capture just delivered (its picture still in memory), the same capture once it has left
// memory (decoded from the history), and a 4K PNG file opened from the disk (imported into the
// history first). Goals: 150 ms from memory, 400 ms from a file. Beside them, the plain Qt
// way in the same run: the PNG read with QImage and shown in a QLabel, and where the time of
// a file goes: decoding it, importing it (PNG encoding and the history write), and reading
// the import back from the history as the editor did before it kept the imported picture.
// Then the autosave of a document of 1,000 marks: the main thread's CPU time of one pass,
// from the end of its wait to its end, with the canvas already repainted (the encoding,
// writing and rendering run on the pool), goal 10 ms, beside the naive way: encoding the edit
// data and writing them on the main thread.
// Run it on a display (scripts/test-desktop), as is and under `taskset -c 0,1` for two cores.

#include "PaintWatch.h"
#include "SyntheticMarks.h"
#include "SyntheticScreenshot.h"
#include "tests/support/ManualSleeper.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Core/Captures/CapturedImage.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Window/EditorCoordinator.h"
#include "Tarnwick/Editor/Window/EditorWindow.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <malloc.h>

using namespace tarnwick;

namespace {

constexpr int width = 3840;
constexpr int height = 2160;
constexpr int rounds = 5;

class NoPasteboard final : public Pasteboarding {
public:
    void copyImage(const QByteArray&) override { }
    void copyPendingImage(const QFuture<QByteArray>&) override { }
    void copyText(const QString&) override { }
    void copyFile(const QString&) override { }
    std::optional<ImageDecoder::Decoded> readImage() const override { return std::nullopt; }
};

class NoSound final : public SoundPlaying {
public:
    void play(CaptureSound) override { }
};

void runUntil(const std::function<bool()>& done, int limitMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Bench {
    QTemporaryDir home;
    kestrin::UserDefaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings{defaults};
    LiveCaptureStore store{home.filePath(QStringLiteral("History"))};
    NoPasteboard pasteboard;
    NoSound sound;
    CaptureLibrary library{pasteboard, store, sound, settings, home.filePath(QStringLiteral("Shared"))};
    // Held: the autosave passes run when the bench says so.
    ManualSleeper sleeper;
    EditorCoordinator coordinator{{library, pasteboard, settings, defaults, nullptr, sleeper}};

    Bench()
    {
        settings.changeScreenshot([](ScreenshotSettings& s) {
            s.saveToFile = false;
            s.copyToClipboard = false;
            s.playSound = false;
        });
    }

    CaptureItem deliver(const QImage& image)
    {
        CapturedImage captured;
        captured.image = image;
        captured.mode = CaptureMode::area;
        captured.date = QDateTime::currentDateTimeUtc();
        std::optional<CaptureItem> item;
        auto task = [](CaptureLibrary& library, CapturedImage captured, std::optional<CaptureItem>& out) -> QCoro::Task<> {
            QCoro::Task<CaptureResult<Delivery>> delivering = library.deliver(captured, false, false);
            const CaptureResult<Delivery> delivery = co_await delivering;
            if (delivery)
                out = delivery.value().item;
        }(library, captured, item);
        runUntil([&] { return item.has_value(); });
        return *item;
    }

    // Decoding the file, as the editor does before importing it.
    std::pair<double, ImageDecoder::Decoded> decodeFile(const QString& path)
    {
        QElapsedTimer clock;
        clock.start();
        QFuture<std::optional<ImageDecoder::Decoded>> decoding = ImageDecoder::loadWithScale(path);
        runUntil([&] { return decoding.isFinished(); });
        return {double(clock.nsecsElapsed()) / 1e6, *decoding.result()};
    }

    // Encoding and writing the history copy.
    double import(const ImageDecoder::Decoded& decoded)
    {
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        auto task = [](CaptureLibrary& library, ImageDecoder::Decoded decoded, bool& done) -> QCoro::Task<> {
            QCoro::Task<CaptureResult<CaptureItem>> importing = library.importImage(decoded.image, decoded.scale, std::nullopt);
            co_await importing;
            done = true;
        }(library, decoded, done);
        runUntil([&] { return done; });
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // From the command to the canvas painted, in milliseconds. The freed heap is given back
    // first, as the application does once it has been quiet for 5 s: an editor opened after a
    // pause finds its memory fresh, not warm from the last one.
    double open(const EditorCommand& command)
    {
        malloc_trim(0);
        EditorWindow* window = nullptr;
        const QMetaObject::Connection opened = QObject::connect(&coordinator, &EditorCoordinator::windowOpened,
                                                                [&](EditorWindow* shown) { window = shown; });
        PaintWatch watch;
        QElapsedTimer clock;
        clock.start();
        coordinator.perform(command);
        runUntil([&] { return window != nullptr; });
        QObject::disconnect(opened);
        window->canvas().viewport()->installEventFilter(&watch);
        runUntil([&] { return watch.painted; });
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        window->canvas().viewport()->removeEventFilter(&watch);
        window->close();
        QCoreApplication::processEvents();
        return elapsed;
    }
};

double plainQt(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    QLabel label;
    PaintWatch watch;
    label.installEventFilter(&watch);
    const QImage image(path);
    label.setPixmap(QPixmap::fromImage(image).scaled(1600, 900, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label.show();
    runUntil([&] { return watch.painted; });
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Bench bench;
    const QImage picture = brackwen::bench::SyntheticScreenshot::make(width, height, 7);
    const QString file = bench.home.filePath(QStringLiteral("Picture.png"));
    picture.save(file);
    std::printf("editor open: %d x %d picture, %d rounds each, medians\n", width, height, rounds);

    std::vector<double> memory, history, fromFile, naive, decoding, importing, earlier;
    for (int i = 0; i < rounds; ++i) {
        const CaptureItem fresh = bench.deliver(picture);
        memory.push_back(bench.open(EditorCommand::open(fresh)));
        // A capture delivered after it takes the memory; the first is read from the history.
        const CaptureItem newer = bench.deliver(picture);
        history.push_back(bench.open(EditorCommand::open(fresh)));
        (void)newer;
        fromFile.push_back(bench.open(EditorCommand::openFile(QUrl::fromLocalFile(file))));
        naive.push_back(plainQt(file));
        // The stages of a file's open, one by one.
        const auto [decodeMs, decoded] = bench.decodeFile(file);
        decoding.push_back(decodeMs);
        importing.push_back(bench.import(decoded));
        earlier.push_back(decodeMs + importing.back() + history.back());
    }
    std::printf("  from memory (just captured)   %7.1f ms   goal 150 ms\n", median(memory));
    std::printf("  from the history on disk      %7.1f ms\n", median(history));
    std::printf("  from a PNG file (imported)    %7.1f ms   goal 400 ms\n", median(fromFile));
    std::printf("    decoding the file           %7.1f ms\n", median(decoding));
    std::printf("    importing (PNG + write)     %7.1f ms\n", median(importing));
    std::printf("  before: import read back      %7.1f ms   (decode + import + open from the history)\n", median(earlier));
    std::printf("  plain Qt: QImage + QLabel     %7.1f ms   (no history, no editor)\n", median(naive));

    // The autosave of 1,000 marks.
    const CaptureItem item = bench.deliver(picture);
    EditorWindow* window = nullptr;
    QObject::connect(&bench.coordinator, &EditorCoordinator::windowOpened, [&](EditorWindow* shown) { window = shown; });
    bench.coordinator.perform(EditorCommand::open(item));
    runUntil([&] { return window != nullptr; });
    const QList<Annotation> marks = brackwen::bench::SyntheticMarks(20261213, width, height).make(1000);
    std::vector<double> share, naiveShare;
    for (int i = 0; i < rounds; ++i) {
        AnnotationDocument document = window->session().document();
        document.annotations = marks;
        document.annotations.removeAt(i);
        PaintWatch watch;
        window->canvas().viewport()->installEventFilter(&watch);
        window->session().commit(document, QStringLiteral("Marks"));
        runUntil([&] { return watch.painted; });
        window->canvas().viewport()->removeEventFilter(&watch);
        // Whatever the change left queued runs before the pass.
        QEventLoop settling;
        QTimer::singleShot(200, &settling, &QEventLoop::quit);
        settling.exec();

        // The loop sleeps in poll() while the pool works: only the pass's own steps count.
        QEventLoop passing;
        const QMetaObject::Connection passed =
            QObject::connect(&window->autosave(), &EditorAutosave::passEnded, &passing, &QEventLoop::quit);
        const double before = threadMilliseconds();
        bench.sleeper.wake();
        passing.exec();
        share.push_back(threadMilliseconds() - before);
        QObject::disconnect(passed);

        // The naive way: encoding the edit data and writing them on the main thread.
        document.annotations.removeAt(0);
        const double start = threadMilliseconds();
        const QByteArray data = document.projectData().value();
        (void)bench.library.saveProjectNow(data, item);
        naiveShare.push_back(threadMilliseconds() - start);
    }
    std::printf("autosave, 1,000 marks on 4K: main thread CPU per pass\n");
    std::printf("  the autosave                  %7.2f ms   goal 10 ms\n", median(share));
    std::printf("  encode + write on the main    %7.2f ms\n", median(naiveShare));
    window->close();
    return 0;
}
