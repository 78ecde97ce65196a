#include "Tarnwick/Platform/Text/TesseractReader.h"

#include "Tarnwick/Core/Text/TextAssembly.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/System/ThreadScheduling.h"
#include "Tarnwick/Platform/Text/CellFonts.h"
#include "Tarnwick/Platform/Text/EngineLines.h"
#include "Tarnwick/Platform/Text/GlyphConsensus.h"
#include "Tarnwick/Platform/Text/InlineOpenMP.h"
#include "Tarnwick/Platform/Text/LanguageEngines.h"
#include "Tarnwick/Platform/Text/QuietRelease.h"
#include "Tarnwick/Platform/Text/ScriptFollowing.h"
#include "Tarnwick/Platform/Text/TerminalCells.h"
#include "Tarnwick/Platform/Text/TextPage.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Tesseract's OpenMP runtime, when it has one; weak, so that a Tesseract built without
// OpenMP leaves it null.
extern "C" void omp_set_max_active_levels(int) __attribute__((weak));

namespace tarnwick {

namespace {

using Lines = QList<RecognizedLine>;
using LinesAnswer = ReaderAnswer<Lines>;

// How many readings the pool remembers for transcript().
constexpr size_t recentReadings = 4;

// The narrowest blank strip between two columns at which a band is split for more engines,
// at a device pixel ratio of 1: some two characters of interface text.
constexpr int gutter = 24;
constexpr int piecesPerEngine = 2;

TextRecognitionError stopped()
{
    return {QStringLiteral("the text reading was stopped")};
}

// A line as read, with what settling its words' script needs: each word's box in pixels of
// the image, the engine's confidence in it, and the band's scale.
struct ReadLine {
    RecognizedLine line;
    QList<QRect> boxes;
    QList<float> confidences;
    QStringList pageSettled;  // each word's characters its page's glyphs settled (GlyphConsensus)
    double scale = 1;
    bool settled = false;  // its words are in its script
};
using ReadLines = std::vector<ReadLine>;
using EngineWords = std::vector<std::vector<EngineLines::Word>>;

// What the bands of a job read, band by band: the lines of each band read through, and the
// engine's words of each terminal band, whose glyphs the page settles as one once all are in.
struct BandsRead {
    std::vector<ReadLines> lines;
    std::vector<std::optional<EngineWords>> terminalWords;
};

// One reading of one image: prepared by the first worker that takes it up, then read band
// by band, possibly by several workers at once; answered exactly once.
class Job {
public:
    using Listener = std::function<void(const LinesAnswer&)>;

    Job(QImage image, QString languages, CancellationToken stop, bool split)
        : key(image.cacheKey())
        , languages(std::move(languages))
        , stop(std::move(stop))
        , split(split)
        , m_image(std::move(image))
    {
    }

    const qint64 key;
    const QString languages;
    const CancellationToken stop;
    const bool split;  // cut for all engines, or only as a tall image needs

    bool isAnswered() const
    {
        const std::lock_guard lock(m_lock);
        return m_answer.has_value();
    }

    QImage takeImage()
    {
        const std::lock_guard lock(m_lock);
        return std::exchange(m_image, QImage());
    }

    // The lines of a terminal's text read by its cells, which the engine's join.
    void readCells(Lines lines)
    {
        const std::lock_guard lock(m_lock);
        m_cellLines = std::move(lines);
    }

    Lines cellLines() const
    {
        const std::lock_guard lock(m_lock);
        return m_cellLines;
    }

    void prepared(QImage ink, QList<TextPage::Band> bands, QList<double> scales)
    {
        const std::lock_guard lock(m_lock);
        m_ink = std::move(ink);
        m_bands = std::move(bands);
        m_scales = std::move(scales);
        m_read.lines.assign(size_t(m_bands.size()), {});
        m_read.terminalWords.assign(size_t(m_bands.size()), std::nullopt);
        m_pending = int(m_bands.size());
    }

    int bandCount() const
    {
        const std::lock_guard lock(m_lock);
        return int(m_bands.size());
    }

    struct BandToRead {
        QImage ink;  // shared, so it stays valid after the job lets it go; null once answered
        TextPage::Band band;
        double scale = 1;
    };

    BandToRead band(int index) const
    {
        const std::lock_guard lock(m_lock);
        return {m_answer ? QImage() : m_ink, m_bands.value(index), m_scales.value(index, 1.0)};
    }

    // What all bands read once this was the last band to be read; else nothing. A terminal
    // band gives its engine's words, any other its lines.
    std::optional<BandsRead> bandRead(int index, ReadLines lines, std::optional<EngineWords> terminalWords)
    {
        const std::lock_guard lock(m_lock);
        m_read.lines[size_t(index)] = std::move(lines);
        m_read.terminalWords[size_t(index)] = std::move(terminalWords);
        if (--m_pending != 0)
            return std::nullopt;
        return std::exchange(m_read, BandsRead());
    }

    // The ink image while the job is unanswered.
    QImage ink() const
    {
        const std::lock_guard lock(m_lock);
        return m_answer ? QImage() : m_ink;
    }

    void answer(const LinesAnswer& answer)
    {
        std::vector<Listener> listeners;
        {
            const std::lock_guard lock(m_lock);
            if (m_answer)
                return;
            m_answer = answer;
            listeners.swap(m_listeners);
            m_image = QImage();
            m_ink = QImage();
        }
        for (const Listener& listener : listeners)
            listener(answer);
    }

    // Calls the listener with the answer: now when there is one, else when it comes (on the
    // thread that gives it).
    void whenAnswered(Listener listener)
    {
        std::optional<LinesAnswer> answer;
        {
            const std::lock_guard lock(m_lock);
            if (!m_answer) {
                m_listeners.push_back(std::move(listener));
                return;
            }
            answer = m_answer;
        }
        listener(*answer);
    }

private:
    mutable std::mutex m_lock;
    QImage m_image;
    Lines m_cellLines;
    QImage m_ink;
    QList<TextPage::Band> m_bands;
    QList<double> m_scales;
    BandsRead m_read;
    int m_pending = 0;
    std::optional<LinesAnswer> m_answer;
    std::vector<Listener> m_listeners;
};

struct Task {
    std::shared_ptr<Job> job;
    int band = -1;  // -1: prepare the job, then read its first band
};

struct StopCheck {
    const CancellationToken* stop;
    const std::atomic_bool* stopping;
};

bool stopRequested(void* data, int /*words*/)
{
    const auto* check = static_cast<const StopCheck*>(data);
    return check->stop->isCancelled() || check->stopping->load();
}

// One worker's engine, initialised for a language list and kept while the worker lives;
// `loaded` counts the engines of all workers.
struct Engine {
    explicit Engine(std::atomic_int& loaded) : loaded(loaded) { }
    ~Engine() { unload(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::atomic_int& loaded;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    QString languages;
    std::optional<TextRecognitionError> failure;

    void unload()
    {
        if (api) {
            api.reset();
            --loaded;
        }
    }

    // Whether the languages are loaded, or were tried and cannot be.
    bool tried(const QString& wanted) const { return wanted == languages && (api || failure); }

    // The other's engine becomes this one's; both count in the same `loaded`.
    void takeOver(Engine& other)
    {
        unload();
        api = std::move(other.api);
        languages = std::move(other.languages);
        failure = std::move(other.failure);
    }

    // Null when the engine holds the languages, else why it cannot.
    const TextRecognitionError* load(const QString& wanted, const QString& folder)
    {
        if (tried(wanted))
            return failure ? &*failure : nullptr;
        unload();
        failure.reset();
        languages = wanted;
        if (folder.isEmpty()) {
            failure = TextRecognitionError{QStringLiteral("no Tesseract language data is installed")};
            return &*failure;
        }
        if (wanted.isEmpty()) {
            failure = TextRecognitionError{QStringLiteral("no Tesseract language data for the recognition languages")};
            return &*failure;
        }
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/'));
        if (engine->Init(path.constData(), wanted.toLatin1().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
            failure = TextRecognitionError{QStringLiteral("Tesseract could not load the languages ") + wanted};
            return &*failure;
        }
        engine->SetPageSegMode(tesseract::PSM_AUTO);
        // Light text on dark grounds is inverted before the engine sees it (TextPage), so
        // the engine's own second try on inverted lines would only cost time.
        engine->SetVariable("tessedit_do_invert", "0");
        api = std::move(engine);
        ++loaded;
        return nullptr;
    }
};

// The engine's lines with their boxes, characters and baselines in pixels of the ink image.
EngineWords inInkPixels(EngineWords lines, const TextPage::BandImage& read)
{
    const auto toInk = [&](const QRect& box) {
        return read.toImage(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
    };
    for (auto& words : lines) {
        for (EngineLines::Word& word : words) {
            word.box = toInk(word.box);
            for (EngineLines::Symbol& symbol : word.symbols)
                symbol.box = toInk(symbol.box);
            word.baseline = read.top + int(std::lround((word.baseline - read.margin) / read.scale));
        }
    }
    return lines;
}

ReadLines collectLines(const EngineWords& engineLines, const TextPage::Band& band, double scale, QSize imageSize)
{
    ReadLines lines;
    const QRect bounds(QPoint(0, 0), imageSize);
    for (const std::vector<EngineLines::Word>& words : engineLines) {
        QRect inBand;
        QStringList texts;
        QList<RecognizedWord> found;
        QList<QRect> boxes;
        QList<float> confidences;
        QStringList pageSettled;
        for (const EngineLines::Word& word : words) {
            const QRect pixels = word.box.intersected(bounds);
            inBand |= pixels;
            texts.append(word.text);
            found.append({word.text, TextPage::normalizedBox(pixels.left(), pixels.top(), pixels.right() + 1,
                                                             pixels.bottom() + 1, imageSize)});
            boxes.append(pixels);
            confidences.append(word.confidence);
            pageSettled.append(GlyphConsensus::settledCharacters(word));
        }
        const QRect box = inBand.intersected(bounds);
        if (box.isEmpty() || !band.answersFor(box.top(), box.bottom() + 1))
            continue;
        const Rect lineBox = TextPage::normalizedBox(box.left(), box.top(), box.right() + 1, box.bottom() + 1, imageSize);
        lines.push_back({{texts.join(QLatin1Char(' ')), lineBox, found}, boxes, confidences, pageSettled, scale});
    }
    return lines;
}

// The engine's lines and those read by a terminal's cells, top to bottom.
Lines withCellLines(Lines lines, const Lines& cellLines)
{
    if (cellLines.isEmpty())
        return lines;
    lines.append(cellLines);
    std::stable_sort(lines.begin(), lines.end(), [](const RecognizedLine& a, const RecognizedLine& b) {
        return a.box.y + a.box.height > b.box.y + b.box.height;
    });
    return lines;
}

// The whole image as dark ink on white, judged in stripes side by side on the shared thread
// pool, or one after the other on this thread: it is needed whole before the bands can be cut.
// The stripes are set by the picture alone: an area crossing a stripe's edge is judged from
// the stripe's part of it, so stripes that followed the number of threads would make the ink,
// and the text, follow it too.
QImage inkImage(const QImage& gray, int radius, bool sharedPool)
{
    const int parts = std::clamp(gray.height() / TextPage::minBandHeight, 1, TesseractReader::maxEngines);
    std::vector<std::pair<int, int>> stripes;
    for (int i = 0; i < parts; ++i)
        stripes.emplace_back(gray.height() * i / parts, gray.height() * (i + 1) / parts);
    const auto judge = [&](const std::pair<int, int>& rows) {
        return TextPage::darkTextOnLight(gray, rows.first, rows.second, radius);
    };
    QList<QImage> pieces;
    if (sharedPool) {
        pieces = QtConcurrent::blockingMapped<QList<QImage>>(stripes, judge);
    } else {
        for (const auto& rows : stripes)
            pieces.append(judge(rows));
    }
    QImage ink(gray.size(), QImage::Format_Grayscale8);
    for (size_t i = 0; i < stripes.size(); ++i) {
        const QImage& piece = pieces[qsizetype(i)];
        for (int y = 0; y < piece.height(); ++y)
            std::copy_n(piece.constScanLine(y), piece.width(), ink.scanLine(stripes[i].first + y));
    }
    return ink;
}

QString engineCode(const QString& tag)
{
    const QLocale locale(tag);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    if (locale.language() == QLocale::Chinese) {
        const bool traditional = locale.script() == QLocale::TraditionalHanScript
            || locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong
            || locale.territory() == QLocale::Macao;
        return traditional ? QStringLiteral("chi_tra") : QStringLiteral("chi_sim");
    }
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2T);
}

// A word of a line alone, as the band was read: the line's rows, the columns from halfway to
// the word before it to halfway to the word after it (a little white at most).
QImage wordImage(const QImage& ink, const ReadLine& line, qsizetype index)
{
    constexpr int padding = 3;
    QRect rows;
    for (const QRect& box : line.boxes)
        rows |= box;
    const QRect& box = line.boxes[index];
    int left = box.left() - padding;
    int right = box.right() + 1 + padding;
    if (index > 0)
        left = std::max(left, (line.boxes[index - 1].right() + 1 + box.left()) / 2);
    if (index + 1 < line.boxes.size())
        right = std::min(right, (box.right() + 1 + line.boxes[index + 1].left()) / 2);
    TextPage::Band band;
    band.top = band.readTop = std::max(0, rows.top() - padding);
    band.bottom = band.readBottom = std::min(ink.height(), rows.bottom() + 1 + padding);
    band.left = std::max(0, left);
    band.right = std::min(ink.width(), right);
    return TextPage::bandImage(ink, band, line.scale).image;
}

// A glyph's cell of the ink image read alone by the engine at several sizes, two to four
// times its own: the reading most of them give (the first size's among as many). Without its
// neighbours the engine reads no letter as a digit for the digits beside it; at any one size
// it still reads a glyph now as one character, now as another (9x15's G as G at 2 and 2.5
// times, as 6 at 3).
QString glyphAlone(tesseract::TessBaseAPI& api, const QImage& ink, const QRect& cell)
{
    constexpr std::array<double, 4> sizes{2, 2.5, 3, 4};
    TextPage::Band band;
    band.top = band.readTop = std::max(0, cell.top());
    band.bottom = band.readBottom = std::min(ink.height(), cell.bottom() + 1);
    band.left = std::max(0, cell.left());
    band.right = std::min(ink.width(), cell.right() + 1);
    // The engine goes on reading bands after this: it gets back the mode it had.
    const tesseract::PageSegMode before = api.GetPageSegMode();
    api.SetPageSegMode(tesseract::PSM_SINGLE_CHAR);
    QStringList readings;
    for (const double size : sizes) {
        const QImage image = TextPage::bandImage(ink, band, size).image;
        api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
        const std::unique_ptr<char[]> text(api.GetUTF8Text());
        api.Clear();
        readings.append(text ? QString::fromUtf8(text.get()).trimmed() : QString());
    }
    api.SetPageSegMode(before);
    QString most;
    qsizetype votes = 0;
    for (const QString& reading : readings) {
        if (readings.count(reading) > votes) {
            votes = readings.count(reading);
            most = reading;
        }
    }
    return most;
}

// Fulfils the promise with the job's answer.
Job::Listener answering(std::shared_ptr<QPromise<LinesAnswer>> promise)
{
    return [promise = std::move(promise)](const LinesAnswer& answer) {
        promise->addResult(answer);
        promise->finish();
    };
}

} // namespace

class TesseractReader::Pool {
public:
    Pool(int engines, const Rest& rest)
        : m_engines(std::max(1, engines))
        , m_folder(dataFolder())
        , m_installed(installedLanguages(m_folder))
        , m_languageEngines(m_folder)
        , m_quiet(rest.quietPeriod, *rest.sleeper, [this] { release(); })
    {
    }

    ~Pool() { shutdown(); }

    QString languagesFor(const QStringList& preferred) const
    {
        return engineLanguages(recognitionLanguages(preferred), m_installed);
    }

    std::shared_ptr<Job> submit(const QImage& image, const QString& languages, const CancellationToken& stop,
                                bool split)
    {
        auto job = std::make_shared<Job>(image, languages, stop, split);
        m_quiet.began();
        job->whenAnswered([this](const LinesAnswer&) { m_quiet.ended(); });
        {
            const std::lock_guard lock(m_lock);
            if (!m_stopping) {
                m_wanted = languages;
                m_warm = true;
                m_queue.push_back({job, -1});
                m_retire = 0;
                startWorkers();
                std::erase_if(m_recent, [&](const auto& other) { return other->key == job->key; });
                m_recent.push_back(job);
                if (m_recent.size() > recentReadings)
                    m_recent.pop_front();
            }
        }
        if (m_stopping)
            job->answer(stopped());
        m_wake.notify_all();
        return job;
    }

    std::shared_ptr<Job> recent(qint64 key) const
    {
        const std::lock_guard lock(m_lock);
        for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it) {
            if ((*it)->key == key)
                return *it;
        }
        return nullptr;
    }

    Engines loaded() { return {m_loaded.load(), m_languageEngines.loadedEngines()}; }

    // The first worker loads its engine (and those that settle scripts) before a reading
    // asks for it.
    void prepare(const QString& languages)
    {
        m_quiet.began();
        {
            const std::lock_guard lock(m_lock);
            if (!m_stopping) {
                m_wanted = languages;
                m_warm = true;
                m_retire = 0;
                if (m_live == 0)
                    startWorker();
            }
        }
        m_wake.notify_all();
        m_quiet.ended();
    }

    // The sample is read by a thread of its own, which lowers its priority before anything
    // else and starts no thread, since a thread inherits the priority of the one that starts
    // it: the shared pool's threads and our workers would stay at background priority for
    // good. So it cuts the bands itself and reads them all with an engine of its own, which it
    // then hands on (handOver()); the answer comes after that.
    void warmUp(const QImage& sample, const QString& languages, Job::Listener deliver)
    {
        auto job = std::make_shared<Job>(sample, languages, CancellationToken(), false);
        m_quiet.began();
        bool started = false;
        {
            const std::lock_guard lock(m_lock);
            if (!m_stopping) {
                startThread(QString::fromLatin1(warmUpThreadName), [this, job, deliver] { warmUpOn(job, deliver); });
                started = true;
            }
        }
        if (!started) {
            deliver(stopped());
            m_quiet.ended();
        }
    }

    // Reading has stopped for a while: the workers but the first go, every engine is
    // unloaded, and the memory they held goes back to the system. A reading under way is read
    // whole: workers take its bands before they go.
    void release()
    {
        std::unique_ptr<Engine> spare;
        {
            const std::lock_guard lock(m_lock);
            if (m_stopping)
                return;
            reapWorkers();
            m_retire = m_live - 1;
            m_warm = false;
            spare = std::move(m_spare);
        }
        m_wake.notify_all();
        const bool spareUnloaded = spare && spare->api;
        spare.reset();
        if (m_languageEngines.release() > 0 || spareUnloaded)
            giveBackToSystem();
    }

    void shutdown()
    {
        std::deque<Task> left;
        std::vector<std::unique_ptr<QThread>> threads;
        {
            const std::lock_guard lock(m_lock);
            m_stopping = true;
            left.swap(m_queue);
            threads.swap(m_threads);
            m_recent.clear();
        }
        m_wake.notify_all();
        for (const auto& thread : threads)
            thread->wait();
        for (const Task& task : left)
            task.job->answer(stopped());
    }

private:
    // Under m_lock. A worker for each task that no idle one takes up, as many as there may be.
    void startWorkers()
    {
        const int wanted = std::min(m_engines - m_live, int(m_queue.size()) - m_idle);
        if (wanted <= 0)
            return;
        reapWorkers();
        for (int i = 0; i < wanted; ++i)
            startWorker();
    }

    // Under m_lock.
    void startWorker()
    {
        const bool first = !m_firstStarted;
        m_firstStarted = true;
        startThread(QStringLiteral("tarnwick.ocr.%1").arg(++m_started), [this, first] { work(first); });
        ++m_live;
    }

    // Under m_lock. A thread with an engine: a worker, or the warm-up's.
    void startThread(const QString& name, std::function<void()> body)
    {
        if (m_threads.empty()) {
            // Tesseract's messages go to its debug file (stderr by default) on every reading;
            // failures reach us as return codes. The setting is global, so it is made here,
            // before any engine is used.
            tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null");
        }
        std::unique_ptr<QThread> thread(QThread::create(std::move(body)));
        thread->setObjectName(name);
        thread->start();
        m_threads.push_back(std::move(thread));
    }

    // Before this thread's engine exists; see the class comment.
    static void enterEngineThread()
    {
        InlineOpenMP::enableOnThisThread();
        if (omp_set_max_active_levels)
            omp_set_max_active_levels(0);
    }

    void warmUpOn(const std::shared_ptr<Job>& job, const Job::Listener& deliver)
    {
        const Result<ThreadLevel, std::error_code> level = ThreadPriority::lowerToBackground();
        m_log.info(QStringLiteral("OCR: the sample is read at ")
                   + (level ? level->describe() : QString::fromStdString(level.error().message())));
        enterEngineThread();
        auto engine = std::make_unique<Engine>(m_loaded);
        if (m_stopping) {
            job->answer(stopped());
        } else if (cut(*job, false)) {
            for (int band = 0; band < job->bandCount() && !job->isAnswered(); ++band)
                readBand(*job, band, *engine);
        }
        handOver(std::move(engine));
        job->whenAnswered([this, deliver](const LinesAnswer& answer) {
            deliver(answer);
            m_quiet.ended();
        });
    }

    // The warm-up's engine waits for the first worker that needs one (load()), unless the
    // workers hold as many as they may already or the pool is going: then it is unloaded.
    void handOver(std::unique_ptr<Engine> engine)
    {
        if (!engine->api)
            return;
        const std::lock_guard lock(m_lock);
        if (!m_stopping && !m_spare && m_loaded <= m_engines)
            m_spare = std::move(engine);
    }

    // The engine with the languages, loaded unless the warm-up's holds them.
    const TextRecognitionError* load(Engine& engine, const QString& languages)
    {
        if (!engine.tried(languages)) {
            std::unique_ptr<Engine> spare;
            {
                const std::lock_guard lock(m_lock);
                if (m_spare && m_spare->languages == languages)
                    spare = std::move(m_spare);
            }
            if (spare)
                engine.takeOver(*spare);
        }
        return engine.load(languages, m_folder);
    }

    // Under m_lock: the threads of workers that went are joined.
    void reapWorkers()
    {
        std::erase_if(m_threads, [](const std::unique_ptr<QThread>& thread) {
            if (!thread->isFinished())
                return false;
            thread->wait();
            return true;
        });
    }

    // The first worker stays for the whole run, its engine loaded ahead of a reading and
    // unloaded at rest; the others come when a reading has more bands than workers and go
    // at rest.
    void work(bool first)
    {
        enterEngineThread();
        Engine engine(m_loaded);
        const auto stateChanged = [&] {
            if (m_stopping || !m_queue.empty())
                return true;
            if (!first)
                return m_retire > 0;
            return m_warm ? !engine.tried(m_wanted) : engine.api != nullptr;
        };
        for (;;) {
            std::optional<Task> task;
            QString languages;
            bool ahead = false;
            {
                std::unique_lock lock(m_lock);
                ++m_idle;
                m_wake.wait(lock, stateChanged);
                --m_idle;
                if (m_stopping)
                    return;
                if (!m_queue.empty()) {
                    task = std::move(m_queue.front());
                    m_queue.pop_front();
                } else if (!first) {
                    --m_retire;
                    --m_live;
                    break;
                }
                languages = m_wanted;
                ahead = m_warm;
            }
            if (task) {
                run(*task, engine);
            } else if (ahead) {
                // Ready before the next reading needs them. Loading counts as reading: what a
                // rest meanwhile would miss goes after the quiet period that follows it.
                m_quiet.began();
                load(engine, languages);
                if (LanguageEngines::mixScripts(languages))
                    m_languageEngines.prepare(languages);
                m_quiet.ended();
            } else {
                engine.unload();
                giveBackToSystem();
            }
        }
        engine.unload();
        giveBackToSystem();
    }

    // Tesseract keeps the dictionaries of unloaded engines for the next engine, and glibc
    // keeps freed pages in the threads' malloc arenas, unless told otherwise. Dictionaries
    // of engines still loaded stay.
    static void giveBackToSystem()
    {
        tesseract::TessBaseAPI::ClearPersistentCache();
        malloc_trim(0);
    }

    void run(const Task& task, Engine& engine)
    {
        Job& job = *task.job;
        if (job.isAnswered())
            return;
        if (job.stop.isCancelled() || m_stopping) {
            job.answer(stopped());
            return;
        }
        if (task.band < 0 && !prepare(task.job))
            return;
        readBand(job, std::max(task.band, 0), engine);
    }

    // Cuts the image into bands and queues all but the first, which this worker reads next.
    bool prepare(const std::shared_ptr<Job>& job)
    {
        if (!cut(*job, true))
            return false;
        {
            const std::lock_guard lock(m_lock);
            for (int i = job->bandCount() - 1; i >= 1; --i)
                m_queue.push_front({job, i});
            if (!m_stopping)
                startWorkers();
        }
        m_wake.notify_all();
        return true;
    }

    // The image as ink, cut into bands; the ink judged on the shared pool or on this thread.
    bool cut(Job& job, bool sharedPool)
    {
        QImage image = job.takeImage();
        if (image.isNull()) {
            job.answer(TextRecognitionError{QStringLiteral("the image is empty")});
            return false;
        }
        // A terminal's text in an installed font is read by its cells; the engine reads what
        // they leave, if anything.
        TerminalCells::Page cells = TerminalCells::read(image, m_cellFonts);
        if (cells.face) {
            if (cells.rest.isNull()) {
                job.answer(job.stop.isCancelled() || m_stopping ? LinesAnswer(stopped()) : LinesAnswer(std::move(cells.lines)));
                return false;
            }
            job.readCells(std::move(cells.lines));
            cells.rest.setDevicePixelRatio(image.devicePixelRatio());
            image = std::move(cells.rest);
        }
        // Text is judged against its ground within a radius that grows with the picture's
        // scale: HiDPI captures carry their device pixel ratio.
        const int pixelRatio = std::max(1, int(std::lround(image.devicePixelRatio())));
        QImage ink = inkImage(TextPage::gray(image), TextPage::groundRadius * pixelRatio, sharedPool);
        // Even one engine reads a tall image in bands; the bands' columns are read apart, up
        // to two per engine: a column alone costs the engine less than its share of the band
        // (less layout to work out) and is read better, and the smaller pieces even out the
        // engines' loads. The pieces are those for the most engines, whatever the number
        // running: the engine reads a line by what it read before it in the same picture, so
        // other pieces would give other text on another machine.
        QList<TextPage::Band> bands = TextPage::bands(ink, job.split ? maxEngines : 1);
        if (job.split)
            bands = TextPage::splitAtGutters(ink, bands, piecesPerEngine * maxEngines, gutter * pixelRatio);
        QList<double> scales;
        for (const TextPage::Band& band : bands) {
            // A terminal's columns share its one font: crisp text is measured across its rows
            // whole, so that a column of tall letters is enlarged as the others are.
            const bool crisp = TextPage::crispEdges(ink, band);
            const int height = crisp ? TextPage::textHeight(ink, band.readTop, band.readBottom)
                                     : TextPage::textHeight(ink, band.readTop, band.readBottom, band.left, band.right);
            scales.append(TextPage::scaleFor(height, crisp));
        }
        job.prepared(std::move(ink), std::move(bands), std::move(scales));
        return true;
    }

    void readBand(Job& job, int index, Engine& engine)
    {
        if (const TextRecognitionError* failure = load(engine, job.languages)) {
            job.answer(*failure);
            return;
        }
        const auto [ink, band, scale] = job.band(index);
        if (ink.isNull())
            return;
        const TextPage::BandImage read = TextPage::bandImage(ink, band, scale);
        const QImage& part = read.image;
        tesseract::TessBaseAPI& api = *engine.api;
        // A band of even lines, a terminal's, is read as one block (TextPage::evenLines), its
        // characters settled by its glyphs (GlyphConsensus).
        const bool even = TextPage::evenLines(ink, band);
        api.SetPageSegMode(even ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
        api.SetImage(part.constBits(), part.width(), part.height(), 1, int(part.bytesPerLine()));
        StopCheck check{&job.stop, &m_stopping};
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = &stopRequested;
        monitor.cancel_this = &check;
        const int status = api.Recognize(&monitor);
        if (job.stop.isCancelled() || m_stopping) {
            api.Clear();
            job.answer(stopped());
            return;
        }
        if (status != 0) {
            api.Clear();
            job.answer(TextRecognitionError{QStringLiteral("Tesseract could not read the image")});
            return;
        }
        EngineWords words = inInkPixels(EngineLines::read(api, EngineLines::leftToRight(job.languages)), read);
        api.Clear();
        // A band of a bitmap font waits for the page: its glyphs, the same pixel for pixel
        // wherever they stand, are settled with those of the page's other such bands, the
        // pieces its columns were cut into among them. (Smoothed print's glyphs settled over
        // the whole page took more of the engine's misreadings: l as 1 in a manual page.)
        std::optional<EngineWords> terminalWords;
        ReadLines lines;
        if (even && TextPage::crispEdges(ink, band)) {
            terminalWords = std::move(words);
        } else {
            if (even)
                GlyphConsensus::settle(ink, words, [&](const QRect& cell) { return glyphAlone(api, ink, cell); });
            lines = mended(job, index, std::move(words));
        }
        if (std::optional<BandsRead> all = job.bandRead(index, std::move(lines), std::move(terminalWords))) {
            settleTerminals(job, api, *all);
            ReadLines joined;
            for (ReadLines& part : all->lines)
                std::move(part.begin(), part.end(), std::back_inserter(joined));
            Lines page = withCellLines(settled(job, std::move(joined)), job.cellLines());
            job.answer(job.stop.isCancelled() || m_stopping ? LinesAnswer(stopped()) : LinesAnswer(std::move(page)));
        }
    }

    // A band's words mended and made into lines, their scripts settled where no page can
    // change them.
    ReadLines mended(const Job& job, int index, EngineWords words)
    {
        const auto [ink, band, scale] = job.band(index);
        if (ink.isNull())
            return {};
        ReadLines lines = collectLines(words, band, scale, ink.size());
        settleOwnScripts(job, ink, lines);
        return lines;
    }

    // The bitmap font's bands' words, settled by the glyphs of them all (GlyphConsensus), then
    // mended band by band.
    void settleTerminals(const Job& job, tesseract::TessBaseAPI& api, BandsRead& read)
    {
        const QImage ink = job.ink();
        if (ink.isNull())
            return;
        EngineWords page;
        for (const std::optional<EngineWords>& words : read.terminalWords) {
            if (words)
                page.insert(page.end(), words->begin(), words->end());
        }
        if (page.empty())
            return;
        GlyphConsensus::settle(ink, page, [&](const QRect& cell) { return glyphAlone(api, ink, cell); });
        auto next = page.begin();
        for (size_t i = 0; i < read.terminalWords.size() && !job.stop.isCancelled(); ++i) {
            if (!read.terminalWords[i])
                continue;
            const auto end = next + qsizetype(read.terminalWords[i]->size());
            read.lines[i] = mended(job, int(i), EngineWords(std::make_move_iterator(next), std::make_move_iterator(end)));
            next = end;
        }
    }

    // Each word of a line in the line's script (ScriptFollowing): read again by the languages
    // of that script alone, or respelt in it where their dictionary knows the result.
    void settle(const Job& job, const QImage& ink, ReadLine& read, ScriptFollowing::Script script)
    {
        const auto isWord = [&](ScriptFollowing::Script script, const QString& word) {
            return m_languageEngines.know(job.languages, script, word);
        };
        RecognizedLine& line = read.line;
        for (qsizetype w = 0; w < line.words.size() && !ink.isNull() && !job.stop.isCancelled(); ++w) {
            RecognizedWord& word = line.words[w];
            const ScriptFollowing::Reading first{word.text, read.confidences[w]};
            if (!ScriptFollowing::wantsSecondReading(first, script))
                continue;
            std::optional<ScriptFollowing::Reading> second
                = m_languageEngines.read(job.languages, script, wordImage(ink, read, w));
            if (second) {
                second->text = GlyphConsensus::keepSettled(second->text, read.pageSettled.value(w));
                word.text = ScriptFollowing::settle(first, *second, script, isWord);
            }
        }
        QStringList words;
        for (const RecognizedWord& word : line.words)
            words.append(word.text);
        line.text = ScriptFollowing::mend(words.join(QLatin1Char(' ')), script, isWord);
        // The words take the mended spellings (mending keeps the words and blanks).
        const QStringList mended = line.text.split(QLatin1Char(' '));
        if (mended.size() == line.words.size()) {
            for (qsizetype w = 0; w < mended.size(); ++w)
                line.words[w].text = mended[w];
        }
        read.settled = true;
    }

    // The lines of a band whose script no page could change are settled by the band's worker,
    // side by side with the other bands.
    void settleOwnScripts(const Job& job, const QImage& ink, ReadLines& lines)
    {
        if (!LanguageEngines::mixScripts(job.languages))
            return;
        for (ReadLine& line : lines) {
            const ScriptFollowing::Script script = ScriptFollowing::fixedScript(line.line.text);
            if (script != ScriptFollowing::Script::none)
                settle(job, ink, line, script);
        }
    }

    // The page's lines, the others settled once the whole page is read: a line of a word or
    // two (a button) or of look-alikes alone follows the page.
    Lines settled(const Job& job, ReadLines read)
    {
        Lines lines;
        if (LanguageEngines::mixScripts(job.languages)) {
            QStringList texts;
            for (const ReadLine& line : read)
                texts.append(line.line.text);
            const QList<ScriptFollowing::Script> scripts = ScriptFollowing::lineScripts(texts);
            const QImage ink = job.ink();
            for (size_t i = 0; i < read.size(); ++i) {
                if (!read[i].settled)
                    settle(job, ink, read[i], scripts[qsizetype(i)]);
            }
        }
        for (ReadLine& line : read)
            lines.append(std::move(line.line));
        return lines;
    }

    const int m_engines;
    CellFonts::Library m_cellFonts;
    const QString m_folder;
    const QStringList m_installed;
    LanguageEngines m_languageEngines;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic_bool m_stopping = false;
    std::deque<Task> m_queue;
    QString m_wanted;  // the languages the first worker loads ahead of time
    std::deque<std::shared_ptr<Job>> m_recent;
    std::vector<std::unique_ptr<QThread>> m_threads;  // with those of workers that went, until joined
    bool m_warm = false;  // whether the first worker's engine stays loaded between readings
    bool m_firstStarted = false;
    int m_started = 0;  // workers started in the run, for their names
    int m_live = 0;     // workers running
    int m_idle = 0;     // of them, waiting for a task
    int m_retire = 0;   // idle workers asked to go
    std::atomic_int m_loaded = 0;
    std::unique_ptr<Engine> m_spare;  // the warm-up's, until a worker takes it
    const AppLog m_log{LogCategory::ocr};

    // Last: nothing is released once the rest starts going.
    QuietRelease m_quiet;
};

TesseractReader::TesseractReader(int engines) : TesseractReader(engines, Rest()) { }

TesseractReader::TesseractReader(int engines, Rest rest) : m_pool(std::make_shared<Pool>(engines, rest)) { }

TesseractReader::Engines TesseractReader::loadedEngines() const
{
    return m_pool->loaded();
}

void TesseractReader::prepare()
{
    m_pool->prepare(m_pool->languagesFor(QLocale::system().uiLanguages()));
}

QFuture<ReaderAnswer<QList<RecognizedLine>>> TesseractReader::warmUp(const QImage& sample)
{
    auto promise = std::make_shared<QPromise<LinesAnswer>>();
    promise->start();
    m_pool->warmUp(sample, m_pool->languagesFor(QLocale::system().uiLanguages()), answering(promise));
    return promise->future();
}

TesseractReader::~TesseractReader()
{
    m_pool->shutdown();
}

QFuture<ReaderAnswer<QList<RecognizedLine>>> TesseractReader::lines(const QImage& image,
                                                                      const CancellationToken& stop)
{
    auto promise = std::make_shared<QPromise<LinesAnswer>>();
    promise->start();
    const QString languages = m_pool->languagesFor(QLocale::system().uiLanguages());
    m_pool->submit(image, languages, stop, true)->whenAnswered(answering(promise));
    return promise->future();
}

QFuture<ReaderAnswer<QString>> TesseractReader::transcript(const QImage& image, const CancellationToken& stop)
{
    auto promise = std::make_shared<QPromise<ReaderAnswer<QString>>>();
    promise->start();
    const auto deliver = [promise](const LinesAnswer& answer) {
        if (const auto* lines = std::get_if<Lines>(&answer))
            promise->addResult(ReaderAnswer<QString>(TextAssembly::join(*lines, true)));
        else
            promise->addResult(ReaderAnswer<QString>(std::get<TextRecognitionError>(answer)));
        promise->finish();
    };
    const std::weak_ptr<Pool> pool = m_pool;
    const QString languages = m_pool->languagesFor(QLocale::system().uiLanguages());
    const auto readWhole = [pool, image, languages, stop, deliver] {
        if (const auto alive = pool.lock())
            alive->submit(image, languages, stop, false)->whenAnswered(deliver);
        else
            deliver(stopped());
    };
    if (const auto running = m_pool->recent(image.cacheKey())) {
        running->whenAnswered([deliver, readWhole](const LinesAnswer& answer) {
            if (std::holds_alternative<Lines>(answer))
                deliver(answer);
            else
                readWhole();
        });
    } else {
        readWhole();
    }
    return promise->future();
}

int TesseractReader::defaultEngineCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, maxEngines);
}

QStringList TesseractReader::recognitionLanguages(const QStringList& preferred)
{
    QStringList result;
    const auto add = [&result](QString tag) {
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (!tag.isEmpty() && !result.contains(tag, Qt::CaseInsensitive))
            result.append(tag);
    };
    for (const QString& tag : preferred)
        add(tag);
    add(QStringLiteral("ru-RU"));
    add(QStringLiteral("en-US"));
    return result;
}

QString TesseractReader::engineLanguages(const QStringList& languages, const QStringList& installed)
{
    QStringList codes;
    for (const QString& tag : languages) {
        const QString code = engineCode(tag);
        if (!code.isEmpty() && installed.contains(code) && !codes.contains(code))
            codes.append(code);
    }
    return codes.join(QLatin1Char('+'));
}

QString TesseractReader::dataFolder()
{
    const QString candidates[] = {
        qEnvironmentVariable("TESSDATA_PREFIX"),
        QStringLiteral("/usr/share/tesseract-ocr/5/tessdata"),
        QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata"),
        QStringLiteral("/usr/share/tessdata"),
        QStringLiteral("/usr/local/share/tessdata"),
    };
    for (const QString& folder : candidates) {
        if (!folder.isEmpty() && !installedLanguages(folder).isEmpty())
            return QDir(folder).absolutePath();
    }
    return {};
}

QStringList TesseractReader::installedLanguages(const QString& folder)
{
    QStringList languages;
    if (folder.isEmpty())
        return languages;
    const QString suffix = QStringLiteral(".traineddata");
    for (const QString& file : QDir(folder).entryList({QLatin1Char('*') + suffix}, QDir::Files)) {
        const QString language = file.chopped(suffix.size());
        if (language != QLatin1String("osd"))
            languages.append(language);
    }
    return languages;
}

} // namespace tarnwick
