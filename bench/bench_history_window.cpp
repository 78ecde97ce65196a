// The history window with 10,000 captures on disk (1920 × 1080 pictures): the first tiles
// painted after the window is asked for, one search keystroke, a fling scroll from the top to
// the end (frame times), and the resident memory after it. Each beside the naive way measured
// in the same run: folding every name on each keystroke, painting every tile of the history
// in one frame, and keeping every preview decoded at full size. Run on a display
// (scripts/test-desktop); `taskset -c 0,1` for two cores. An argument names a history folder
// seeded before (tests/support/seed-history.py) to use instead of seeding one.

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/History/HistoryGrid.h"
#include "Tarnwick/History/HistoryLibrary.h"
#include "KestrinKit/KestrinSystem/SearchFolding.h"
#include "Tarnwick/History/HistoryTile.h"
#include "Tarnwick/History/HistoryView.h"
#include "Tarnwick/History/HistoryWindow.h"
#include "Tarnwick/History/HistoryWindowController.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/QuickAccess/LiveCardDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace {

constexpr int captureCount = 10'000;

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

qint64 residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return 0;
}

void runUntil(const std::function<bool()>& done, int limitMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : home.path() + QStringLiteral("/History");
    std::printf("Seeding %d captures...\n", captureCount);
    QProcess seed;
    if (argc <= 1)
    seed.start(QStringLiteral("python3"), {QStringLiteral(HISTORY_SEED_SCRIPT), root, QStringLiteral("--count"),
                                           QString::number(captureCount), QStringLiteral("--size"),
                                           QStringLiteral("1920x1080")});
    if (argc <= 1 && (!seed.waitForFinished(600'000) || seed.exitCode() != 0)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }

    kestrin::UserDefaults defaults(home.path() + QStringLiteral("/defaults.json"));
    SettingsStore settings(defaults);
    const LiveCaptureStore store(root);
    NoPasteboard pasteboard;
    NoSound sound;
    CaptureLibrary library(pasteboard, store, sound, settings, home.path() + QStringLiteral("/Shared"));
    LiveHistoryLibrary historyLibrary(library);
    LiveCardDesktop desktop;
    HistoryWindowController controller(historyLibrary, desktop, defaults, [](const AppAction&) {});
    const qint64 before = residentMegabytes();

    // First tiles: from the request to the first frame with tiles in it, then to every
    // preview of that frame decoded.
    QElapsedTimer clock;
    clock.start();
    controller.show();
    HistoryGrid* grid = &controller.view()->grid();
    runUntil([&] { return !controller.model().isLoading(); });
    const double listed = double(clock.nsecsElapsed()) / 1e6;
    runUntil([&] { return !grid->shownItems().isEmpty(); });
    const double firstTiles = double(clock.nsecsElapsed()) / 1e6;
    runUntil([&] {
        for (const QUuid& id : grid->shownItems())
            if (!controller.model().previews().preview(id) && !controller.model().previews().isUnreadable(id))
                return false;
        return true;
    });
    const double firstPreviews = double(clock.nsecsElapsed()) / 1e6;
    runUntil([&] { return controller.model().items().size() == captureCount; }, 60'000);
    const double wholeListing = double(clock.nsecsElapsed()) / 1e6;
    std::printf("\nFirst tiles painted            %8.1f ms   (goal 300 ms; the newest month applied at %.1f ms); their previews decoded %8.1f ms\n",
                firstTiles, listed, firstPreviews);
    std::printf("The whole history applied      %8.1f ms   (what waiting for the whole listing before the first tiles would cost)\n",
                wholeListing);

    // A search keystroke: the model's answer and the repaint, beside folding every name anew.
    QLineEdit& search = controller.view()->searchField();
    std::vector<double> ours;
    std::vector<double> model;
    std::vector<double> naive;
    const QString typed = QStringLiteral("resume");
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        const QString query = typed.left(n);
        QElapsedTimer key;
        key.start();
        search.setText(query);
        emit search.textEdited(query);
        model.push_back(double(key.nsecsElapsed()) / 1e6);
        grid->viewport()->repaint();
        ours.push_back(double(key.nsecsElapsed()) / 1e6);

        key.restart();
        const QString folded = kestrin::SearchFolding::folded(query);
        qsizetype found = 0;
        for (const CaptureItem& item : controller.model().items()) {
            for (const auto* name : {&item.record.appName, &item.record.windowTitle, &item.record.sourceName})
                if (*name && kestrin::SearchFolding::folded(**name).contains(folded)) {
                    ++found;
                    break;
                }
        }
        naive.push_back(double(key.nsecsElapsed()) / 1e6);
        if (found != controller.model().visible().size())
            std::printf("  (the naive search found %lld, the model %lld)\n", qlonglong(found),
                        qlonglong(controller.model().visible().size()));
    }
    std::printf("Search keystroke (median/max) %8.2f / %.2f ms with the repaint (goal 16 ms), the model alone %.2f / %.2f ms;"
                " only folding every name per key %.2f / %.2f ms\n",
                percentile(ours, 0.5), percentile(ours, 1), percentile(model, 0.5), percentile(model, 1),
                percentile(naive, 0.5), percentile(naive, 1));
    search.setText(QString());
    emit search.textEdited(QString());

    // Fling: 60 frames a second at 4,000 points a second, from the top to the end; each frame
    // painted at once, the previews arriving between frames as they would.
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(0);
    std::vector<double> frames;
    const int step = 4000 / 60;
    QElapsedTimer total;
    total.start();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + step);
        QElapsedTimer frame;
        frame.start();
        grid->viewport()->repaint();
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    std::printf("Fling, %zu frames                p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms (16.7 ms a frame at 60 fps)\n",
                frames.size(), percentile(frames, 0.5), percentile(frames, 0.95), percentile(frames, 0.99),
                percentile(frames, 1));
    runUntil([&] { return false; }, 500);
    const qint64 after = residentMegabytes();
    std::printf("Resident memory after the fling %6lld MB (goal 200 MB; %lld MB before the window); %lld previews kept\n",
                after, before, qlonglong(controller.model().previews().cachedCount()));

    // Naive paint: every tile of the history in one frame.
    {
        QImage canvas(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        QElapsedTimer all;
        all.start();
        const QRect rect(0, 0, 240, HistoryTile::height());
        const HistoryTile::Symbols symbols = HistoryTile::Symbols::make(grid->palette(), 1);
        for (const HistoryDay& day : controller.model().days())
            for (const CaptureItem& item : day.items)
                HistoryTile::paint(painter, rect, item, nullptr, HistoryTile::Preview::loading, false, grid->palette(),
                                   symbols, controller.model().zone());
        std::printf("One frame painting every tile  %8.1f ms (what a grid that is not virtualised pays)\n",
                    double(all.nsecsElapsed()) / 1e6);
    }

    // Naive previews: the first 300 kept at full size, projected to the whole history.
    {
        const qint64 start = residentMegabytes();
        std::vector<QImage> kept;
        const QList<CaptureItem>& items = controller.model().items();
        for (qsizetype i = 0; i < 300 && i < items.size(); ++i)
            if (const std::optional<QImage> image = ImageDecoder::load(items[i].historyURL.toLocalFile()))
                kept.push_back(*image);
        const qint64 grown = residentMegabytes() - start;
        std::printf("Full-size previews kept         %6lld MB for 300 items, so about %lld MB for %d\n", grown,
                    grown * captureCount / 300, captureCount);
    }
    controller.window()->close();
    return 0;
}
