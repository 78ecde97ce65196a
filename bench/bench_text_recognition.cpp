// Text recognition of rendered screens whose every word is known: an application window
// (menu bar, toolbar, sidebar with a selected item and badges, a table with a selected row,
// English and Russian paragraphs side by side, a dark terminal panel), the same at HiDPI, and
// pages of running text, light and dark, at 9 to 22 pixels. For each screen it prints the
// warm recognition time on two cores and on all cores and the word F1, for our recogniser
// and for the tesseract command line reading the same picture with the same languages in
// the same run.
//
// Our figures come from this program run again under taskset (two CPUs, then all), so that
// the recogniser and Qt's thread pool size themselves for those CPUs; the command line runs
// under taskset on the two CPUs. Its times include loading its models, which it does per call.

#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

using namespace tarnwick;
using namespace std::chrono_literals;
using tarnwick::testing::UiTextScreenshot;

namespace {

constexpr int warmRuns = 3;

struct Screen {
    QString name;
    UiTextScreenshot shot;
    QString file;  // the picture as PNG, for the command line
};

std::vector<Screen> screens()
{
    std::vector<Screen> result;
    result.push_back({QStringLiteral("window 1920x1080"), UiTextScreenshot::make(1920, 1080, 1), {}});
    result.push_back({QStringLiteral("window 3024x1964 @2x"), UiTextScreenshot::make(3024, 1964, 2), {}});
    for (int size : {9, 12, 16, 22})
        result.push_back({QStringLiteral("prose light %1 px").arg(size), UiTextScreenshot::prose(1920, 1080, size, false), {}});
    for (int size : {10, 14, 20})
        result.push_back({QStringLiteral("prose dark %1 px").arg(size), UiTextScreenshot::prose(1920, 1080, size, true), {}});
    return result;
}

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;  // of all threads
    double f1 = 0;
    bool failed = false;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    QString text;
    bool failed = false;  // no lines: an error, or the fallback transcript answered
};

Run recognize(VisionTextRecognizer& recognizer, const QImage& image)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = processCpuSeconds();
    const RecognitionOutcome outcome = await(recognizer.recognize(image, CancellationToken()));
    Run run{double(clock.nsecsElapsed()) / 1e9, processCpuSeconds() - cpu, {}, true};
    if (const RecognitionResult* result = outcome.result()) {
        run.failed = result->transcript.has_value();
        run.text = result->clipboardText(true);
    }
    return run;
}

Figures ours(VisionTextRecognizer& recognizer, const Screen& screen)
{
    std::vector<double> seconds;
    std::vector<double> cpu;
    Figures figures;
    for (int i = 0; i < warmRuns; ++i) {
        const Run run = recognize(recognizer, screen.shot.image);
        seconds.push_back(run.seconds);
        cpu.push_back(run.cpuSeconds);
        figures.failed = figures.failed || run.failed;
        figures.f1 = testing::wordF1(screen.shot.words, run.text);
    }
    figures.seconds = median(seconds);
    figures.cpuSeconds = median(cpu);
    return figures;
}

// The command line with one OpenMP thread: with its default of one per core it spins on a
// busy machine and takes minutes for a page it reads in seconds alone.
Figures commandLine(const Screen& screen, const QString& cpus, const QString& languages)
{
    QProcess tesseract;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    tesseract.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, QStringLiteral("tesseract"), screen.file,
                                                QStringLiteral("stdout"), QStringLiteral("-l"), languages});
    const bool finished = tesseract.waitForFinished(600000);
    Figures figures;
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!finished) {
        tesseract.kill();
        tesseract.waitForFinished();
    }
    figures.failed = !finished || tesseract.exitStatus() != QProcess::NormalExit || tesseract.exitCode() != 0;
    if (!figures.failed)
        figures.f1 = testing::wordF1(screen.shot.words, QString::fromUtf8(tesseract.readAllStandardOutput()));
    return figures;
}

std::vector<int> usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
        }
    }
    return cpus;
}

QString cpuList(const std::vector<int>& cpus)
{
    QStringList list;
    for (int cpu : cpus)
        list.append(QString::number(cpu));
    return list.join(u',');
}

constexpr char measureOption[] = "--measure";

// In a process of its own (on the CPUs it was started on): our recognition of every screen,
// one line of figures per screen on stdout.
int measureOurs(const std::vector<Screen>& all)
{
    // A long limit: the figures are of the lines, never of the fallback transcript.
    VisionTextRecognizer recognizer(VisionTextRecognizer::Readers::live(), 60000ms, 60000ms);
    const Run cold = recognize(recognizer, all.front().shot.image);
    await(recognizer.warmUp());
    std::fprintf(stderr, "%d cores usable, %d engines; cold recognition of the first screen %.3f s\n",
                 QThread::idealThreadCount(), TesseractReader::defaultEngineCount(), cold.seconds);
    for (const Screen& screen : all) {
        const Figures figures = ours(recognizer, screen);
        std::printf("%.6f %.6f %.6f %d\n", figures.seconds, figures.cpuSeconds, figures.f1, int(figures.failed));
        std::fflush(stdout);
    }
    return 0;
}

// Our figures from this program run again on the CPUs.
std::vector<Figures> oursOn(const std::vector<int>& cpus, size_t screens)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpuList(cpus), QCoreApplication::applicationFilePath(),
                                            QString::fromLatin1(measureOption)});
    child.waitForFinished(-1);
    std::vector<Figures> figures;
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList values = line.split(u' ');
        if (values.size() == 4)
            figures.push_back({values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3] != u'0'});
    }
    figures.resize(screens, Figures{0, 0, 0, true});
    return figures;
}

QString seconds(const Figures& figures)
{
    return figures.failed ? QStringLiteral("failed") : QString::asprintf("%.3f", figures.seconds);
}

void printLoad(const char* when)
{
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %s: %.1f %.1f %.1f\n", when, load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<Screen> all = screens();
    if (argc == 2 && qstrcmp(argv[1], measureOption) == 0)
        return measureOurs(all);

    const QString languages = TesseractReader::engineLanguages(
        TesseractReader::recognitionLanguages(QLocale::system().uiLanguages()),
        TesseractReader::installedLanguages(TesseractReader::dataFolder()));
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty()) {
        std::fprintf(stderr, "the tesseract command line and taskset are needed for the comparison\n");
        return 1;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        all[i].file = folder.filePath(QStringLiteral("screen%1.png").arg(i));
        if (!all[i].shot.image.save(all[i].file)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(all[i].file));
            return 1;
        }
    }

    const std::vector<int> cpus = usableCpus();
    const std::vector<int> two(cpus.begin(), cpus.begin() + std::min<size_t>(2, cpus.size()));
    std::printf("text recognition, languages %s; our times are medians of %d warm runs\n", qPrintable(languages),
                warmRuns);
    printLoad("before");
    std::fflush(stdout);
    const std::vector<Figures> few = oursOn(two, all.size());
    const std::vector<Figures> many = oursOn(cpus, all.size());
    std::vector<Figures> theirs;
    for (const Screen& screen : all)
        theirs.push_back(commandLine(screen, cpuList(two), languages));
    printLoad("after");

    std::printf("\n%-22s %5s | %-37s | %-13s\n", "", "", "ours", "command line");
    std::printf("%-22s %5s | %7s %7s %7s %5s %5s | %7s %5s\n", "screen", "words", "2 cores", "CPU", "all", "F1",
                "F1 all", "2 cores", "F1");
    for (size_t i = 0; i < all.size(); ++i) {
        std::printf("%-22s %5lld | %7s %7.3f %7s %5.3f %5.3f | %7s %5.3f\n", qPrintable(all[i].name),
                    static_cast<long long>(all[i].shot.words.size()), qPrintable(seconds(few[i])), few[i].cpuSeconds,
                    qPrintable(seconds(many[i])), few[i].f1, many[i].f1, qPrintable(seconds(theirs[i])), theirs[i].f1);
    }
    std::printf("(seconds, warm; CPU: of all threads on 2 cores; \"all\" is %d cores; the command line on 2 cores "
                "with one OpenMP thread, models loaded per call)\n",
                int(cpus.size()));
    return 0;
}
