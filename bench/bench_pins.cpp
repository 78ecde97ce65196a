// Pins and text capture, timed on the running X display:
//  - a 3840 x 2160 capture with 200 marks of edit data, from pin() to its window on screen,
//    split into the picture with its edits drawn, the window made and the window mapped,
//    exposed and painted: once for the capture just taken (the first pin of the process
//    printed apart, its worker threads and memory still cold) and once for an older capture
//    whose picture is read from its file;
//  - "Capture Text" of a 1920 x 1080 area from the picture in hand (what the capture flow
//    hands over at mouse-up; bench_capture_flow times the capture itself) to the text on the
//    clipboard, with the recogniser warm.
// Run it inside the test desktop: scripts/test-desktop build/bench/bench_pins [screenshot.png]
// (a path: the screen with a pin on it is written there with ImageMagick's import).

#include "PaintWatch.h"
#include "SyntheticScreenshot.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/Pin/PinContentView.h"
#include "Tarnwick/Pin/PinController.h"
#include "Tarnwick/Pin/PinPicturing.h"
#include "Tarnwick/Pin/PinWindow.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LivePasteboard.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"
#include "Tarnwick/TextCapture/TextCaptureController.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QApplication>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

class Silent final : public SoundPlaying {
public:
    void play(CaptureSound) override { }
};

// The main thread sleeps between events, as in the application's event loop (a spinning
// one would take a core from the drawing), and looks each millisecond.
template <typename Condition>
bool spinUntil(Condition condition, int milliseconds = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() >= milliseconds)
            loop.quit();
    });
    tick.start(1);
    if (!condition())
        loop.exec();
    return condition();
}

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto done = task.then([&](T value) { result.emplace(std::move(value)); });
    spinUntil([&] { return result.has_value(); });
    return std::move(*result);
}

QByteArray editData(int count)
{
    QList<Annotation> marks;
    for (int i = 0; i < count; ++i) {
        const double x = 100 + (i * 97) % 3500;
        const double y = 100 + (i * 61) % 1900;
        Annotation mark{QUuid::createUuidV5(QUuid(), QString::number(i)), Shape::Line{{x, y}, {x + 200, y + 80}},
                        rgba::palette[std::size_t(i) % rgba::palette.size()], 4};
        switch (i % 5) {
        case 0: mark.shape = Shape::Arrow{{x, y}, {x + 240, y + 120}, std::nullopt}; break;
        case 1: mark.shape = Shape::Rectangle{Rect(x, y, 220, 140), false}; break;
        case 2: mark.shape = Shape::Text{{x, y}, QStringLiteral("Note %1").arg(i), 28, TextStyle{}}; break;
        case 3: mark.shape = Shape::Redact{Rect(x, y, 180, 60), RedactMode{}}; break;
        default: mark.shape = Shape::Ellipse{Rect(x, y, 160, 120)}; break;
        }
        marks.append(mark);
    }
    AnnotationDocument doc(Size{3840, 2160}, std::nullopt, marks);
    doc.pointScale = 2;
    return doc.projectData().value();
}

// The pictures of the pins, with the time at which the last one was ready.
class TimedPictures final : public PinPicturing {
public:
    explicit TimedPictures(std::shared_ptr<PinPicturing> pictures) : m_pictures(std::move(pictures)) { }

    QCoro::Task<std::optional<QImage>> picture(CaptureItem item) override
    {
        auto drawing = m_pictures->picture(item);
        std::optional<QImage> image = co_await drawing;
        ready = clock ? clock->nsecsElapsed() : 0;
        co_return image;
    }

    const QElapsedTimer* clock = nullptr;
    qint64 ready = 0;

private:
    std::shared_ptr<PinPicturing> m_pictures;
};

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %7.1f ms   min %7.1f ms   max %7.1f ms   (%zu runs, %d cores)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size(), QThread::idealThreadCount());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    QApplication app(argc, argv);
    const QString screenshot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    kestrin::UserDefaults defaults(home.path() + QStringLiteral("/defaults.json"));
    SettingsStore settings(defaults);
    LiveCaptureStore store(AppFolders::current().historyRoot());
    LivePasteboard pasteboard;
    Silent sound;
    CaptureLibrary library(pasteboard, store, sound, settings, AppFolders::current().sharedCaptures());

    // A 4K capture with its edit data.
    CapturedImage captured;
    captured.image = brackwen::bench::SyntheticScreenshot::make(3840, 2160, 7);
    captured.image.setColorSpace(QColorSpace::SRgb);
    captured.scale = 1;
    captured.mode = CaptureMode::fullscreen;
    captured.date = QDateTime::currentDateTimeUtc();
    const CaptureResult<Delivery> delivered = await(library.deliver(captured, false, false));
    if (!delivered) {
        std::fprintf(stderr, "the capture could not be stored\n");
        return 1;
    }
    const CaptureItem item = delivered->item;
    const QByteArray edits = editData(200);
    if (library.saveProjectNow(edits, item)) {
        std::fprintf(stderr, "the edit data could not be stored\n");
        return 1;
    }

    const VisionTextRecognizer::Readers readers = VisionTextRecognizer::Readers::live();
    auto pictures = std::make_shared<TimedPictures>(std::make_shared<LibraryPinPictures>(library));
    PinServices services;
    services.readLines = readers.vision;
    services.pictures = pictures;
    PinController pins(library, settings, pasteboard, services);
    // From pin() to the pin painted on screen, with the time at which the picture was drawn
    // and the window made.
    const auto road = [&](const char* what, const CaptureItem& pinned, int runs, bool firstApart) {
        std::vector<double> pinTimes, pictureTimes, windowTimes, exposeTimes;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            pictures->clock = &clock;
            qint64 made = 0;
            PaintWatch painting;
            const QMetaObject::Connection opened = QObject::connect(&pins, &PinController::pinsChanged, [&] {
                made = clock.nsecsElapsed();
                if (pins.hasPins())
                    pins.pins().back()->content().installEventFilter(&painting);
            });
            pins.pin(pinned);
            spinUntil([&] {
                if (!pins.hasPins() || !painting.painted)
                    return false;
                const PinWindow& pin = *pins.pins().back();
                return pin.panel().isVisible() && pin.panel().windowHandle() && pin.panel().windowHandle()->isExposed();
            });
            const qint64 shown = clock.nsecsElapsed();
            QObject::disconnect(opened);
            pinTimes.push_back(double(shown) / 1e6);
            pictureTimes.push_back(double(pictures->ready) / 1e6);
            windowTimes.push_back(double(made - pictures->ready) / 1e6);
            exposeTimes.push_back(double(shown - made) / 1e6);
            if (run == runs - 1 && !screenshot.isEmpty()) {
                pins.pins().back()->pinZoom(1.25);
                spinUntil([] { return false; }, 500);
                QProcess::execute(QStringLiteral("import"),
                                  {QStringLiteral("-window"), QStringLiteral("root"), screenshot});
            }
            pins.perform(PinCommand::closeAll());
            spinUntil([] { return false; }, 50);
        }
        if (firstApart) {
            std::printf("%-58s %7.1f ms (picture %.1f ms)\n", "  the first pin of the process", pinTimes.front(),
                        pictureTimes.front());
            for (auto* times : {&pinTimes, &pictureTimes, &windowTimes, &exposeTimes})
                times->erase(times->begin());
        }
        report(what, pinTimes);
        report("  split: the picture with its edits drawn", pictureTimes);
        report("  split: the window made and ordered front", windowTimes);
        report("  split: the window mapped, exposed and painted", exposeTimes);
    };
    road("4K capture with 200 marks -> pin on screen", item, 13, true);
    // An older capture: its picture is read from the history.
    captured.date = QDateTime::currentDateTimeUtc();
    if (!await(library.deliver(captured, false, false))) {
        std::fprintf(stderr, "the second capture could not be stored\n");
        return 1;
    }
    road("the same of an older capture (from its file)", item, 8, false);
    {
        // One paint of a pin on screen, as when it is zoomed or uncovered.
        pins.pin(item);
        spinUntil([&] { return pins.hasPins() && pins.pins().back()->panel().windowHandle()
                                   && pins.pins().back()->panel().windowHandle()->isExposed(); });
        std::vector<double> paintTimes;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            pins.pins().back()->content().repaint();
            paintTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        report("  one paint of the pin on screen", paintTimes);
        pins.perform(PinCommand::closeAll());
        spinUntil([] { return false; }, 50);
    }
    // Where the picture's time goes: the decoding of the stored picture and the drawing of the edits.
    std::vector<double> decodeTimes;
    std::vector<double> renderTimes;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<QImage> plain = ImageDecoder::load(item.historyURL.toLocalFile());
        decodeTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        const std::optional<QImage> drawn = AnnotationRenderer::edited(*plain, edits, 1);
        renderTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("  of which: decoding the 4K PNG", decodeTimes);
    report("  of which: drawing the 200 marks (AnnotationRenderer)", renderTimes);

    // Capture Text, warm.
    VisionTextRecognizer recognizer(readers, 1200ms, 4000ms);
    std::vector<TextNotice> notices;
    TextCaptureOptions options;
    options.show = [&](const TextNotice& notice) { notices.push_back(notice); };
    TextCaptureController text(recognizer, pasteboard, settings, options);
    const QImage area = tarnwick::testing::UiTextScreenshot::make(1920, 1080, 1).image;
    std::vector<double> textTimes;
    for (int run = 0; run < 6; ++run) {
        const size_t before = notices.size();
        QElapsedTimer clock;
        clock.start();
        text.recognize(area);
        spinUntil([&] { return notices.size() > before && notices.back().title != QStringLiteral("Recognizing text…"); });
        if (run > 0)  // the first one warms the engines
            textTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("Capture Text 1920x1080 -> text on the clipboard (warm)", textTimes);
    std::printf("  last result: %s\n", qPrintable(notices.back().title));
    return 0;
}
