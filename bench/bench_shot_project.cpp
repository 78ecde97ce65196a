// Project files (".shot") written and read at 4K (3840 × 2160) and for a scrolling capture
// of 3840 × 30,000, with 200 marks and a few pixel edits. The goal is opening a 4K project in
// under 300 ms: reading the file's text and decoding its picture. Qt's own JSON reading of
// the same text is timed beside it for comparison.

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/EditorModel/Model/ShotProject.h"
#include "bench/SyntheticScreenshot.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <map>

using namespace tarnwick;

namespace {

AnnotationDocument busyDocument(int width, int height)
{
    QRandomGenerator random(20);
    const auto number = [&random](double high) { return high * random.generateDouble(); };
    AnnotationDocument document(Size{double(width), double(height)});
    for (int i = 0; i < 200; ++i) {
        const Point a{number(width), number(height)};
        Shape shape;
        switch (i % 4) {
        case 0: shape = Shape::Arrow{a, {a.x + 200, a.y + 80}, std::nullopt}; break;
        case 1: shape = Shape::Rectangle{{a.x, a.y, 300, 120}, false}; break;
        case 2: shape = Shape::Text{a, QStringLiteral("Note %1").arg(i), 28, TextStyle::background}; break;
        default: {
            QList<Point> points;
            for (int p = 0; p < 150; ++p)
                points.append({a.x + p * 2, a.y + number(40)});
            shape = Shape::Pencil{points};
        }
        }
        document.add({QUuid::createUuid(), shape, rgba::red, 4});
    }
    for (int i = 0; i < 5; ++i)
        document.pixelEdits.append({QUuid::createUuid(), PixelEdit::Fill{{number(width), number(height), 200, 50}, rgba::white}});
    return document;
}

struct Fixture {
    ShotProject project;
    QByteArray data;
};

const Fixture& fixture(int height)
{
    static std::map<int, Fixture> made;
    auto found = made.find(height);
    if (found == made.end()) {
        const QImage picture = brackwen::bench::SyntheticScreenshot::make(3840, height, 7);
        QByteArray png = ImageEncoder::encode(picture, ImageFormat::png, 1, 2).value();
        ShotProject project(std::move(png), 2, busyDocument(3840, height));
        QByteArray data = project.data().value();
        std::fprintf(stderr, "3840x%d: PNG %.1f MB, project file %.1f MB\n", height, project.image.size() / 1e6,
                     data.size() / 1e6);
        found = made.emplace(height, Fixture{std::move(project), std::move(data)}).first;
    }
    return found->second;
}

void save(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.project.data());
    state.SetBytesProcessed(state.iterations() * f.data.size());
}
BENCHMARK(save)->Arg(2160)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

void load(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ShotProject::fromData(f.data));
    state.SetBytesProcessed(state.iterations() * f.data.size());
}
BENCHMARK(load)->Arg(2160)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What opening a project costs before the editor shows it: the file's text read and its
// picture decoded.
void loadAndDecode(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        const auto project = ShotProject::fromData(f.data);
        benchmark::DoNotOptimize(ImageDecoder::decode(project->image));
    }
}
BENCHMARK(loadAndDecode)->Arg(2160)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: the same text read as one JSON value by Qt.
void loadWithQtJson(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        const QJsonDocument json = QJsonDocument::fromJson(f.data);
        benchmark::DoNotOptimize(QByteArray::fromBase64(json.object().value(QStringLiteral("image")).toString().toLatin1()));
    }
}
BENCHMARK(loadWithQtJson)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Pixel text sizes need the font database; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
