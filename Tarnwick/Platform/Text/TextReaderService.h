#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Platform/Text/TextReadingWire.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"

#include <QByteArray>
#include <QFuture>
#include <QGuiApplication>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace tarnwick {

// Serves text readers to the application, which talks to it through TextReaderProcess:
// requests come in on the file descriptor `input`, answers go out on `output`, until `input`
// closes (the application let it go, or is gone); then `finished` is called. A malformed
// request ends it too: the stream cannot be trusted after one.
//
// Readings run side by side as the readers allow; stopping one cancels its token. The
// recogniser's sample is drawn here, so the application needs fonts (application()). Main
// thread.
class TextReaderService : public QObject {
public:
    TextReaderService(VisionTextRecognizer::Readers readers, int input, int output, std::function<void(int)> finished);
    ~TextReaderService() override;

    // `brackwen --read-text`: serves the text plugin's readers on stdin and stdout (nothing
    // else may write there: stray output goes to stderr) and answers the exit status.
    static int run(int argc, char** argv);
    // An application that draws text without a display: no window system is reached.
    static std::unique_ptr<QGuiApplication> application(int& argc, char** argv);

private:
    void readAvailable();
    void handle(TextReadingWire::Request request);
    void read(TextReadingWire::Kind kind, quint64 id, const QImage& image);
    template <typename T>
    void answerWhenRead(quint64 id, QFuture<ReaderAnswer<T>> reading);
    void send(const TextReadingWire::Answer& answer);
    void finish(int status);

    VisionTextRecognizer::Readers m_readers;
    const int m_input;
    const int m_output;
    std::function<void(int)> m_finished;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
    QHash<quint64, CancellationToken> m_reading;
    std::deque<std::pair<qint64, QImage>> m_images;
    bool m_done = false;
};

} // namespace tarnwick
