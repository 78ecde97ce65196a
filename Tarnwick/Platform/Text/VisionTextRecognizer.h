#pragma once

#include "Tarnwick/Platform/Text/AnswerGate.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/Text/TextRecognizing.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

// Reads text with a main reader whose lines carry their positions, QR and bar codes with a
// code reader at the same time, and falls back to a plain transcript when the main reader is
// late or fails. The main reader gets a short time limit until it has answered once in this
// run (its engines are still being prepared) and a longer one afterwards, or once prepare()
// has loaded its engines ahead (the text hot key, as the user picks the area): the reading
// then pays the first load as the warm-up did, and gives its lines. warmUp() prepares it with
// a small generated sample.
//
// The live readers: Tesseract engines read the lines (TesseractReader::lines); the fallback
// transcript is the text of that same reading, waited for (TesseractReader::transcript) - a
// second, cheaper pass measured no faster, since the engines would have to share the same
// cores and a smaller image only loses the small text; zxing-cpp reads the codes.
//
// Coroutines run on the caller's thread (the main thread); readers answer through futures
// from any thread. Safe to share between concurrent recognitions; it must outlive them (the
// application keeps one for the whole run).
class VisionTextRecognizer final : public TextRecognizing {
public:
    using Duration = std::chrono::milliseconds;
    // Each reader gets its own stop token, which the recogniser cancels when it no longer
    // wants the answer; a reader may then stop early.
    using LineReader = std::function<QFuture<ReaderAnswer<QList<RecognizedLine>>>(const QImage&, const CancellationToken&)>;
    using TranscriptReader = std::function<QFuture<ReaderAnswer<QString>>(const QImage&, const CancellationToken&)>;
    using CodeReader = std::function<QFuture<ReaderAnswer<QStringList>>(const QImage&, const CancellationToken&)>;

    struct Readers {
        LineReader vision;          // the main reader: lines with their boxes
        TranscriptReader liveText;  // the fallback: one plain transcript
        CodeReader codes;           // payloads of QR and bar codes
        // The main reader loads its engines ahead of a reading (optional).
        std::function<void()> prepare = {};
        // The main reader's lines of sampleImage(), drawn where that reader runs (optional): the
        // warm-up then loads no font here, or read at background priority.
        std::function<QFuture<ReaderAnswer<QList<RecognizedLine>>>()> sample = {};

        // The lines of the sample: by `sample`, else sampleImage() read by `vision`; nothing
        // when the sample cannot be drawn.
        std::optional<QFuture<ReaderAnswer<QList<RecognizedLine>>>> readSample() const;
        // The same, failing with an error saying so when the sample cannot be drawn.
        QFuture<ReaderAnswer<QList<RecognizedLine>>> readSampleOrFail() const;

        // Tesseract for the first two (one set of engines), zxing-cpp for the codes, in this
        // process: what the text reader process serves (the application reads through
        // TextReaderProcess, and so leaves their libraries out).
        static Readers live();
    };

    VisionTextRecognizer(Readers readers, Duration waitWhilePreparing, Duration waitWhenReady);

    // Never fails because of the main reader alone, nor because of the code reader (no codes
    // then); fails only when the fallback is needed and fails. When the caller cancels, it
    // answers `cancelled` within a few milliseconds; when a later recognition starts, the
    // main reading of a cancelled one is stopped, so that it does not hold the engines.
    QCoro::Task<RecognitionOutcome> recognize(QImage image, CancellationToken cancel) override;
    // Reads a small sample, which pays what the main reader's first reading in the process
    // costs.
    QCoro::Task<> warmUp() override;
    void prepare() override;

    // Whether the main reader has answered at least once in this run.
    bool isReady() const;

    // True when the job ends (with a result or not) before the limit passes; false when the
    // limit passes first or `cancel` is cancelled. Without a limit it waits for the job or
    // the cancellation. The loser of the race is not stopped; its answer is ignored.
    template <typename T>
    static QCoro::Task<bool> finishes(QFuture<T> job, std::optional<Duration> limit, CancellationToken cancel);

    // 480 x 64 pixels, white, "Brackwen Привет 123" in black DejaVu Sans of 28 pixels with its
    // baseline 20 pixels above the bottom edge, starting 16 pixels from the left: Latin and
    // Cyrillic letters and digits. Nothing when the bitmap cannot be had.
    static std::optional<QImage> sampleImage();

    // How soon a cancelled caller is noticed while waiting.
    static constexpr Duration cancelPollInterval{10};

private:
    struct Shared;

    QCoro::Task<RecognitionOutcome> fallBack(QImage image, CancellationToken cancel, CancellationToken codesStop,
                                             QFuture<ReaderAnswer<QStringList>> codesJob);
    void reportMainReaderFailure(const TextRecognitionError& error);
    void stopCancelledReadings();

    const Readers m_readers;
    const Duration m_waitWhilePreparing;
    const Duration m_waitWhenReady;
    const std::shared_ptr<Shared> m_shared;
    const AppLog m_log{LogCategory::ocr};
};

template <typename T>
QCoro::Task<bool> VisionTextRecognizer::finishes(QFuture<T> job, std::optional<Duration> limit,
                                                 CancellationToken cancel)
{
    const auto gate = std::make_shared<AnswerGate>();
    // The cancellation handler. It is deleted later, not here: the answer it gives resumes
    // this coroutine from inside its own signal.
    auto* cancelWatch = new QTimer;
    QObject::connect(cancelWatch, &QTimer::timeout, [gate, cancel] {
        if (cancel.isCancelled())
            gate->answer(false);
    });
    cancelWatch->start(cancelPollInterval);
    if (cancel.isCancelled())
        gate->answer(false);

    auto* watcher = new QFutureWatcher<T>;
    QObject::connect(watcher, &QFutureWatcherBase::finished, [gate, watcher] {
        watcher->deleteLater();
        gate->answer(true);
    });
    watcher->setFuture(job);
    // An answer already in counts though its notice has not come yet: on a busy thread the
    // limit's timer and the notice can come in the same turn, the limit first.
    if (limit)
        QTimer::singleShot(*limit, [gate, job] { gate->answer(job.isFinished()); });

    const bool answer = co_await *gate;
    cancelWatch->stop();
    cancelWatch->deleteLater();
    co_return answer;
}

} // namespace tarnwick
