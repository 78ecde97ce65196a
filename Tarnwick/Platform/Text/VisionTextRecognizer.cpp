/*
 * Starts the line reader and the code reader on a picture together and joins their futures into
 * one outcome, asking for a transcript only when the lines come late or fail. recognize() sweeps
 * leftover readings, then races the main job against a time limit and the caller's token;
 * fallBack() takes over with the codes job already running. Whatever the outcome, the codes job
 * has ended before it is given. The shared block carries what one recognition leaves for the next:
 * the readiness flags and the main readings started.
 */
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"

#include "Tarnwick/Core/Images/Bitmap.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>

#include <atomic>
#include <mutex>
#include <vector>

namespace tarnwick {

namespace {

using Lines = QList<RecognizedLine>;

// Coroutine calls are made first and awaited afterwards, never inside one expression: g++ 12
// mishandles temporaries whose life spans a suspension (arguments, braced initialisers).

template <typename T>
QCoro::Task<ReaderAnswer<T>> settled(QFuture<ReaderAnswer<T>> job)
{
    // Nobody else holds this token and no limit is passed, so the wait ends only with the job and
    // its result needs no check.
    const CancellationToken never;
    QCoro::Task<bool> done = VisionTextRecognizer::finishes(job, std::nullopt, never);
    co_await done;
    co_return answerOf(job);
}

// The codes once their reader is done; none when it failed.
QCoro::Task<QStringList> codesOf(QFuture<ReaderAnswer<QStringList>> job)
{
    QCoro::Task<ReaderAnswer<QStringList>> settling = settled(job);
    const ReaderAnswer<QStringList> answer = co_await settling;
    const auto* codes = std::get_if<QStringList>(&answer);
    co_return codes ? *codes : QStringList();
}

// Leaving early: the code reader is told to stop and waited for, then the answer is given.
QCoro::Task<RecognitionOutcome> leaving(RecognitionOutcome outcome, CancellationToken codesStop,
                                        QFuture<ReaderAnswer<QStringList>> codesJob)
{
    // Cancelled before the wait, which would otherwise last as long as a full code reading. The
    // job's answer is dropped, whatever it is.
    codesStop.cancel();
    QCoro::Task<ReaderAnswer<QStringList>> settling = settled(codesJob);
    co_await settling;
    co_return outcome;
}

} // namespace

// Held through a shared_ptr because the callback on a late reading keeps its own reference and
// sets `ready` without touching the recogniser.
struct VisionTextRecognizer::Shared {
    std::atomic_bool ready = false;
    // Set as soon as prepare() is called, not when loading ends; it only selects the time limit.
    std::atomic_bool prepared = false;
    std::atomic_bool failureReported = false;

    // Main readings whose recognition may have been cancelled: the next recognition stops
    // those whose caller did cancel.
    struct Reading {
        CancellationToken caller;
        CancellationToken stop;
        QFuture<ReaderAnswer<Lines>> job;
    };
    std::mutex readingsLock;
    std::vector<Reading> readings;
};

VisionTextRecognizer::VisionTextRecognizer(Readers readers, Duration waitWhilePreparing, Duration waitWhenReady)
    : m_readers(std::move(readers))
    , m_waitWhilePreparing(waitWhilePreparing)
    , m_waitWhenReady(waitWhenReady)
    , m_shared(std::make_shared<Shared>())
{
}

bool VisionTextRecognizer::isReady() const
{
    return m_shared->ready;
}

QCoro::Task<RecognitionOutcome> VisionTextRecognizer::recognize(QImage image, CancellationToken cancel)
{
    // Done before the new jobs start, so an abandoned main reading is told to stop before this one
    // asks for the same reader.
    stopCancelledReadings();
    const CancellationToken codesStop;
    const QFuture<ReaderAnswer<QStringList>> codesJob = m_readers.codes(image, codesStop);
    const CancellationToken visionStop;
    const QFuture<ReaderAnswer<Lines>> visionJob = m_readers.vision(image, visionStop);
    {
        // The lock covers just the insertion: a std::mutex must not stay held across a co_await.
        // The entry outlives this call until a later sweep removes it.
        const std::lock_guard lock(m_shared->readingsLock);
        m_shared->readings.push_back({cancel, visionStop, visionJob});
    }

    // Either flag is enough: after prepare(), even the first reading gets the longer wait while
    // isReady() is still false.
    const Duration limit = isReady() || m_shared->prepared ? m_waitWhenReady : m_waitWhilePreparing;
    QCoro::Task<bool> waiting = finishes(visionJob, limit, cancel);
    if (co_await waiting) {
        const ReaderAnswer<Lines> answer = answerOf(visionJob);
        if (const auto* lines = std::get_if<Lines>(&answer)) {
            m_shared->ready = true;
            QCoro::Task<QStringList> reading = codesOf(codesJob);
            QStringList codes = co_await reading;
            co_return RecognitionOutcome{RecognitionResult{*lines, std::move(codes), std::nullopt}};
        }
        // A reading stopped for its cancelled caller can end in an error. Asking the token first
        // keeps that from being logged as a failure or starting the fallback.
        if (cancel.isCancelled()) {
            QCoro::Task<RecognitionOutcome> leave = leaving({kestrin::OperationCancelled()}, codesStop, codesJob);
            co_return co_await leave;
        }
        reportMainReaderFailure(std::get<TextRecognitionError>(answer));
    } else {
        // False means the limit or a cancellation; only the token tells which.
        if (cancel.isCancelled()) {
            QCoro::Task<RecognitionOutcome> leave = leaving({kestrin::OperationCancelled()}, codesStop, codesJob);
            co_return co_await leave;
        }
        m_log.info(QStringLiteral("OCR: Vision is ")
                   + (isReady() ? QStringLiteral("taking too long") : QStringLiteral("still preparing its model"))
                   + QStringLiteral(", Live Text answers"));
        // The late reading still counts: once it succeeds, the next recognition waits longer.
        auto* watcher = new QFutureWatcher<ReaderAnswer<Lines>>;
        // Connected before setFuture(), so a job that finishes at once is still noticed. The
        // watcher has no parent and deletes itself here.
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, shared = m_shared] {
            watcher->deleteLater();
            if (std::holds_alternative<Lines>(answerOf(watcher->future())))
                shared->ready = true;
        });
        watcher->setFuture(visionJob);
    }
    QCoro::Task<RecognitionOutcome> fallingBack = fallBack(image, cancel, codesStop, codesJob);
    co_return co_await fallingBack;
}

QCoro::Task<RecognitionOutcome> VisionTextRecognizer::fallBack(QImage image, CancellationToken cancel,
                                                               CancellationToken codesStop,
                                                               QFuture<ReaderAnswer<QStringList>> codesJob)
{
    const CancellationToken liveTextStop;
    const QFuture<ReaderAnswer<QString>> liveTextJob = m_readers.liveText(image, liveTextStop);
    QCoro::Task<bool> waiting = finishes(liveTextJob, std::nullopt, cancel);
    const bool done = co_await waiting;
    // Without a limit, `!done` can only be a cancellation; the second test catches one that came
    // as the job ended, so a cancelled caller gets no transcript or error.
    if (!done || cancel.isCancelled()) {
        liveTextStop.cancel();
        QCoro::Task<RecognitionOutcome> leave = leaving({kestrin::OperationCancelled()}, codesStop, codesJob);
        co_return co_await leave;
    }
    const ReaderAnswer<QString> transcript = answerOf(liveTextJob);
    if (const auto* error = std::get_if<TextRecognitionError>(&transcript)) {
        QCoro::Task<RecognitionOutcome> leave = leaving({*error}, codesStop, codesJob);
        co_return co_await leave;
    }
    QCoro::Task<QStringList> reading = codesOf(codesJob);
    QStringList codes = co_await reading;
    co_return RecognitionOutcome{RecognitionResult{{}, std::move(codes), std::get<QString>(transcript)}};
}

void VisionTextRecognizer::reportMainReaderFailure(const TextRecognitionError& error)
{
    // Reads and sets in one step, so of two failures at the same moment exactly one sees false.
    // The first is logged as a reported error, later ones as information.
    const bool reportedBefore = m_shared->failureReported.exchange(true);
    const QString message = QStringLiteral("OCR: Vision failed, Live Text answers: ") + AppLog::describe(error);
    if (reportedBefore)
        m_log.info(message);
    else
        m_log.error(message, kestrin::ReportPolicy::always);
}

void VisionTextRecognizer::stopCancelledReadings()
{
    const std::lock_guard lock(m_shared->readingsLock);
    // A reading still running for a caller who has not cancelled stays listed, even after its
    // recognition fell back, and is looked at again next time.
    std::erase_if(m_shared->readings, [](const Shared::Reading& reading) {
        if (reading.caller.isCancelled())
            reading.stop.cancel();
        return reading.caller.isCancelled() || reading.job.isFinished();
    });
}

QCoro::Task<> VisionTextRecognizer::warmUp()
{
    if (isReady())
        co_return;
    QElapsedTimer clock;  // monotonic
    clock.start();
    const std::optional<QFuture<ReaderAnswer<Lines>>> job = m_readers.readSample();
    if (!job)
        co_return;
    QCoro::Task<ReaderAnswer<Lines>> reading = settled(*job);
    const ReaderAnswer<Lines> answer = co_await reading;
    if (const auto* error = std::get_if<TextRecognitionError>(&answer)) {
        m_log.info(QStringLiteral("OCR: getting the text model ready failed: ") + AppLog::describe(*error));
        co_return;
    }
    m_shared->ready = true;
    m_log.info(QStringLiteral("OCR: the text model is ready (%1 seconds)").arg(double(clock.elapsed()) / 1000, 0, 'f', 2));
}

std::optional<QFuture<ReaderAnswer<Lines>>> VisionTextRecognizer::Readers::readSample() const
{
    if (sample)
        return sample();
    const std::optional<QImage> image = sampleImage();
    if (!image)
        return std::nullopt;
    // The token is not kept, so a sample reading started here runs to its end.
    return vision(*image, CancellationToken());
}

QFuture<ReaderAnswer<Lines>> VisionTextRecognizer::Readers::readSampleOrFail() const
{
    if (std::optional<QFuture<ReaderAnswer<Lines>>> reading = readSample())
        return *reading;
    // Already finished and holding an error value, so it passes through answerOf() like a reader's
    // own failure.
    return QtFuture::makeReadyFuture(
        ReaderAnswer<Lines>(TextRecognitionError{QStringLiteral("the sample could not be drawn")}));
}

void VisionTextRecognizer::prepare()
{
    // Set even when the readers have no prepare function.
    m_shared->prepared = true;
    if (m_readers.prepare)
        m_readers.prepare();
}

std::optional<QImage> VisionTextRecognizer::sampleImage()
{
    constexpr int width = 480;
    constexpr int height = 64;
    std::optional<QImage> sample = Bitmap::context(width, height);
    if (!sample)
        return std::nullopt;
    QPainter painter(&*sample);
    painter.fillRect(sample->rect(), Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The point is the left end of the baseline: y = 64 - 20 = 44.
    painter.drawText(QPointF(16, height - 20), QStringLiteral("Brackwen Привет 123"));
    // The painter must let go of the image before it is handed out.
    painter.end();
    return sample;
}

} // namespace tarnwick
