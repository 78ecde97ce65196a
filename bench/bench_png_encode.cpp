// PNG encoding: our PngWriter against QImage::save's default PNG and against libpng at level 6
// with its default filters, on drawn 3840 x 2160 pictures (a desktop screenshot, a terminal, a
// photograph, a captured window with its shadow), on real screens kept as test fixtures (xterm
// with a man page at 1080p; browser pages, dialogs and terminals read by the text tests) and on
// any image files named on the command line. Run from the source folder, so that the fixtures
// are found:
//   taskset -c 0,1 build/bench/bench_png_encode [--benchmark_...] [files...]
// Every picture is encoded from the standard bitmap, as a capture is held. Ours runs with the
// cores it may use and once more with at most two threads. Prints Google Benchmark's lines,
// then one table of times, sizes and ratios.

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Core/Images/PngWriter.h"
#include "bench/SyntheticPhoto.h"
#include "bench/SyntheticScreenshot.h"
#include "bench/SyntheticTerminal.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Subject {
    std::string name;
    QImage image; // the standard bitmap
};

QByteArray saveWithQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The rows our writer stores, made beforehand so that libpng's time is its encoding alone:
// RGB for an opaque picture, otherwise straight (unpremultiplied) RGBA.
struct LibpngInput {
    QImage rows;
    int colourType;

    static LibpngInput of(const QImage& standard)
    {
        bool opaque = true;
        for (int y = 0; y < standard.height() && opaque; ++y) {
            const uchar* line = standard.constScanLine(y);
            for (int x = 0; x < standard.width() && opaque; ++x)
                opaque = line[4 * x + 3] == 255;
        }
        if (opaque)
            return {standard.convertToFormat(QImage::Format_RGB888), PNG_COLOR_TYPE_RGB};
        return {standard.convertToFormat(QImage::Format_RGBA8888), PNG_COLOR_TYPE_RGB_ALPHA};
    }
};

void appendToBytes(png_structp png, png_bytep data, size_t size)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(size));
}

void flushNothing(png_structp) {}

// libpng at level 6 with its default filters, and the same resolution and sRGB chunks as ours.
// Only C objects live between setjmp and the longjmp of libpng's errors.
bool encodeWithLibpng(const LibpngInput& input, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendToBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(input.rows.width()), png_uint_32(input.rows.height()), 8, input.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 5669, 5669, PNG_RESOLUTION_METER);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < input.rows.height(); ++y)
        png_write_row(png, input.rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Runs encode() in the benchmark's loop and keeps, besides Google Benchmark's mean, the fastest
// single run: on a busy machine the mean mostly measures the other processes.
template <typename Encode>
void measure(benchmark::State& state, const Encode& encode)
{
    using Clock = std::chrono::steady_clock;
    qsizetype size = 0;
    double fastest = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        size = encode();
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (size == 0) {
            state.SkipWithError("encoding failed");
            return;
        }
    }
    state.counters["file_bytes"] = double(size);
    state.counters["fastest_ms"] = fastest;
}

void ours(benchmark::State& state, const QImage& image)
{
    measure(state, [&] {
        const auto png = tarnwick::PngWriter::write(image, 144);
        return png ? png->size() : 0;
    });
}

void oursOnTwo(benchmark::State& state, const QImage& image)
{
    measure(state, [&] {
        const auto png = tarnwick::PngWriter::write(image, 144, 2);
        return png ? png->size() : 0;
    });
}

void qtDefault(benchmark::State& state, const QImage& image)
{
    measure(state, [&] { return saveWithQt(image).size(); });
}

void libpng6(benchmark::State& state, const QImage& image)
{
    const LibpngInput input = LibpngInput::of(image);
    measure(state, [&] {
        QByteArray bytes;
        return encodeWithLibpng(input, &bytes) ? bytes.size() : 0;
    });
}

enum class Encoder { ours, oursOnTwo, qt, libpng };
const char* const encoderNames[] = {"ours", "ours_2_threads", "qt_default", "libpng_6"};

// Keeps the fastest single run of every benchmark and its file size for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(std::vector<std::string> subjects)
        : m_subjects(std::move(subjects))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto bytes = run.counters.find("file_bytes");
            const auto fastest = run.counters.find("fastest_ms");
            if (bytes == run.counters.end() || fastest == run.counters.end())
                continue;
            Row& row = m_rows[run.run_name.function_name];
            if (row.millis == 0 || fastest->second.value < row.millis)
                row = {fastest->second.value, bytes->second.value};
        }
    }

    void printTable() const
    {
        std::printf("\nPNG encoding, threads available: %d (fastest single run; ratios are ours against the other)\n",
                    QThread::idealThreadCount());
        std::printf("%-30s %9s %9s %11s | %9s %11s | %9s %11s | %9s %9s %9s | %8s %8s\n", "picture", "ours ms",
                    "2 thr ms", "ours bytes", "Qt ms", "Qt bytes", "libpng ms", "lpng bytes", "x vs Qt", "2 thr", "x vs lpng",
                    "% of Qt", "% of lpng");
        for (const std::string& subject : m_subjects) {
            const Row* o = find(subject, Encoder::ours);
            const Row* two = find(subject, Encoder::oursOnTwo);
            const Row* q = find(subject, Encoder::qt);
            const Row* l = find(subject, Encoder::libpng);
            if (!o || !two || !q || !l)
                continue;
            std::printf("%-30s %9.1f %9.1f %11.0f | %9.1f %11.0f | %9.1f %11.0f | %8.1fx %8.1fx %8.1fx | %7.1f%% %7.1f%%\n",
                        subject.c_str(), o->millis, two->millis, o->bytes, q->millis, q->bytes, l->millis, l->bytes,
                        q->millis / o->millis, q->millis / two->millis, l->millis / o->millis, 100 * o->bytes / q->bytes,
                        100 * o->bytes / l->bytes);
        }
        std::printf("(Qt writes the standard bitmap as RGBA; libpng gets the rows ours stores, made beforehand)\n");
    }

private:
    struct Row {
        double millis = 0;
        double bytes = 0;
    };

    const Row* find(const std::string& subject, Encoder encoder) const
    {
        const auto it = m_rows.find(subject + "/" + encoderNames[int(encoder)]);
        return it == m_rows.end() ? nullptr : &it->second;
    }

    std::vector<std::string> m_subjects;
    std::map<std::string, Row> m_rows;
};

// A picture file under a short name; nothing when it cannot be read.
std::optional<Subject> fromFile(const QString& path)
{
    const QImage file(path);
    if (file.isNull()) {
        std::fprintf(stderr, "cannot read %s, left out\n", qPrintable(path));
        return std::nullopt;
    }
    const QString name = QFileInfo(path).fileName().left(18);
    return Subject{QStringLiteral("%1 %2x%3").arg(name).arg(file.width()).arg(file.height()).toStdString(),
                   file.convertToFormat(tarnwick::Bitmap::standardFormat)};
}

// Real screens kept beside the tests, found from the source folder.
QStringList realScreens()
{
    QStringList files{QStringLiteral("Tarnwick/Core/tests/fixtures/xterm-man-bash-1920x1080.png")};
    const QDir text(QStringLiteral("Tarnwick/Platform/tests/Text/fixtures"));
    for (const QString& name : text.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        files.append(text.filePath(name));
    return files;
}

std::vector<Subject> subjects(int argc, char** argv)
{
    using namespace brackwen::bench;
    std::vector<Subject> list{
        {"screenshot 3840x2160", SyntheticScreenshot::make(3840, 2160)},
        {"terminal 3840x2160", SyntheticTerminal::make(3840, 2160)},
        {"photo 3840x2160", SyntheticPhoto::make(3840, 2160)},
    };
    // A window captured at 2x: its shadow's margin brings it to 3840 x 2160, with alpha.
    using tarnwick::ImageProcessing::Shadow;
    if (const auto window = tarnwick::ImageProcessing::addShadow(SyntheticScreenshot::make(3656, 1976, 2), Shadow::window, 2))
        list.push_back({"window 3840x2160 (alpha)", window->convertToFormat(tarnwick::Bitmap::standardFormat)});
    QStringList files = realScreens();
    for (int i = 1; i < argc; ++i)
        files.append(QString::fromLocal8Bit(argv[i]));
    for (const QString& file : files) {
        if (auto subject = fromFile(file))
            list.push_back(std::move(*subject));
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv); // leaves the file names
    const std::vector<Subject> pictures = subjects(argc, argv);
    std::vector<std::string> names;
    for (const Subject& subject : pictures) {
        names.push_back(subject.name);
        const auto add = [&](Encoder encoder, void (*function)(benchmark::State&, const QImage&)) {
            benchmark::RegisterBenchmark((subject.name + "/" + encoderNames[int(encoder)]).c_str(), function,
                                         subject.image)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(3);
        };
        add(Encoder::ours, ours);
        add(Encoder::oursOnTwo, oursOnTwo);
        add(Encoder::qt, qtDefault);
        add(Encoder::libpng, libpng6);
    }
    TableReporter reporter(names);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
