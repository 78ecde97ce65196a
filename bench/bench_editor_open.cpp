// The editor window from the request to the first paint of its canvas with the picture: a
// 4K capture just delivered (its picture still in memory), the same capture once it has left
// memory (decoded from the history), and a 4K PNG file opened from the disk (imported into the
// history first). Goals: 150 ms from memory, 400 ms from a file. Beside them, the plain Qt
// way in the same run: the PNG read with QImage and shown in a QLabel.
// Then the autosave of a document of 1,000 marks: the main thread's CPU time of one pass
// (the writing and rendering run on the pool), goal 10 ms, beside the same work done on the
// main thread as a whole.
// Run it on a display (scripts/test-desktop), as is and under `taskset -c 0,1` for two cores.

#include "PaintWatch.h"
#include "SyntheticMarks.h"
#include "SyntheticScreenshot.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Core/Captures/CapturedImage.h"
#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Window/EditorCoordinator.h"
#include "Tarnwick/Editor/Window/EditorWindow.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"

#include <QApplication>
#include <QElapsedTimer>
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
    EditorCoordinator coordinator{{library, pasteboard, settings, defaults, nullptr, kestrin::Sleeper::monotonic()}};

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

    // From the command to the canvas painted, in milliseconds.
    double open(const EditorCommand& command)
    {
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

    std::vector<double> memory, history, fromFile, naive;
    for (int i = 0; i < rounds; ++i) {
        const CaptureItem fresh = bench.deliver(picture);
        memory.push_back(bench.open(EditorCommand::open(fresh)));
        // A capture delivered after it takes the memory; the first is read from the history.
        const CaptureItem newer = bench.deliver(picture);
        history.push_back(bench.open(EditorCommand::open(fresh)));
        (void)newer;
        fromFile.push_back(bench.open(EditorCommand::openFile(QUrl::fromLocalFile(file))));
        naive.push_back(plainQt(file));
    }
    std::printf("  from memory (just captured)   %7.1f ms   goal 150 ms\n", median(memory));
    std::printf("  from the history on disk      %7.1f ms\n", median(history));
    std::printf("  from a PNG file (imported)    %7.1f ms   goal 400 ms\n", median(fromFile));
    std::printf("  plain Qt: QImage + QLabel     %7.1f ms   (no history, no editor)\n", median(naive));

    // The autosave of 1,000 marks.
    const CaptureItem item = bench.deliver(picture);
    EditorWindow* window = nullptr;
    QObject::connect(&bench.coordinator, &EditorCoordinator::windowOpened, [&](EditorWindow* shown) { window = shown; });
    bench.coordinator.perform(EditorCommand::open(item));
    runUntil([&] { return window != nullptr; });
    runUntil([&] { return !window->autosave().isScheduled(); });
    const QList<Annotation> marks = brackwen::bench::SyntheticMarks(20261213, width, height).make(1000);
    std::vector<double> share, whole;
    for (int i = 0; i < rounds; ++i) {
        AnnotationDocument document = window->session().document();
        document.annotations = marks;
        document.annotations.removeAt(i);
        bool ended = false;
        const QMetaObject::Connection passed =
            QObject::connect(&window->autosave(), &EditorAutosave::passEnded, [&] { ended = true; });
        window->session().commit(document, QStringLiteral("Marks"));
        // The canvas has drawn the change long before the pass, a second later.
        double before = 0;
        QTimer::singleShot(500, [&] { before = threadMilliseconds(); });
        runUntil([&] { return ended; });
        share.push_back(threadMilliseconds() - before);
        QObject::disconnect(passed);

        // All of it on the main thread: encode, write, render, write the drag file.
        document.annotations.removeAt(0);
        const double start = threadMilliseconds();
        const QByteArray data = document.projectData().value();
        (void)bench.library.saveProjectNow(data, item);
        AnnotationRenderer renderer;
        const std::optional<QImage> image = renderer.exportImage(document, picture);
        (void)bench.library.temporaryFileNow(*image, item);
        whole.push_back(threadMilliseconds() - start);
    }
    std::printf("autosave, 1,000 marks on 4K: main thread CPU per pass\n");
    std::printf("  the autosave                  %7.1f ms   goal 10 ms\n", median(share));
    std::printf("  all on the main thread        %7.1f ms\n", median(whole));
    window->close();
    return 0;
}
