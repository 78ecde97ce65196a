// Pictures decoded from files against the same bytes already in memory: what reading the file
// adds to a load or a thumbnail. A 4K screenshot as PNG, a 3840 × 30,000 scrolling capture as
// PNG and a 12-megapixel photo as JPEG, each in a file freshly written (so in the page cache,
// as a capture just taken is).

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "bench/SyntheticPhoto.h"
#include "bench/SyntheticScreenshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

using namespace tarnwick;

namespace {

// The values travel through the library as plain integers and come back from state.range(0), so
// their order must match the legend printed by main().
enum Picture : int { screenshot4k, scrollingCapture, photo };

struct Fixture {
    QByteArray bytes;
    QString path;
};

// Created on first use and kept until exit, so the paths held by the fixtures stay valid through
// every benchmark.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const Fixture& fixture(int which)
{
    // Each picture is encoded and written once, then shared by the four benchmarks. Adding to a
    // std::map does not move its elements, so references returned earlier stay valid.
    static std::map<int, Fixture> made;
    auto found = made.find(which);
    if (found != made.end())
        return found->second;
    QByteArray bytes;
    QString name;
    switch (Picture(which)) {
    case screenshot4k:
        bytes = *ImageEncoder::encode(brackwen::bench::SyntheticScreenshot::make(3840, 2160, 3), ImageFormat::png, 1, 2);
        name = QStringLiteral("screenshot.png");
        break;
    case scrollingCapture:
        bytes = *ImageEncoder::encode(brackwen::bench::SyntheticScreenshot::make(3840, 30000, 4), ImageFormat::png, 1, 2);
        name = QStringLiteral("scrolling.png");
        break;
    case photo:
        bytes = *ImageEncoder::encode(brackwen::bench::SyntheticPhoto::make(4000, 3000, 5), ImageFormat::jpeg, 0.9, 1);
        name = QStringLiteral("photo.jpg");
        break;
    }
    const QString path = folder().filePath(name);
    // The file closes when the function returns, which writes out buffered data before a benchmark
    // opens the path.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    std::fprintf(stderr, "%s: %.1f MB\n", qPrintable(name), double(bytes.size()) / 1e6);
    return made.emplace(which, Fixture{bytes, path}).first->second;
}

void decodeFromMemory(benchmark::State& state)
{
    // Looked up before the loop, so encoding and writing the picture are not timed.
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDecoder::decode(f.bytes));
}

void loadFromFile(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDecoder::load(f.path));
}

void thumbnailFromMemory(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    // The size must equal the one in thumbnailFromFile, or the two timings would differ by more
    // than the file access.
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDecoder::decodeThumbnail(f.bytes, 480));
}

void thumbnailFromFile(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    // Taking the result inside the loop makes each pass last until the thumbnail is ready.
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDecoder::thumbnail(f.path, 480).result());
}

void pictures(benchmark::internal::Benchmark* b)
{
    // Wall-clock time also counts waiting and work done on other threads, which the CPU time of
    // the calling thread would leave out.
    b->ArgName("picture")->Arg(screenshot4k)->Arg(scrollingCapture)->Arg(photo)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(decodeFromMemory)->Apply(pictures);
BENCHMARK(loadFromFile)->Apply(pictures);
BENCHMARK(thumbnailFromMemory)->Apply(pictures);
BENCHMARK(thumbnailFromFile)->Apply(pictures);

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before any benchmark runs and outlives them all.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The report names a picture only by its number, hence this legend. It goes to stderr, apart
    // from results written to stdout.
    std::fprintf(stderr, "picture 0: 4K screenshot (PNG), 1: 3840x30000 scrolling capture (PNG), 2: 12 MP photo (JPEG)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
