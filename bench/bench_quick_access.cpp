// Thumbnail cards: from a delivered capture's thumbnail to the card painted on screen, and
// the memory six open cards of 4K captures take. Run on a display (scripts/test-desktop).
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/QuickAccess/ThumbnailCard.h"
#include "Tarnwick/QuickAccess/ThumbnailView.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPainter>

#include "bench/PaintWatch.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace tarnwick;

// A flat blue field with a light two-pixel line every 24 rows, 90 lines in all, so each run scales
// the same picture.
QImage screenshot4K()
{
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 90, 160));
    for (int y = 0; y < 2160; y += 24)
        painter.fillRect(0, y, 3840, 2, QColor(230, 230, 230));
    return image;
}

// Only the id is filled in, fresh on each call, so that no two cards stand for the same capture.
CaptureItem item()
{
    CaptureItem made;
    made.record.id = QUuid::createUuid();
    return made;
}

// Resident memory of this process in kB, or 0 when the status file can't be opened or has no such
// line.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // "VmRSS:   51200 kB" loses its six-character label, is trimmed to "51200 kB", and its first
    // word gives 51200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void BM_CardPainted(benchmark::State& state)
{
    // Made once before the loop, so drawing and scaling the 4K picture stay out of the card's
    // time.
    const QImage thumbnail = *ImageProcessing::thumbnail(screenshot4K(), 800);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ThumbnailCard card(item(), thumbnail, Size{220, 146});
        // The timer runs on, so the construction time is also part of the iteration's total.
        const qint64 built = timer.nsecsElapsed();
        // Installed before present(), so that the first paint can't slip by unseen.
        PaintWatch watch;
        card.view()->installEventFilter(&watch);
        card.present(GlobalRect(16, 600, 220, 146), QuickAccessSettings::Corner::bottomLeft);
        // processEvents returns as soon as nothing is pending, so this polls instead of sleeping
        // and notices the paint promptly.
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Overwritten on each pass: the report shows the last iteration's figure, not a mean.
        state.counters["construct_ms"] = double(built) / 1e6;
        card.view()->removeEventFilter(&watch);
    }
}
BENCHMARK(BM_CardPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SixCardsMemory(benchmark::State& state)
{
    const QImage thumbnail = *ImageProcessing::thumbnail(screenshot4K(), 800);
    {
        // Qt's one-time costs (fonts, style, icon theme, X connection) are not the cards'.
        ThumbnailCard warmUp(item(), thumbnail.copy(), Size{220, 146});
        warmUp.present(GlobalRect(16, 16, 220, 146), QuickAccessSettings::Corner::bottomLeft);
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (auto _ : state) {
        // Read before the copies are made, so the six pictures count towards the cards' memory.
        const qint64 before = residentKilobytes();
        std::vector<std::unique_ptr<ThumbnailCard>> cards;
        for (int i = 0; i < 6; ++i) {
            // Each card its own picture, as six captures would be.
            QImage own = thumbnail.copy();
            cards.push_back(std::make_unique<ThumbnailCard>(item(), own, Size{220, 146}));
            // Cards are 146 high with a gap of 10: tops at 16, 172, 328 and so on to 796.
            cards.back()->present(GlobalRect(16, 16 + i * 156, 220, 146), QuickAccessSettings::Corner::bottomLeft);
        }
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Read while the vector still holds the cards; 30720 kB more gives 30.
        state.counters["extra_MB"] = double(residentKilobytes() - before) / 1024;
    }
}
// One iteration only: a second could reuse memory the first had freed and show too little growth.
BENCHMARK(BM_SixCardsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The cards need the application object, and it takes Qt's own arguments out before the
    // benchmark library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
