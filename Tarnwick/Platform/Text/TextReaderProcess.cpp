/*
 * Turns readings into framed requests to a child process, and its answers into the results of
 * futures. ask() can run on any thread and passes the work to this object's thread, where send()
 * files the reading in m_pending under a new id, starts the helper if none runs and writes the
 * request. readAnswers() finds the reading again by the id in the answer. m_quiet is told when
 * readings begin and end, and lets an idle helper go. Trouble of any kind ends in failAll(), which
 * drops the helper and answers the pending readings with an error.
 */
#include "Tarnwick/Platform/Text/TextReaderProcess.h"

#include "Tarnwick/Platform/System/FreedMemoryRelease.h"

#include <QCoreApplication>
#include <QPromise>

namespace tarnwick {

namespace {

using Wire = TextReadingWire;

// Three significant digits without trailing zeros: 60000 ms gives "60" and 1500 ms gives "1.5".
QString seconds(std::chrono::milliseconds length)
{
    return QString::number(double(length.count()) / 1000, 'g', 3);
}

} // namespace

TextReaderProcess::TextReaderProcess(QString program, QStringList arguments, Options options)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_options(options)
    , m_quiet(options.quietPeriod, *options.sleeper, [this] { letGo(false); })
{
    // Only the interval is set here. send() starts the timer, and sendStops() stops it once no
    // reading is left that could still be cancelled.
    m_stopPoll.setInterval(stopPollInterval);
    connect(&m_stopPoll, &QTimer::timeout, this, [this] { sendStops(); });
}

TextReaderProcess::TextReaderProcess()
    : TextReaderProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-text")}, Options{})
{
}

// The helpers, the one in use and any still leaving, go with us as our children: each is
// killed, and collected by a thread of its own. Nothing here waits for them.
TextReaderProcess::~TextReaderProcess() = default;

QFuture<ReaderAnswer<QList<RecognizedLine>>> TextReaderProcess::lines(const QImage& image, const CancellationToken& stop)
{
    return ask<QList<RecognizedLine>>(Wire::Kind::lines, image, stop);
}

QFuture<ReaderAnswer<QString>> TextReaderProcess::transcript(const QImage& image, const CancellationToken& stop)
{
    return ask<QString>(Wire::Kind::transcript, image, stop);
}

QFuture<ReaderAnswer<QStringList>> TextReaderProcess::codes(const QImage& image, const CancellationToken& stop)
{
    return ask<QStringList>(Wire::Kind::codes, image, stop);
}

QFuture<ReaderAnswer<QList<RecognizedLine>>> TextReaderProcess::sample()
{
    return ask<QList<RecognizedLine>>(Wire::Kind::sample, QImage(), CancellationToken());
}

void TextReaderProcess::prepare()
{
    // Runs at once when called on this object's thread and is posted to it otherwise, since the
    // helper and its buffers are handled there without a lock.
    QMetaObject::invokeMethod(this, [this] {
        if (!ensureRunning())
            return;
        // The helper sends no answer to this request, so it gets no entry in m_pending and no
        // answer limit.
        m_process->write(Wire::frame(Wire::Request{Wire::Kind::prepare}));
        // Let go after a quiet period even when the reading it was for never comes.
        m_quiet.began();
        m_quiet.ended();
    });
}

qint64 TextReaderProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

VisionTextRecognizer::Readers TextReaderProcess::readers()
{
    return {
        [this](const QImage& image, const CancellationToken& stop) { return lines(image, stop); },
        [this](const QImage& image, const CancellationToken& stop) { return transcript(image, stop); },
        [this](const QImage& image, const CancellationToken& stop) { return codes(image, stop); },
        [this] { prepare(); },
        [this] { return sample(); },
    };
}

template <typename T>
QFuture<ReaderAnswer<T>> TextReaderProcess::ask(Wire::Kind kind, const QImage& image, const CancellationToken& stop)
{
    // Shared because std::function needs a callable that can be copied, and a QPromise can only be
    // moved.
    const auto promise = std::make_shared<QPromise<ReaderAnswer<T>>>();
    QFuture<ReaderAnswer<T>> future = promise->future();
    promise->start();
    // False means that the answer holds another type than the one asked for, such as codes for a
    // question about lines. The future is then still open, and readAnswers() calls failAll(),
    // which finishes it with an error.
    Fulfil fulfil = [promise](const Wire::AnswerValue& value) {
        if (const auto* error = std::get_if<TextRecognitionError>(&value))
            promise->addResult(*error);
        else if (const auto* answer = std::get_if<T>(&value))
            promise->addResult(*answer);
        else
            return false;
        promise->finish();
        return true;
    };
    QMetaObject::invokeMethod(this, [this, kind, image, stop, fulfil = std::move(fulfil)]() mutable {
        send(kind, image, stop, std::move(fulfil));
    });
    return future;
}

void TextReaderProcess::send(Wire::Kind kind, const QImage& image, const CancellationToken& stop, Fulfil fulfil)
{
    // Paired with one ended(), either in readAnswers() or in failAll(). A missing one would upset
    // the count of readings under way.
    m_quiet.began();
    const quint64 id = ++m_lastId;
    // Filed before the helper is started, so that a failed start finds this reading in failAll()
    // and answers it.
    m_pending.insert(id, Pending{std::move(fulfil), stop});
    if (!ensureRunning())
        return;
    m_process->write(Wire::frame(requestFor(kind, id, image)));
    m_stopPoll.start();
    // An answer does not end this watch: it sleeps on, then finds its id gone and does nothing.
    // Ids count up and are not used again, so it cannot fail a later reading by mistake.
    [[maybe_unused]] const auto watching = watchAnswer(this, id, m_options.answerLimit, m_options.sleeper);
}

// A picture goes with its pixels unless the helper kept it from before; the sample has none.
Wire::Request TextReaderProcess::requestFor(Wire::Kind kind, quint64 id, const QImage& image)
{
    if (kind == Wire::Kind::sample)
        return {kind, id};
    // Copies of a QImage that share their pixels have the same key, so asking for the lines and
    // then the transcript of one picture sends the pixels once.
    const qint64 key = image.cacheKey();
    const bool sentBefore = std::find(m_sentImages.cbegin(), m_sentImages.cend(), key) != m_sentImages.cend();
    if (!sentBefore) {
        // This list must change just as the helper's own does in TextReaderService::handle(): a
        // new picture goes to the back, the oldest leaves at the front, and one used again keeps
        // its place. Otherwise a key could go out without pixels for a picture the helper has
        // dropped.
        m_sentImages.push_back(key);
        if (m_sentImages.size() > std::size_t(Wire::keptImages))
            m_sentImages.pop_front();
    }
    return {kind, id, key, sentBefore ? QImage() : image};
}

bool TextReaderProcess::ensureRunning()
{
    if (m_process)
        return true;
    auto started = HelperProcess::start(m_program, m_arguments, this);
    if (const QString* error = std::get_if<QString>(&started)) {
        // A start for prepare() may fail with nothing pending. It then passes in silence, and the
        // next reading tries again.
        if (!m_pending.isEmpty())
            failAll(QStringLiteral("the text reader could not be started: ") + *error);
        return false;
    }
    HelperProcess* process = std::get<HelperProcess*>(started);
    m_process = process;
    // Half an answer from the last helper would garble the first one from this helper, and a new
    // process has kept no pictures yet.
    m_buffer.clear();
    m_sentImages.clear();
    // A helper that was let go can still send signals. The captured pointer tells it from the one
    // in use.
    connect(process, &HelperProcess::readyRead, this, [this, process] {
        if (process == m_process)
            readAnswers();
    });
    connect(process, &HelperProcess::finished, this, [this, process](HelperExit exit) { ended(process, exit); });
    return true;
}

void TextReaderProcess::readAnswers()
{
    m_buffer.append(m_process->readAll());
    // One read can bring several answers, or a part of one, which stays in m_buffer until more
    // bytes come.
    while (m_process) {
        Wire::Taken<Wire::Answer> taken = Wire::takeAnswer(m_buffer);
        if (!taken)
            return;
        if (const auto* error = std::get_if<TextRecognitionError>(&*taken)) {
            failAll(QStringLiteral("the text reader gave an answer that cannot be read (%1)").arg(error->description));
            return;
        }
        const Wire::Answer& answer = std::get<Wire::Answer>(*taken);
        const auto pending = m_pending.find(answer.id);
        // The entry is erased only after fulfil() has accepted the answer. When it refuses, the
        // reading is still in m_pending, so failAll() answers it with the others.
        if (pending == m_pending.end() || !pending->fulfil(answer.value)) {
            failAll(QStringLiteral("the text reader answered a question it was not asked"));
            return;
        }
        m_pending.erase(pending);
        m_quiet.ended();
    }
}

void TextReaderProcess::ended(HelperProcess* process, HelperExit exit)
{
    process->deleteLater();
    if (process != m_process)
        return;  // one we let go
    const QString how = exit.crashed ? QStringLiteral("the text reader crashed")
                                     : QStringLiteral("the text reader ended (status %1)").arg(exit.status);
    // Cleared before failAll(), whose letGo() then finds no process to kill. With nothing pending
    // the end of a helper is no failure: the next request starts another.
    m_process = nullptr;
    if (!m_pending.isEmpty())
        failAll(how);
}

void TextReaderProcess::sendStops()
{
    // Stays false when each pending reading has been told to stop, and the poll can then rest
    // until the next send().
    bool waiting = false;
    for (auto pending = m_pending.begin(); pending != m_pending.end(); ++pending) {
        if (pending->stopSent || !pending->stop.isCancelled()) {
            waiting = waiting || !pending->stopSent;
            continue;
        }
        // The reading stays in m_pending after this: the helper still owes it an answer, and the
        // answer limit still holds.
        pending->stopSent = true;
        if (m_process)
            m_process->write(Wire::frame(Wire::Request{Wire::Kind::stop, pending.key()}));
    }
    if (!waiting)
        m_stopPoll.stop();
}

// The helper cannot be trusted any more: it goes, and every reading under way fails.
void TextReaderProcess::failAll(const QString& description)
{
    m_log.info(QStringLiteral("OCR: ") + description);
    // The helper is dropped and m_pending emptied before any future is answered. Code that runs on
    // an answer may ask again at once; it then starts a new helper and files its reading in the
    // new, empty table, outside the loop below.
    letGo(true);
    const QHash<quint64, Pending> failed = std::exchange(m_pending, {});
    m_stopPoll.stop();
    for (const Pending& pending : failed) {
        pending.fulfil(TextRecognitionError{description});
        m_quiet.ended();
    }
}

void TextReaderProcess::letGo(bool kill)
{
    // Cleared at once, so that a request coming while this helper is still leaving starts a new
    // one.
    HelperProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    if (kill) {
        process->kill();
        return;
    }
    // It ends when its input closes, once a reading it was stopping is left.
    process->closeInput();
    [[maybe_unused]] const auto killing = killUnlessGone(process, m_options.sleeper);
    // The pictures sent and the answers taken were freed long ago; the pages they had go back.
    m_buffer = QByteArray();
    FreedMemoryRelease::trimMalloc();
}

// Static, with its arguments by value, because this object may be gone when the sleep ends; the
// QPointer is then null. One late answer counts as a stuck helper, so the other pending readings
// fail with it.
QCoro::Task<> TextReaderProcess::watchAnswer(QPointer<TextReaderProcess> self, quint64 id,
                                             std::chrono::milliseconds limit, kestrin::Sleeper* sleeper)
{
    auto sleeping = sleeper->sleep(limit);
    co_await sleeping;
    if (self && self->m_pending.contains(id))
        self->failAll(QStringLiteral("the text reader gave no answer within %1 s").arg(seconds(limit)));
}

// A helper that ends within the grace time is deleted through ended(), which clears the QPointer,
// and nothing is killed.
QCoro::Task<> TextReaderProcess::killUnlessGone(QPointer<HelperProcess> process, kestrin::Sleeper* sleeper)
{
    auto sleeping = sleeper->sleep(exitGrace);
    co_await sleeping;
    if (process)
        process->kill();
}

} // namespace tarnwick
