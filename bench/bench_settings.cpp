// The settings shell over a catalogue of 120 rows (10 sections of 3 cards of 4 rows, switches
// and pop-ups bound to a store): the first show of the window, built lazily (the current
// section's page only) beside a naive window that builds every page up front; and one
// search keystroke (query set, results laid out and painted), with rows kept while the
// search runs beside a naive search that builds its results afresh for every keystroke.
// The application's own settings window (every pane of the catalog over the real settings
// store): its first show, beside a naive window that builds all nine panes up front; and a
// switch to a pane not shown before, beside a naive switch that builds the pane anew at every
// visit.
// Run on a display (scripts/test-desktop).
#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsPage.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSearchResults.h"
#include "KestrinKit/KestrinSettingsUI/SettingsShell.h"
#include "KestrinKit/KestrinSettingsUI/SettingsWindow.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "KestrinKit/KestrinSettingsUI/ToggleRow.h"
#include "KestrinKit/KestrinSystem/SearchFolding.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/KeyGrabbing.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LaunchAtLoginControlling.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/SettingsUI/SettingsPaneView.h"
#include "Tarnwick/SettingsUI/SettingsView.h"
#include "Tarnwick/SettingsUI/SettingsWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPixmap>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

using namespace kestrin;

// Rows are numbered through all sections: row i sits in section i / 12 and card i / 4, so row 29
// is in section 2, card 7. The 12 has to stay 3 cards times 4 rows, because page() loops over
// those literals.
constexpr int sectionCount = 10;
constexpr int rowsPerSection = 12;

// The values every control binds to.
class BenchStore : public QObject {
    Q_OBJECT

public:
    // Both arrays have a slot for each row so that the row number indexes them directly. control()
    // and page() pick by parity, so even rows use switches and odd rows use choices.
    std::array<bool, sectionCount * rowsPerSection> switches{};
    std::array<int, sectionCount * rowsPerSection> choices{};

    // The binding is a getter, a setter and a way to subscribe, all holding `this`, so the store
    // must outlive every control bound to it. The index is not checked and must stay within 0 to
    // 119.
    Binding<bool> switchAt(int i)
    {
        return {[this, i] { return switches[i]; },
                [this, i](bool on) {
                    // The value is stored before the signal goes out, so a listener that reads
                    // back through the getter sees the new value.
                    switches[i] = on;
                    emit changed();
                },
                observe()};
    }
    Binding<int> choiceAt(int i)
    {
        return {[this, i] { return choices[i]; },
                [this, i](int v) {
                    choices[i] = v;
                    emit changed();
                },
                observe()};
    }

signals:
    // One signal without a row number serves the whole store, so a change in one row wakes the
    // observers of all rows. As this Q_OBJECT class lives in a .cpp file, the .moc include at the
    // end of the file must stay.
    void changed();

private:
    // The receiver is the context of the connection, so Qt drops the connection when that receiver
    // is destroyed and the callback cannot run for a dead control.
    std::function<QMetaObject::Connection(QObject*, std::function<void()>)> observe()
    {
        return [this](QObject* r, std::function<void()> f) { return connect(this, &BenchStore::changed, r, f); };
    }
};

const QStringList words{"Capture", "Sound",  "Timer",   "Folder", "Format", "Cursor",  "Shadow", "Quality",
                        "Corner",  "Thumbnail", "History", "Frame",  "Codec",  "Microphone", "Menu", "Shortcut"};
// Paired with `words` by position: searchItems() takes both with the same i % 16, so row 2 has the
// keywords "timer" and "таймер". Keep the two lists equally long and in the same order.
const QStringList russian{"снимок", "звук", "таймер", "папка", "формат", "курсор", "тень", "качество",
                          "угол",   "миниатюра", "история", "кадр", "кодек", "микрофон", "меню", "сочетание"};

// page() reads the number back by skipping the seven letters of "section", so the prefix and that
// offset must change together.
QString sectionKey(int s)
{
    return QStringLiteral("section%1").arg(s);
}

// The trailing row number keeps titles distinct although the words repeat. Row 35 takes words[3]
// and words[11] and becomes "Folder frame 35".
QString rowTitle(int i)
{
    return QStringLiteral("%1 %2 %3").arg(words[i % words.size()], words[(i / 3) % words.size()].toLower()).arg(i);
}

QIcon symbol()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

SettingsShell::Blocks blocks()
{
    SettingsShell::Blocks made{{}, {}, {}};
    // Sections 0 and 1 go to the first block, 2 to 7 to the second, 8 and 9 to the third. The hue
    // step of 36 ends at 324 for section 9; an eleventh section would reach 360, beyond the 0 to
    // 359 that QColor takes.
    for (int s = 0; s < sectionCount; ++s)
        made[s < 2 ? 0 : s < 8 ? 1 : 2].append(
            {sectionKey(s), QStringLiteral("Section %1").arg(s), symbol(), QColor::fromHsv(s * 36, 200, 220)});
    return made;
}

// Returns a control without a parent, so whoever asks for it takes it over. Both kinds stay bound
// to the store after this returns.
QWidget* control(BenchStore& store, int i)
{
    if (i % 2 == 0)
        return new SwitchControl(store.switchAt(i));
    return new MenuPicker(store.choiceAt(i), QList<int>{0, 1, 2, 3},
                          std::function<QString(const int&)>([](const int& v) { return QStringLiteral("Choice %1").arg(v); }));
}

// Each item carries its section, title, description, keywords and a factory for its control. The
// factory holds the store by reference and runs only when a row is wanted, so listing the items
// builds no widgets, but the store must outlive the list.
QList<SettingsSearchItem> searchItems(BenchStore& store)
{
    QList<SettingsSearchItem> items;
    for (int i = 0; i < sectionCount * rowsPerSection; ++i)
        items.append({sectionKey(i / rowsPerSection), rowTitle(i), QStringLiteral("What row %1 changes").arg(i),
                      {words[i % words.size()].toLower(), russian[i % russian.size()], QStringLiteral("Card %1").arg(i / 4)},
                      [&store, i] { return control(store, i); }});
    return items;
}

QWidget* page(BenchStore& store, const QString& section)
{
    // "section7" gives 7. A key without a number after the prefix gives 0, since toInt() returns 0
    // on failure, and so yields the first section's rows.
    const int s = section.mid(7).toInt();
    auto* made = new SettingsPage;
    for (int c = 0; c < 3; ++c) {
        auto* card = new SettingsCard(QStringLiteral("Card %1").arg(s * 3 + c), QStringLiteral("What these rows do."));
        for (int r = 0; r < 4; ++r) {
            // The same numbering as in searchItems(), so a row on its page and the same row among
            // the results share one store slot. Section 2, second card, second row is 24 + 4 + 1 =
            // 29.
            const int i = s * rowsPerSection + c * 4 + r;
            if (i % 2 == 0)
                card->addRow(new ToggleRow(rowTitle(i), QStringLiteral("What row %1 changes").arg(i), store.switchAt(i)));
            else
                card->addRow(new SettingRow(rowTitle(i), QStringLiteral("What row %1 changes").arg(i), std::nullopt,
                                            control(store, i)));
        }
        made->addWidget(card);
    }
    return made;
}

// Notes the first paint of any widget it watches.
class PaintWatch : public QObject {
public:
    // Stays true once set, so each wait needs a fresh watch.
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // False passes the event on, so the watched widget still paints itself.
        return false;
    }
};

// Member order matters here. Members are destroyed in reverse, so the window with its bound
// controls goes before the navigation and the store, and the defaults go before the folder that
// holds their file.
struct Window {
    BenchStore store;
    SettingsNavigation navigation{sectionKey(0)};
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<QMainWindow> window;
    SettingsShell* shell = nullptr;
    QHash<QString, QWidget*> eagerPages;

    // Eager: every page is built before the window shows (the naive way).
    void build(bool eager)
    {
        if (eager)
            for (int s = 0; s < sectionCount; ++s)
                eagerPages.insert(sectionKey(s), page(store, sectionKey(s)));
        shell = new SettingsShell(
            &navigation, blocks(), QStringLiteral("Version 1.0"), [this] { return searchItems(store); },
            [this](const QString& section) {
                // take() removes the page from the hash as it hands it over, so the destructor
                // does not delete a page the shell has received. With nothing built up front the
                // hash is empty and the page is made here, on demand.
                if (QWidget* built = eagerPages.take(section))
                    return built;
                return page(store, section);
            });
        window = SettingsWindow::make(shell, QStringLiteral("Settings"), QSize(880, 620), QSize(740, 460),
                                      QStringLiteral("Settings"), &defaults);
    }
    // Deletes the pages that were built up front but never asked for; they have no parent to do
    // it. This runs before the members go, so the store they are bound to still exists.
    ~Window() { qDeleteAll(eagerPages); }
};

// Runs the event loop in several short rounds, because handling one event can post others, such as
// a layout that then asks for a paint. It returns after five rounds whether or not work remains.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void firstShow(benchmark::State& state, bool eager)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        // Started before the Window is constructed, so the store, the temporary folder and the
        // defaults count towards the first show as well.
        timer.start();
        Window w;
        w.build(eager);
        PaintWatch watch;
        // The watch goes on before show(), so the first paint cannot slip past. A scroll area
        // paints its content through its viewport, which is why both are watched; the cast relies
        // on the shown detail being a scroll area.
        w.shell->shownDetail()->installEventFilter(&watch);
        static_cast<QAbstractScrollArea*>(w.shell->shownDetail())->viewport()->installEventFilter(&watch);
        w.window->show();
        // Only a paint ends this loop, so the window has to appear on a working display.
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Google Benchmark expects seconds: 150,000,000 ns becomes 0.15 and is reported as 150 ms.
        // Tearing the window down comes after this and is not counted.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        w.shell->shownDetail()->removeEventFilter(&watch);
        static_cast<QAbstractScrollArea*>(w.shell->shownDetail())->viewport()->removeEventFilter(&watch);
    }
}

void BM_FirstShow(benchmark::State& state)
{
    firstShow(state, false);
}
BENCHMARK(BM_FirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstShowNaiveAllPages(benchmark::State& state)
{
    firstShow(state, true);
}
BENCHMARK(BM_FirstShowNaiveAllPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Each typed query as the user types it: the broad "c" first (most rows), then narrower,
// then a Russian keyword, and back to broad.
const QStringList keystrokes{"c", "ca", "cap", "capt", "captu", "captur", "capture", "s", "so", "sou", "soun",
                             "sound", "т", "та", "тай", "тайм", "таймер", "f", "fr", "fra"};

// Query set to results painted (their first rows when many are new).
qint64 keystroke(QWidget& window, const std::function<void()>& type)
{
    QElapsedTimer timer;
    timer.start();
    // Three steps stand in for the event loop so that they can be timed apart: the query is set,
    // posted events such as layout requests are delivered at once, and repaint() paints before it
    // returns instead of queueing an update.
    type();
    const qint64 typed = timer.nsecsElapsed();
    QCoreApplication::sendPostedEvents();
    const qint64 laidOut = timer.nsecsElapsed();
    window.repaint();
    if (qEnvironmentVariableIsSet("BENCH_SETTINGS_TRACE"))
        std::printf("  query %.2f, posted events %.2f, paint %.2f ms\n", typed / 1e6, (laidOut - typed) / 1e6,
                    (timer.nsecsElapsed() - laidOut) / 1e6);
    return timer.nsecsElapsed();
}

// From there until every result has its row, the event loop running meanwhile.
qint64 untilComplete(const SettingsSearchResults* results)
{
    QElapsedTimer timer;
    timer.start();
    // Rows still to come are made while events run, so the loop hands over short slices until the
    // results report that they are complete. A null pointer ends it at once, with a time near
    // zero.
    while (results && !results->complete())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return timer.nsecsElapsed();
}

void BM_SearchKeystroke(benchmark::State& state)
{
    // One window serves all iterations, so rows kept from earlier keystrokes can be used again. It
    // is shown and settled before the loop to keep its first paint out of the figures.
    Window w;
    w.build(false);
    w.window->show();
    settle();
    qint64 worst = 0;
    qint64 total = 0;
    qint64 worstComplete = 0;
    int count = 0;
    for (auto _ : state) {
        for (const QString& query : keystrokes) {
            const qint64 spent = keystroke(*w.window, [&] { w.navigation.setQuery(query); });
            worst = std::max(worst, spent);
            total += spent;
            ++count;
            // The user types on while the rest is made: the next keystroke waits for it here
            // only so that each keystroke is measured alike.
            const qint64 rest = untilComplete(w.shell->results());
            // Time from the keystroke to the last row: with 4 ms to the first paint and 9 ms for
            // the rest, 13 ms is compared with the worst so far.
            worstComplete = std::max(worstComplete, spent + rest);
            if (qEnvironmentVariableIsSet("BENCH_SETTINGS_TRACE"))
                std::printf("%s %.2f ms, all rows after %.2f ms\n", qPrintable(query), spent / 1e6,
                            (spent + rest) / 1e6);
        }
        // The time reported is for one keystroke, averaged over all those typed so far. A first
        // round of 20 keystrokes taking 100 ms in total reports 0.005 s.
        state.SetIterationTime(double(total) / 1e9 / count);
        w.navigation.setQuery(QString()); // the next round starts a fresh search
        settle();
    }
    state.counters["rows"] = sectionCount * rowsPerSection;
    state.counters["worst_ms"] = double(worst) / 1e6;
    state.counters["mean_ms"] = double(total) / 1e6 / count;
    state.counters["all_rows_worst_ms"] = double(worstComplete) / 1e6;
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The naive way: every keystroke matches with a fresh fold of everything and builds a new
// results page with new rows and controls.
void BM_SearchKeystrokeNaiveRebuild(benchmark::State& state)
{
    Window w;
    w.build(false);
    w.window->show();
    settle();
    // Declared after the window, which is also its Qt parent, so it is destroyed first and
    // detaches itself; in the other order both the window and this pointer would delete the page.
    std::unique_ptr<SettingsSearchResults> results;
    qint64 worst = 0;
    qint64 total = 0;
    int count = 0;
    for (auto _ : state) {
        for (const QString& query : keystrokes) {
            const qint64 spent = keystroke(*w.window, [&] {
                QList<SettingsSearchItem> found;
                // All 120 items are made again for each keystroke, and matches() gets the raw
                // query, unlike matchesFolded() in BM_MatchOnly, which gets one folded beforehand.
                for (const SettingsSearchItem& item : searchItems(w.store))
                    if (item.matches(query))
                        found.append(item);
                // The new page is built before the assignment deletes the previous one, so from
                // the second keystroke on the timed part includes that deletion.
                results = std::make_unique<SettingsSearchResults>(blocks(), &w.navigation, w.window.get());
                // The page is a child of the window, not of the shell, so the detail's rectangle
                // is shifted by the shell's position: a detail at (220, 0) in a shell at (0, 30)
                // gives (220, 30).
                results->setGeometry(w.shell->shownDetail()->geometry().translated(w.shell->pos()));
                results->showResults(query, found);
                results->show();
                // The naive page makes every row before it shows.
                untilComplete(results.get());
            });
            worst = std::max(worst, spent);
            total += spent;
            ++count;
        }
        state.SetIterationTime(double(total) / 1e9 / count);
    }
    state.counters["rows"] = sectionCount * rowsPerSection;
    state.counters["worst_ms"] = double(worst) / 1e6;
    state.counters["mean_ms"] = double(total) / 1e6 / count;
}
BENCHMARK(BM_SearchKeystrokeNaiveRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Matching alone over the 120 items, one query folded once.
void BM_MatchOnly(benchmark::State& state)
{
    BenchStore store;
    const QList<SettingsSearchItem> items = searchItems(store);
    // Folded outside the loop so that only the matching is timed. The word is a keyword of rows 2,
    // 18, 34 and so on up to 114, eight of the 120.
    const QString folded = SearchFolding::folded(QStringLiteral("таймер"));
    for (auto _ : state) {
        int found = 0;
        for (const SettingsSearchItem& item : items)
            found += item.matchesFolded(folded);
        // The count is handed to the library so that the compiler cannot drop the matching as
        // unused work.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MatchOnly)->Unit(benchmark::kMicrosecond);

// The application's window, over services that touch nothing outside the benchmark's folder.
class BenchGrabber final : public tarnwick::KeyGrabbing {
public:
    // Reports success for every shortcut without touching the real keyboard, so the registry never
    // meets a refused grab here.
    GrabResult grab(const tarnwick::Shortcut&) override { return GrabResult::grabbed; }
    void ungrab(const tarnwick::Shortcut&) override { }
    Qt::Key unmodifiedKey(quint32) const override { return Qt::Key_unknown; }
};

class BenchLogin final : public tarnwick::LaunchAtLoginControlling {
public:
    bool isEnabled() const override { return false; }
    bool needsApproval() const override { return false; }
    bool setEnabled(bool) override { return false; }
    void openSystemSettings() override { }
};

class BenchSound final : public tarnwick::SoundPlaying {
public:
    void play(tarnwick::CaptureSound) override { }
};

// Each service takes references to those declared before it, so this order is also the order of
// construction. The catalog is last and goes first, and the folder outlives the defaults stored in
// it.
struct AppServices {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    tarnwick::SettingsStore store{defaults};
    BenchGrabber grabber;
    tarnwick::HotkeyRegistry hotkeys{defaults, grabber};
    BenchLogin login;
    BenchSound sound;
    tarnwick::SettingsCatalog catalog{store, login, sound, hotkeys};
};

// Waits until the widget or anything inside it paints. Call it right after something that causes a
// paint, since nothing else ends the loop.
void waitForPaint(QWidget* widget)
{
    PaintWatch watch;
    // The descendants are listed once, so a child added later is not watched. The list holds plain
    // pointers, so these widgets must survive until the filters are removed.
    QList<QWidget*> watched{widget};
    watched += widget->findChildren<QWidget*>();
    for (QWidget* w : watched)
        w->installEventFilter(&watch);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (QWidget* w : watched)
        w->removeEventFilter(&watch);
}

void appFirstShow(benchmark::State& state, bool eager)
{
    for (auto _ : state) {
        // Made before the timer starts, so unlike in firstShow() the store and the defaults are
        // not part of the time.
        AppServices services;
        QElapsedTimer timer;
        timer.start();
        tarnwick::SettingsWindowController controller(services.catalog, &services.defaults);
        // Holds the extra panes without showing them, so they add the cost of building only.
        // Declared after the controller and the services, they are destroyed before both.
        std::vector<std::unique_ptr<tarnwick::SettingsPaneView>> panes;
        if (eager) {
            for (tarnwick::SettingsSection section : tarnwick::SettingsSections::all()) {
                if (section != tarnwick::SettingsSection::about)
                    panes.push_back(std::make_unique<tarnwick::SettingsPaneView>(services.catalog, section));
            }
        }
        controller.show();
        waitForPaint(controller.view()->shell()->shownDetail());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The time is already recorded, so hiding is free of charge. Settling here lets pending
        // events run while the controller and the services still exist.
        controller.window()->hide();
        settle();
    }
}

void BM_AppWindowFirstShow(benchmark::State& state)
{
    appFirstShow(state, false);
}
BENCHMARK(BM_AppWindowFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AppWindowFirstShowNaiveAllPanes(benchmark::State& state)
{
    appFirstShow(state, true);
}
BENCHMARK(BM_AppWindowFirstShowNaiveAllPanes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Names each of ten sections once, so no step asks for the pane already shown, not even between
// rounds, where general is followed by recording.
const QList<tarnwick::SettingsSection> switchOrder{
    tarnwick::SettingsSection::recording, tarnwick::SettingsSection::shortcuts, tarnwick::SettingsSection::screenshots,
    tarnwick::SettingsSection::menu,      tarnwick::SettingsSection::history,   tarnwick::SettingsSection::capture,
    tarnwick::SettingsSection::about,     tarnwick::SettingsSection::text,      tarnwick::SettingsSection::quickAccess,
    tarnwick::SettingsSection::general};

// Each iteration opens a window and visits every pane twice: the first visit builds the
// pane (timed when `revisit` is false), the second finds it kept (timed when true).
void appSwitch(benchmark::State& state, bool revisit)
{
    qint64 worst = 0;
    qint64 total = 0;
    int count = 0;
    for (auto _ : state) {
        AppServices services;
        tarnwick::SettingsWindowController controller(services.catalog, &services.defaults);
        controller.show();
        waitForPaint(controller.view()->shell()->shownDetail());
        qint64 timed = 0;
        for (int round = 0; round < 2; ++round) {
            for (tarnwick::SettingsSection section : switchOrder) {
                QElapsedTimer timer;
                timer.start();
                controller.show(section);
                waitForPaint(controller.view()->shell()->shownDetail());
                const qint64 spent = timer.nsecsElapsed();
                // Skips the round that is not being measured, though its visits still have to
                // happen: with `revisit` true, round 0 builds the panes and only round 1 is
                // counted.
                if ((round == 1) != revisit)
                    continue;
                worst = std::max(worst, spent);
                total += spent;
                timed += spent;
                ++count;
            }
        }
        // Mean of this iteration's ten timed switches: 200 ms in all reports 0.02 s. The worst and
        // the mean below cover all iterations instead.
        state.SetIterationTime(double(timed) / 1e9 / double(switchOrder.size()));
        controller.window()->hide();
        settle();
    }
    state.counters["worst_ms"] = double(worst) / 1e6;
    state.counters["mean_ms"] = double(total) / 1e6 / std::max(count, 1);
}

void BM_AppPaneSwitchFirstVisit(benchmark::State& state)
{
    appSwitch(state, false);
}
BENCHMARK(BM_AppPaneSwitchFirstVisit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AppPaneSwitchRevisit(benchmark::State& state)
{
    appSwitch(state, true);
}
BENCHMARK(BM_AppPaneSwitchRevisit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The naive way: every visit builds its pane anew in the window's place.
void BM_AppPaneSwitchNaiveRebuild(benchmark::State& state)
{
    qint64 worst = 0;
    qint64 total = 0;
    int count = 0;
    for (auto _ : state) {
        AppServices services;
        QWidget window;
        window.resize(880, 620);
        auto* layout = new QVBoxLayout(&window);
        window.show();
        settle();
        qint64 timed = 0;
        for (tarnwick::SettingsSection section : switchOrder) {
            // No pane view is built for this section, which leaves nine visits; the division by
            // switchOrder.size() - 1 below depends on it.
            if (section == tarnwick::SettingsSection::about)
                continue;
            QElapsedTimer timer;
            timer.start();
            auto* pane = new tarnwick::SettingsPaneView(services.catalog, section);
            // The layout makes the pane a child of the visible window and shows it, which causes
            // the paint that waitForPaint() needs.
            layout->addWidget(pane);
            waitForPaint(pane);
            const qint64 spent = timer.nsecsElapsed();
            worst = std::max(worst, spent);
            total += spent;
            timed += spent;
            ++count;
            // Deleting the pane takes it out of the layout, so the next one gets the whole window.
            // It happens after the clock was read and is not timed.
            delete pane;
        }
        state.SetIterationTime(double(timed) / 1e9 / double(switchOrder.size() - 1));
    }
    state.counters["worst_ms"] = double(worst) / 1e6;
    state.counters["mean_ms"] = double(total) / 1e6 / std::max(count, 1);
}
BENCHMARK(BM_AppPaneSwitchNaiveRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before any benchmark runs, as they create widgets and pixmaps. Qt also takes
    // its own options out of argv first, leaving the rest for the benchmark library.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_settings.moc"
