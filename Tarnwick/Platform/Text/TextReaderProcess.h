#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/Text/HelperProcess.h"
#include "Tarnwick/Platform/Text/QuietRelease.h"
#include "Tarnwick/Platform/Text/TextReadingWire.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>

namespace tarnwick {

// Reads text in a helper process (TextReaderService, `brackwen --read-text`) started at the
// first reading, or when one is about to come (prepare()), and let go after a quiet period
// without readings. Tesseract, leptonica and the libraries under them, and the
// heap of their engines, then leave with the process: the application's own memory goes back
// to what it was before the reading; a library loaded into the application would stay
// mapped for good, since its threads and objects may outlive any unloading.
//
// A helper that crashes, exits, answers what cannot be read, or gives no answer within the
// answer limit fails the readings under way with an error saying so (it is then killed); the
// next reading starts a new one. Nothing waits for it: not a reading, and not the going of
// this object, which kills its helpers and leaves their collecting to HelperProcess.
//
// Readers may be called from any thread; the answers come on the thread that made this
// object, whose event loop must run. It must outlive the readers it gave.
class TextReaderProcess : public QObject {
public:
    struct Options {
        std::chrono::milliseconds quietPeriod = std::chrono::minutes(1);
        // A reading of a page takes seconds at most, even on a busy machine.
        std::chrono::milliseconds answerLimit = std::chrono::minutes(1);
        kestrin::Sleeper* sleeper = &kestrin::Sleeper::monotonic();
    };

    TextReaderProcess(QString program, QStringList arguments, Options options);
    // This executable with "--read-text".
    TextReaderProcess();
    ~TextReaderProcess() override;
    TextReaderProcess(const TextReaderProcess&) = delete;
    TextReaderProcess& operator=(const TextReaderProcess&) = delete;

    QFuture<ReaderAnswer<QList<RecognizedLine>>> lines(const QImage& image, const CancellationToken& stop);
    QFuture<ReaderAnswer<QString>> transcript(const QImage& image, const CancellationToken& stop);
    QFuture<ReaderAnswer<QStringList>> codes(const QImage& image, const CancellationToken& stop);
    // The lines of the recogniser's sample, drawn by the helper: no font is loaded here.
    QFuture<ReaderAnswer<QList<RecognizedLine>>> sample();
    // Starts the helper and has it load its first engine.
    void prepare();

    // The helper's process id while it runs; 0 otherwise.
    qint64 processId() const;

    // Readers that call this object.
    VisionTextRecognizer::Readers readers();

    static constexpr auto stopPollInterval = std::chrono::milliseconds(20);
    static constexpr auto exitGrace = std::chrono::seconds(5);

private:
    using Fulfil = std::function<bool(const TextReadingWire::AnswerValue&)>;
    struct Pending {
        Fulfil fulfil;
        CancellationToken stop;
        bool stopSent = false;
    };

    template <typename T>
    QFuture<ReaderAnswer<T>> ask(TextReadingWire::Kind kind, const QImage& image, const CancellationToken& stop);
    void send(TextReadingWire::Kind kind, const QImage& image, const CancellationToken& stop, Fulfil fulfil);
    TextReadingWire::Request requestFor(TextReadingWire::Kind kind, quint64 id, const QImage& image);
    bool ensureRunning();
    void readAnswers();
    void ended(HelperProcess* process, HelperExit exit);
    void sendStops();
    void failAll(const QString& description);
    void letGo(bool kill);
    static QCoro::Task<> watchAnswer(QPointer<TextReaderProcess> self, quint64 id, std::chrono::milliseconds limit,
                                     kestrin::Sleeper* sleeper);
    static QCoro::Task<> killUnlessGone(QPointer<HelperProcess> process, kestrin::Sleeper* sleeper);

    const QString m_program;
    const QStringList m_arguments;
    const Options m_options;
    HelperProcess* m_process = nullptr;  // a child of this object
    QByteArray m_buffer;
    quint64 m_lastId = 0;
    QHash<quint64, Pending> m_pending;
    // The keys of the last pictures sent with their pixels, as the helper keeps them.
    std::deque<qint64> m_sentImages;
    QTimer m_stopPoll;
    QuietRelease m_quiet;
    AppLog m_log{LogCategory::ocr};
};

} // namespace tarnwick
