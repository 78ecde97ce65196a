#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Text/RecognizedLine.h"
#include "Tarnwick/Platform/Text/TextRecognizing.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace tarnwick {

// Reads text with Tesseract's LSTM engine. An engine of two languages holds some 30 MB and
// takes a tenth of a second to load (the process's first one half a second, which the text
// hot key pays while the user picks the area), so engines are there only around readings: the first worker loads its
// engine ahead when a reading is about to come (prepare()) or with the reading; more
// workers, each with an engine, start while a reading has bands waiting, up to the engine
// count; the warm-up's engine, loaded at background priority, goes to the first worker that
// needs one (warmUp()). After a quiet period without readings the other workers go, every
// engine is unloaded and their memory goes back to the system. An image is first turned into dark ink on white, each part judged against its own
// ground, then cut into horizontal bands (TextPage) that the workers read side by side, small
// text enlarged, a band of even lines (a terminal's) read as one block rather than by the
// engine's layout analysis; that is where the speed and the accuracy come from. The bands are the same
// whatever the number of engines, so that a picture reads the same on any machine. Lines are
// split where their words stand a column apart. Once the whole page is read, words read in
// the wrong one of two scripts that share letter shapes, and unsure words of Latin lines,
// are read again by the languages of their line's script alone, or mended by their
// dictionaries (ScriptFollowing, LanguageEngines).
//
// Tesseract's own OpenMP threads are switched off in every worker before its engine is
// made: they gain nothing on top of our bands and, on a busy machine, spin for seconds.
// Setting OMP_THREAD_LIMIT=1 from inside the process would not do it: the OpenMP runtime
// reads its environment once, when the library is loaded at start-up, so each worker
// runs its engine's OpenMP regions inline (InlineOpenMP), which also spares the runtime's
// cost per region, and caps the runtime for any other construct
// (omp_set_max_active_levels(0)).
//
// Answers arrive on a worker thread; stopping a reading (its token) abandons it between
// words, and it then answers with an error. Thread-safe.
class TesseractReader {
public:
    // How long after the last reading the engines go, and the clock that says so.
    struct Rest {
        std::chrono::milliseconds quietPeriod = std::chrono::minutes(1);
        kestrin::Sleeper* sleeper = &kestrin::Sleeper::monotonic();
    };

    explicit TesseractReader(int engines = defaultEngineCount());
    TesseractReader(int engines, Rest rest);
    ~TesseractReader();
    TesseractReader(const TesseractReader&) = delete;
    TesseractReader& operator=(const TesseractReader&) = delete;

    // The lines of text in the image, each with its box in normalised image coordinates
    // (origin at the lower-left corner, y up), band by band from the top. No text: no lines.
    QFuture<ReaderAnswer<QList<RecognizedLine>>> lines(const QImage& image, const CancellationToken& stop);

    // The image's text as one plain transcript, line by line in reading order: the text of
    // the reading of this same image (the same QImage data) that is under way or has just
    // ended, so that nothing is read twice; when there is none, or it failed, the image read
    // again by one engine.
    QFuture<ReaderAnswer<QString>> transcript(const QImage& image, const CancellationToken& stop);

    struct Engines {
        int reading = 0;          // the workers' engines of all the languages
        int singleLanguage = 0;   // those that settle the script of words (LanguageEngines)
    };
    // The engines loaded now.
    Engines loadedEngines() const;

    // Loads the first engine in the background, for a reading that is about to come.
    void prepare();

    // The lines of the sample, read by a thread of its own at background priority
    // (ThreadPriority::lowerToBackground()) with an engine it loads; the engine then goes to
    // the first worker that needs one, which reads at normal priority: a thread cannot take
    // its priority back. A reading meanwhile does not wait for it: its workers load their own
    // (only Tesseract's dictionary cache is shared, locked while one dictionary loads).
    QFuture<ReaderAnswer<QList<RecognizedLine>>> warmUp(const QImage& sample);
    // The warm-up's thread, as the system names it.
    static constexpr const char* warmUpThreadName = "tarnwick.warmup";

    // One per core, up to eight: each engine with two languages holds about 30 MB. A
    // 1920 x 1080 screenshot is cut into five bands, eight where its text is small, a taller
    // one into more; the columns of bands are read apart, up to sixteen pieces. The engines
    // share out the pieces; their number does not change them.
    static int defaultEngineCount();
    static constexpr int maxEngines = 8;

    // The languages to read, as BCP 47 tags: the user's preferred ones in order, then "ru-RU"
    // and "en-US", each only when the list does not hold it yet.
    static QStringList recognitionLanguages(const QStringList& preferred);
    // Tesseract's language list ("rus+deu+eng") for those of the languages that are
    // installed, in their order, each once; empty when none is.
    static QString engineLanguages(const QStringList& languages, const QStringList& installed);
    // The folder with the *.traineddata files: $TESSDATA_PREFIX when it holds any, else the
    // first standard place that does; empty when there is none.
    static QString dataFolder();
    // The languages with data in the folder ("osd", page orientation, is none).
    static QStringList installedLanguages(const QString& folder);

private:
    class Pool;
    std::shared_ptr<Pool> m_pool;
};

} // namespace tarnwick
