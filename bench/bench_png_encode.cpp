// PNG encoding of a 3840 x 2160 screenshot: our PngWriter against QImage::save's default PNG.
// Prints Google Benchmark's lines, then a side-by-side table of times and file sizes.

#include "Tarnwick/Core/PngWriter.h"
#include "bench/SyntheticScreenshot.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const QImage& screenshot()
{
    static const QImage image = brackwen::bench::SyntheticScreenshot::make(3840, 2160);
    return image;
}

QByteArray saveWithQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The standard bitmap as captured, and the same pixels without alpha (Qt then writes RGB too).
void qtSave(benchmark::State& state, QImage::Format format)
{
    const QImage image = screenshot().convertToFormat(format);
    qsizetype size = 0;
    for (auto _ : state)
        size = saveWithQt(image).size();
    state.counters["file_bytes"] = double(size);
}
BENCHMARK_CAPTURE(qtSave, standard_rgba, QImage::Format_RGBA8888_Premultiplied)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(qtSave, rgb32, QImage::Format_RGB32)->Unit(benchmark::kMillisecond)->UseRealTime();

void pngWriter(benchmark::State& state)
{
    const QImage& image = screenshot();
    qsizetype size = 0;
    for (auto _ : state)
        size = tarnwick::PngWriter::write(image, 144)->size();
    state.counters["file_bytes"] = double(size);
}
BENCHMARK(pngWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time and size for the table printed at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const auto bytes = run.counters.find("file_bytes");
            m_rows[run.benchmark_name()] = {run.GetAdjustedRealTime(), bytes == run.counters.end() ? 0 : bytes->second.value};
        }
    }

    void printTable() const
    {
        const auto ours = m_rows.find("pngWriter/real_time");
        if (ours == m_rows.end())
            return;
        std::printf("\n%-36s %10s %12s %10s %10s\n", "encoder (3840 x 2160)", "time ms", "file bytes", "speed-up", "size");
        for (const auto& [name, row] : m_rows) {
            std::printf("%-36s %10.1f %12.0f %9.1fx %9.1f%%\n", name.c_str(), row.millis, row.bytes,
                        row.millis / ours->second.millis, 100.0 * ours->second.bytes / row.bytes);
        }
        std::printf("(speed-up: how many times faster pngWriter is; size: pngWriter's file against that one)\n");
    }

private:
    struct Row {
        double millis;
        double bytes;
    };
    std::map<std::string, Row> m_rows;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
