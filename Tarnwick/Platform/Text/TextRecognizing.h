#pragma once

#include "KestrinKit/KestrinDiagnostics/OperationCancelled.h"
#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Text/RecognitionResult.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <variant>

namespace tarnwick {

// Why a reader, or a whole recognition, gave no text.
struct TextRecognitionError {
    QString description;

    friend bool operator==(const TextRecognitionError&, const TextRecognitionError&) = default;
};

inline QString logDescription(const TextRecognitionError& error)
{
    return error.description;
}

// What a reader answers: its value or why it has none.
template <typename T>
using ReaderAnswer = std::variant<T, TextRecognitionError>;

// The answer of a finished reading job; an error when it gave none (cancelled, or gone).
template <typename T>
ReaderAnswer<T> answerOf(const QFuture<ReaderAnswer<T>>& job)
{
    if (job.isCanceled() || job.resultCount() == 0)
        return TextRecognitionError{QStringLiteral("the reader gave no answer")};
    return job.result();
}

// What a recognition answers: the result, the failure that ended it, or that its caller
// cancelled it. A cancellation is never a failure: nothing is logged or reported for it.
struct RecognitionOutcome {
    std::variant<RecognitionResult, kestrin::OperationCancelled, TextRecognitionError> value;

    const RecognitionResult* result() const { return std::get_if<RecognitionResult>(&value); }
    const TextRecognitionError* error() const { return std::get_if<TextRecognitionError>(&value); }
    bool isCancelled() const { return std::holds_alternative<kestrin::OperationCancelled>(value); }

    // "recognized", "cancelled" or "failed", for logs.
    QString caseName() const
    {
        return result() ? QStringLiteral("recognized")
                        : (isCancelled() ? QStringLiteral("cancelled") : QStringLiteral("failed"));
    }

    friend bool operator==(const RecognitionOutcome&, const RecognitionOutcome&) = default;
};

// Reads the text, and any QR or bar codes, out of an image. An implementation can be
// shared by concurrent recognitions. Coroutines run on the calling thread, which needs an
// event loop; the answer arrives there.
class TextRecognizing {
public:
    virtual ~TextRecognizing() = default;

    // The caller cancels through `cancel` (for example because a newer recognition starts);
    // the recognition then answers `cancelled` promptly.
    virtual QCoro::Task<RecognitionOutcome> recognize(QImage image, CancellationToken cancel) = 0;

    // Prepares what the first recognition would otherwise wait for. Never fails.
    virtual QCoro::Task<> warmUp() { co_return; }

    // A recognition is about to come (the user is picking its area): what it needs is loaded
    // in the background meanwhile.
    virtual void prepare() { }
};

} // namespace tarnwick
