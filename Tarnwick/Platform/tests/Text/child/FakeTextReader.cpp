// A text reader process for the tests of TextReaderProcess, in the way its argument says:
//   serve        the real TextReaderService with readers that read nothing: the lines say the
//                picture's size and number in this process ("640x480 #1"), the transcript
//                says whether it got the very picture of the last lines ("same" or "other"),
//                the codes are empty; a picture 13 pixels wide makes it abort, one 7 pixels
//                wide is read until the reading is stopped.
//   garbage      answers the first request with bytes that are no frame
//   stranger     answers the first request as if it were another one
//   crash        aborts at the first request
//   exit         ends at once with status 3
//   silent       reads every request and answers none
//   traced FILE  serves as `serve` does, traced by a child of its own while FILE exists (a
//                minute at most): a tracee that has ended is its tracer's to collect first,
//                so that the application's collecting of it is held up as long, as the kernel
//                can hold it up; ends with status 4 when it cannot be traced
#include "Tarnwick/Platform/Text/TextReaderService.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>

#include <cstdlib>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tarnwick;

namespace {

VisionTextRecognizer::Readers fakeReaders()
{
    struct Seen {
        int pictures = 0;
        qint64 lastLinesKey = 0;
    };
    const auto seen = std::make_shared<Seen>();
    return {
        [seen](const QImage& image, const CancellationToken& stop) {
            if (image.width() == 13)
                std::abort();
            seen->lastLinesKey = image.cacheKey();
            const QString size = QStringLiteral("%1x%2 #%3").arg(image.width()).arg(image.height()).arg(++seen->pictures);
            if (image.width() != 7)
                return QtFuture::makeReadyFuture(ReaderAnswer<QList<RecognizedLine>>(
                    QList<RecognizedLine>{{size, Rect(0.25, 0.5, 0.5, 0.125), {{size, Rect(0, 0, 1, 1)}}}}));
            return QtConcurrent::run([stop]() -> ReaderAnswer<QList<RecognizedLine>> {
                while (!stop.isCancelled())
                    QThread::msleep(5);
                return TextRecognitionError{QStringLiteral("stopped")};
            });
        },
        [seen](const QImage& image, const CancellationToken&) {
            return QtFuture::makeReadyFuture(
                ReaderAnswer<QString>(image.cacheKey() == seen->lastLinesKey ? QStringLiteral("same") : QStringLiteral("other")));
        },
        [](const QImage&, const CancellationToken&) { return QtFuture::makeReadyFuture(ReaderAnswer<QStringList>()); },
    };
}

void writeAll(const QByteArray& bytes)
{
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), bytes.size());
}

// Waits for the first request and answers it as `answer` says.
int answerFirst(const std::function<void(quint64 id)>& answer)
{
    QByteArray buffer;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0)
            return 0;
        buffer.append(chunk, count);
        if (auto taken = TextReadingWire::takeRequest(buffer)) {
            const auto* request = std::get_if<TextReadingWire::Request>(&*taken);
            if (!request)
                return 2;
            if (request->kind == TextReadingWire::Kind::prepare)
                continue;
            answer(request->id);
            break;
        }
    }
    while (::read(STDIN_FILENO, chunk, sizeof chunk) > 0) { }
    return 0;
}

// Has a child trace this process and keep its end from the application while `holdFile`
// exists, a minute at most. False when this process cannot be traced.
bool tracedWhile(const char* holdFile)
{
    // Yama's restricted tracing lets a process be traced by its child only when it says so.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const pid_t traced = getpid();
    const pid_t tracer = fork();
    if (tracer == 0) {
        close(ready[0]);
        // The application's pipes are the helper's alone.
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        if (ptrace(PTRACE_SEIZE, traced, nullptr, nullptr) != 0)
            _exit(1);
        [[maybe_unused]] const ssize_t written = write(ready[1], "t", 1);
        for (int i = 0; i < 6000 && access(holdFile, F_OK) == 0; ++i)
            usleep(10000);
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    const bool seized = tracer > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return seized;
}

} // namespace

int main(int argc, char** argv)
{
    // Its crashes are meant: no core files.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "traced" && (argc < 3 || !tracedWhile(argv[2])))
        return 4;
    if (mode == "serve" || mode == "traced") {
        const auto application = TextReaderService::application(argc, argv);
        TextReaderService service(fakeReaders(), STDIN_FILENO, STDOUT_FILENO,
                                  [](int status) { QCoreApplication::exit(status); });
        return QCoreApplication::exec();
    }
    if (mode == "garbage")
        return answerFirst([](quint64) { writeAll(QByteArray("\0\0\0\5hello", 9)); });
    if (mode == "stranger")
        return answerFirst([](quint64 id) {
            writeAll(TextReadingWire::frame(TextReadingWire::Answer{id + 1000, QStringList()}));
        });
    if (mode == "crash")
        return answerFirst([](quint64) { std::abort(); });
    if (mode == "exit")
        return 3;
    if (mode == "silent")
        return answerFirst([](quint64) { });
    return 2;
}
