// Text recognition of screenshots of mixed interface text (English and Russian, light and dark
// panels), drawn with Qt so that every word is known: a 1920 x 1080 screenshot and a 3024 x 1964
// HiDPI one. Prints, for each, the time of a cold recognition (engines not yet loaded, no
// warm-up) and of warm ones, with the share of the drawn words that were read, and the parts
// of a warm recognition: the line reading alone and the code reading alone.
//
// Run it on two cores as the goal says:  taskset -c 0,1 build/bench/bench_text_recognition

#include "Tarnwick/Core/TextAssembly.h"
#include "Tarnwick/Platform/Text/BarcodeReader.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tarnwick;
using namespace std::chrono_literals;
using tarnwick::testing::UiTextScreenshot;

namespace {

constexpr int warmRuns = 7;

RecognitionOutcome await(QCoro::Task<RecognitionOutcome> task)
{
    std::optional<RecognitionOutcome> outcome;
    QEventLoop loop;
    auto continuation = task.then([&](RecognitionOutcome value) {
        outcome = std::move(value);
        loop.quit();
    });
    if (!outcome)
        loop.exec();
    return *outcome;
}

void await(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    auto continuation = task.then([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // of all threads
    double recall = 0;
    bool fallback = false;  // the transcript answered, not the lines
};

Run recognize(VisionTextRecognizer& recognizer, const UiTextScreenshot& shot)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = processCpuSeconds();
    const RecognitionOutcome outcome = await(recognizer.recognize(shot.image, CancellationToken()));
    Run run{double(clock.nsecsElapsed()) / 1e9, processCpuSeconds() - cpu};
    if (const RecognitionResult* result = outcome.result()) {
        run.fallback = result->transcript.has_value();
        run.recall = testing::wordRecall(shot.words, result->clipboardText(true));
    } else {
        std::printf("  recognition %s\n", qPrintable(outcome.caseName()));
    }
    return run;
}

template <typename F>
std::vector<double> timed(int runs, F&& work)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

void printTimes(const char* what, const std::vector<double>& seconds, const char* extra = "")
{
    std::printf("  %-28s median %.3f s  (best %.3f, worst %.3f)%s\n", what, seconds[seconds.size() / 2], seconds.front(),
                seconds.back(), extra);
}

void bench(int width, int height, int scale)
{
    const UiTextScreenshot shot = UiTextScreenshot::make(width, height, scale);
    std::printf("\n%d x %d (scale %d), %lld words drawn\n", width, height, scale, static_cast<long long>(shot.words.size()));

    VisionTextRecognizer recognizer(VisionTextRecognizer::Readers::live(), 1200ms, 4000ms);
    const Run cold = recognize(recognizer, shot);
    std::printf("  %-28s %.3f s  words read %.1f%%%s\n", "cold (engines loading)", cold.seconds, 100 * cold.recall,
                cold.fallback ? "  [the fallback transcript answered]" : "");

    await(recognizer.warmUp());
    std::vector<double> seconds;
    std::vector<double> cpu;
    double recall = 0;
    int fallbacks = 0;
    for (int i = 0; i < warmRuns; ++i) {
        const Run run = recognize(recognizer, shot);
        seconds.push_back(run.seconds);
        cpu.push_back(run.cpuSeconds);
        recall = run.recall;
        fallbacks += run.fallback;
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    char extra[128];
    std::snprintf(extra, sizeof extra, "  words read %.1f%%, CPU %.3f s, limit reached %d of %d", 100 * recall,
                  cpu[cpu.size() / 2], fallbacks, warmRuns);
    printTimes("warm recognition", seconds, extra);

    TesseractReader engines;
    engines.lines(shot.image, CancellationToken()).waitForFinished();
    printTimes("warm line reading alone", timed(warmRuns, [&] {
                   auto job = engines.lines(shot.image, CancellationToken());
                   job.waitForFinished();
               }));
    printTimes("code reading alone", timed(warmRuns, [&] { BarcodeReader::read(shot.image); }));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("text recognition: %d cores usable, %d engines, languages %s\n", QThread::idealThreadCount(),
                TesseractReader::defaultEngineCount(),
                qPrintable(TesseractReader::engineLanguages(
                    TesseractReader::recognitionLanguages(QLocale::system().uiLanguages()),
                    TesseractReader::installedLanguages(TesseractReader::dataFolder()))));
    bench(1920, 1080, 1);
    bench(3024, 1964, 2);
    return 0;
}
