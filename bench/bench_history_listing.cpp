// The history on disk: listing 10,000 captures (the goal is under 300 ms with a warm cache)
// and storing one 4K capture (PNG bytes already encoded) with its record.

#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace tarnwick;

namespace {

// The same number builds the history and checks the listing, so both follow when it changes. The
// date spacing in record() does not: 10,000 captures 6,300 seconds apart cover about 729 days.
constexpr int captureCount = 10'000;

// Apart from the random id, the result depends only on the index: 0 falls on 1 January 2024 at
// 12:00 UTC, 9,999 on 30 December 2025 at 14:15.
CaptureRecord record(int index)
{
    CaptureRecord r;
    r.id = QUuid::createUuid();
    // Spread over two years of month folders.
    r.date = QDateTime(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc()).addSecs(qint64(index) * 6'300);
    r.mode = QStringLiteral("area");
    r.pixelWidth = 2880;
    r.pixelHeight = 1800;
    r.scale = 2;
    r.appName = QStringLiteral("Files");
    r.windowTitle = QStringLiteral("Documents — Project notes");
    // One capture in ten, 1,000 in all, becomes a recording, so the listing also meets records
    // with a file name and a duration.
    if (index % 10 == 0) {
        r.mode = QString(CaptureRecord::recordingMode);
        r.fileName = QStringLiteral("capture.mov");
        r.duration = 12.5;
    }
    return r;
}

void writeOrThrow(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the benchmark history");
}

// Written directly rather than through the store, so that building it costs no flushes.
const QTemporaryDir& historyOfTenThousand()
{
    // Built at the first call and kept until exit, since the benchmark library may call the
    // benchmark function several times. Destroying the pointer then deletes the folder.
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto made = std::make_unique<QTemporaryDir>();
        // Asked only for folder paths. Its root must match the one BM_ListHistory opens, or the
        // listing finds nothing.
        const LiveCaptureStore layout(made->path() + QStringLiteral("/History"));
        for (int i = 0; i < captureCount; ++i) {
            const CaptureRecord r = record(i);
            const QString folder = layout.historyFolder(r);
            // Opening a file for writing does not create its parent folders.
            QDir().mkpath(folder);
            writeOrThrow(folder + QStringLiteral("/meta.json"), LiveCaptureStore::encodedRecord(r));
            writeOrThrow(folder + u'/' + r.historyFileName(), QByteArrayLiteral("\x89PNG"));
        }
        return made;
    }();
    return *dir;
}

void BM_ListHistory(benchmark::State& state)
{
    // The history is fetched before the loop, which keeps building it out of the timing.
    const LiveCaptureStore store(historyOfTenThousand().path() + QStringLiteral("/History"));
    qsizetype listed = 0;
    for (auto _ : state) {
        const QList<HistoryEntry> entries = store.listHistory();
        listed = entries.size();
        benchmark::DoNotOptimize(entries.constData());
    }
    // Checked after the loop, on the last listing, so that a fast but incomplete result is
    // reported as an error.
    if (listed != captureCount)
        state.SkipWithError("the listing missed captures");
    state.counters["captures"] = double(listed);
}
BENCHMARK(BM_ListHistory)->Unit(benchmark::kMillisecond);

// A 3840 x 2160 picture with flat areas, gradients, text-like detail and a photo.
QByteArray fourKPng()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient wallpaper(0, 0, 3840, 2160);
    wallpaper.setColorAt(0, QColor(40, 70, 120));
    wallpaper.setColorAt(1, QColor(200, 120, 80));
    painter.fillRect(image.rect(), wallpaper);
    for (int w = 0; w < 6; ++w) {
        // Each window is offset by (520, 260) from the one before. The last starts at (2800, 1450)
        // and is clipped by the right and bottom edges.
        const QRect window(200 + w * 520, 150 + w * 260, 1400, 900);
        painter.fillRect(window, QColor(245, 245, 245));
        painter.fillRect(window.adjusted(0, 0, 0, -860), QColor(220, 220, 225));
        for (int line = 0; line < 40; ++line) {
            for (int word = 0; word < 12; ++word) {
                const int length = 30 + (line * 7 + word * 13 + w) % 70;
                painter.fillRect(window.left() + 30 + word * 110, window.top() + 70 + line * 20, length, 9,
                                 QColor(30 + word * 5, 30, 40 + line));
            }
        }
    }
    painter.end();
    // A photo-like area that compresses little, so the file has the size of a real screenshot.
    quint32 state = 12345;
    for (int y = 1200; y < 2000; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 2400; x < 3600; ++x) {
            // Unsigned overflow wraps, and the fixed seed gives the same pixels on every run.
            state = state * 1664525u + 1013904223u;
            line[x] = qRgb(int(state >> 24), int((state >> 16) & 0xff), 90 + int((state >> 8) & 0x3f));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode the benchmark picture");
    return bytes;
}

void BM_SaveFourKCaptureToHistory(benchmark::State& state)
{
    // Encoded once, outside the timed loop, and shared by repeated calls of this function.
    static const QByteArray png = fourKPng();
    QTemporaryDir dir;
    const LiveCaptureStore store(dir.path() + QStringLiteral("/History"));
    for (auto _ : state) {
        // Calling record() on each pass gives every save a new id, though the date stays the same.
        const QUrl url = store.saveToHistory(png, record(0));
        benchmark::DoNotOptimize(url);
    }
    state.counters["pngBytes"] = double(png.size());
    state.SetBytesProcessed(qint64(state.iterations()) * png.size());
}
BENCHMARK(BM_SaveFourKCaptureToHistory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
