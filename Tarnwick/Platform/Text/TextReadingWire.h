#pragma once

#include "Tarnwick/Core/Text/RecognizedLine.h"
#include "Tarnwick/Platform/Text/TextRecognizing.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tarnwick {

// The messages between the application and its text reader process: frames of a 4-byte
// big-endian length and a body. Either side may be of another build or broken, so every
// frame taken is checked; a malformed one is an error, never a crash or a guess.
//
// A picture goes over once: each side keeps the last `keptImages` pictures sent with their
// pixels, in the same order, and a later request for one of them names it by its key. The
// reader then reads the very same image data for the lines and the transcript, which it
// reads only once.
class TextReadingWire {
public:
    // `sample`: the lines of the recogniser's sample, which the reader draws itself.
    enum class Kind : quint8 { lines = 1, transcript, codes, prepare, stop, sample };

    struct Request {
        Kind kind = Kind::prepare;
        // The reading's number; for `stop`, the reading to stop.
        quint64 id = 0;
        // The picture's key; its pixels, or a null image for a picture sent before.
        qint64 imageKey = 0;
        QImage image = {};
    };

    using AnswerValue = std::variant<QList<RecognizedLine>, QString, QStringList, TextRecognitionError>;
    struct Answer {
        quint64 id = 0;
        AnswerValue value;
    };

    template <typename Message>
    using Taken = std::optional<std::variant<Message, TextRecognitionError>>;

    static QByteArray frame(const Request& request);
    static QByteArray frame(const Answer& answer);

    // Takes the first whole frame off the front of `buffer`: nothing while it is incomplete,
    // an error when it is malformed (the stream cannot be trusted after that).
    static Taken<Request> takeRequest(QByteArray& buffer);
    static Taken<Answer> takeAnswer(QByteArray& buffer);

    static constexpr int keptImages = 2;
    // A 8K picture of 4 bytes a pixel is 133 MB.
    static constexpr quint32 maxFrameSize = 512u << 20;
};

} // namespace tarnwick
