/*
 * Serves reading requests from a pipe on one event loop. readAvailable() gathers bytes, cuts whole
 * requests off them and gives them to handle(), which starts a reading or stops one.
 * answerWhenRead() sends the answer when the reading's future finishes, so answers may leave in
 * another order than the requests came, and the id ties them together. finish() marks the end in
 * m_done, after which no more requests are handled and no answers written.
 */
#include "Tarnwick/Platform/Text/TextReaderService.h"

#include <QCoreApplication>
#include <QFutureWatcher>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace tarnwick {

namespace {

using Wire = TextReadingWire;

} // namespace

TextReaderService::TextReaderService(VisionTextRecognizer::Readers readers, int input, int output,
                                     std::function<void(int)> finished)
    : m_readers(std::move(readers))
    , m_input(input)
    , m_output(output)
    , m_finished(std::move(finished))
    , m_notifier(std::make_unique<QSocketNotifier>(input, QSocketNotifier::Read))
{
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

TextReaderService::~TextReaderService()
{
    // Readings may still run in the background when this object goes; cancelling tells them that
    // their answer is no longer wanted.
    for (const CancellationToken& stop : std::as_const(m_reading))
        stop.cancel();
}

int TextReaderService::run(int argc, char** argv)
{
    // Answers get stdout's pipe for themselves; a library's stray print goes to stderr.
    const int answers = dup(STDOUT_FILENO);
    // The order matters: the copy taken above still leads to the pipe after descriptor 1 has been
    // pointed at stderr.
    if (answers < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    // A write to an application that is gone fails with EPIPE rather than killing us.
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<QGuiApplication> application = TextReaderService::application(argc, argv);
    // Made after the application and so destroyed before it, as its notifier needs the
    // application's event handling.
    TextReaderService service(VisionTextRecognizer::Readers::live(), STDIN_FILENO, answers,
                              [](int status) { QCoreApplication::exit(status); });
    return QCoreApplication::exec();
}

std::unique_ptr<QGuiApplication> TextReaderService::application(int& argc, char** argv)
{
    // Qt picks its platform while the application object is being made, so the environment must be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A desktop's platform theme could reach for the session bus.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // Qt keeps a reference to argc and uses argv later, so both must outlive the application. That
    // is why argc is passed by reference here too.
    return std::make_unique<QGuiApplication>(argc, argv);
}

void TextReaderService::readAvailable()
{
    char chunk[64 * 1024];
    const ssize_t count = ::read(m_input, chunk, sizeof chunk);
    // Nothing was read, but the input is still open: the notifier fires again when there is
    // something.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero bytes mean that the other end has closed the pipe, which is the normal way to be let
    // go, hence status 0.
    if (count <= 0) {
        finish(0);
        return;
    }
    m_buffer.append(chunk, count);
    // Handling a request can end the service, for instance when an answer cannot be written, so
    // m_done is checked before the next one is taken.
    while (!m_done) {
        Wire::Taken<Wire::Request> taken = Wire::takeRequest(m_buffer);
        if (!taken)
            return;
        if (const auto* error = std::get_if<TextRecognitionError>(&*taken)) {
            qWarning("Text reader: %s", qUtf8Printable(error->description));
            finish(2);
            return;
        }
        handle(std::get<Wire::Request>(std::move(*taken)));
    }
}

void TextReaderService::handle(Wire::Request request)
{
    switch (request.kind) {
    case Wire::Kind::prepare:
        if (m_readers.prepare)
            m_readers.prepare();
        return;
    case Wire::Kind::stop:
        // A stop can cross the answer on its way. The id is then gone from m_reading and the stop
        // has no effect.
        if (const auto reading = m_reading.constFind(request.id); reading != m_reading.cend())
            reading->cancel();
        return;
    case Wire::Kind::sample:
        answerWhenRead(request.id, m_readers.readSampleOrFail());
        return;
    case Wire::Kind::lines:
    case Wire::Kind::transcript:
    case Wire::Kind::codes:
        break;
    }
    // The picture: sent now with its pixels, or one of the last ones sent.
    QImage image = request.image;
    if (!image.isNull()) {
        // Kept in step with TextReaderProcess::requestFor(), which adds and drops keys by the same
        // rule. Looking a picture up below must not change its place.
        m_images.emplace_back(request.imageKey, image);
        if (m_images.size() > std::size_t(Wire::keptImages))
            m_images.pop_front();
    } else {
        for (const auto& [key, kept] : m_images) {
            if (key == request.imageKey)
                image = kept;
        }
    }
    if (image.isNull()) {
        // Fails this one reading and leaves the service running, unlike a request that cannot be
        // decoded.
        send({request.id, TextRecognitionError{QStringLiteral("the picture to read was not sent")}});
        return;
    }
    read(request.kind, request.id, image);
}

void TextReaderService::read(Wire::Kind kind, quint64 id, const QImage& image)
{
    const CancellationToken stop;
    // Filed so that a stop request or finish() can cancel the reading; answerWhenRead() takes it
    // out again.
    m_reading.insert(id, stop);
    if (kind == Wire::Kind::lines)
        answerWhenRead(id, m_readers.vision(image, stop));
    else if (kind == Wire::Kind::transcript)
        answerWhenRead(id, m_readers.liveText(image, stop));
    else
        answerWhenRead(id, m_readers.codes(image, stop));
}

template <typename T>
void TextReaderService::answerWhenRead(quint64 id, QFuture<ReaderAnswer<T>> reading)
{
    auto* watcher = new QFutureWatcher<ReaderAnswer<T>>(this);
    // Connected before setFuture(), so that a future which has already finished is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        m_reading.remove(id);
        // The result is either the value read or an error, and both fit the value of an answer, so
        // one call sends either.
        std::visit([this, id](const auto& value) { send({id, value}); }, answerOf(watcher->future()));
    });
    watcher->setFuture(reading);
}

void TextReaderService::send(const Wire::Answer& answer)
{
    if (m_done)
        return;
    const QByteArray frame = Wire::frame(answer);
    qsizetype written = 0;
    // A pipe may take only part of a large frame. The loop goes on from where the last write
    // ended, since a cut frame would garble what follows.
    while (written < frame.size()) {
        const ssize_t count = ::write(m_output, frame.constData() + written, frame.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            finish(0);  // the application is gone
            return;
        }
        written += count;
    }
}

void TextReaderService::finish(int status)
{
    if (m_done)
        return;
    // Set first, so that a second call returns at once and m_finished hears only the first status.
    m_done = true;
    m_notifier->setEnabled(false);
    for (const CancellationToken& stop : std::as_const(m_reading))
        stop.cancel();
    if (m_finished)
        m_finished(status);
}

} // namespace tarnwick
