/*
 * Packs requests and answers into frames and takes them apart again: four bytes of length, then a
 * body written with QDataStream. The frame() functions write. takeRequest() and takeAnswer() share
 * take(), which cuts one frame off the front of a buffer that the caller keeps between reads. They
 * return nothing while the frame is incomplete, and otherwise a message or an error. The fields
 * carry no names, so writer and reader of a type must handle the same ones in the same order.
 */
#include "Tarnwick/Platform/Text/TextReadingWire.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace tarnwick {

namespace {

// Set on each stream, for writing and for reading, so that the layout does not hang on the default
// of the Qt in use.
constexpr auto streamVersion = QDataStream::Qt_6_0;
// Checked before sizes are multiplied in readImage(), which keeps the product of row and height
// small enough for 64 bits.
constexpr int maxSide = 32768;

// These numbers travel in the answer, so both ends must agree on them. They start at 1, and a zero
// byte matches no case.
enum class AnswerCase : quint8 { lines = 1, transcript, codes, error };

// Monochrome and indexed pictures are refused because their pixels mean nothing without a colour
// table, which is not sent. The parameter is an int so that a number from the stream can be tested
// before it is cast.
bool isPlainFormat(int format)
{
    return format > QImage::Format_Indexed8 && format < QImage::NImageFormats;
}

// Leaves out the padding that QImage adds to bring a scan line to a multiple of four bytes. Five
// pixels of 24 bits give (120 + 7) / 8 = 15 bytes, while the scan line takes 16.
qsizetype rowBytes(int width, QImage::Format format)
{
    return (qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
}

void writeImage(QDataStream& out, QImage image)
{
    // The image is a parameter by value, so the caller's picture keeps its format.
    if (!isPlainFormat(image.format()))
        image = image.convertToFormat(QImage::Format_ARGB32);
    out << qint32(image.format()) << qint32(image.width()) << qint32(image.height());
    const qsizetype row = rowBytes(image.width(), image.format());
    // Written row by row, since one block of the whole picture would include the padding.
    for (int y = 0; y < image.height(); ++y)
        out.writeRawData(reinterpret_cast<const char*>(image.constScanLine(y)), int(row));
}

std::optional<QImage> readImage(QDataStream& in)
{
    qint32 format = 0;
    qint32 width = 0;
    qint32 height = 0;
    in >> format >> width >> height;
    if (in.status() != QDataStream::Ok || !isPlainFormat(format) || width <= 0 || height <= 0 || width > maxSide
        || height > maxSide)
        return std::nullopt;
    const auto pixelFormat = QImage::Format(format);
    const qsizetype row = rowBytes(width, pixelFormat);
    // Tested before the picture is allocated: pixels that exceed the largest frame cannot have
    // come in one, so the header must be wrong.
    if (row * height > qsizetype(TextReadingWire::maxFrameSize))
        return std::nullopt;
    // QImage comes out null when its memory cannot be had.
    QImage image(width, height, pixelFormat);
    if (image.isNull())
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        if (in.readRawData(reinterpret_cast<char*>(image.scanLine(y)), int(row)) != row)
            return std::nullopt;
    }
    return image;
}

void writeLines(QDataStream& out, const QList<RecognizedLine>& lines)
{
    // Counts go ahead of their items, here and for the words of a line, because the reader has no
    // other sign of where a list ends.
    out << quint32(lines.size());
    for (const RecognizedLine& line : lines) {
        out << line.text << line.box.x << line.box.y << line.box.width << line.box.height << quint32(line.words.size());
        for (const RecognizedWord& word : line.words)
            out << word.text << word.box.x << word.box.y << word.box.width << word.box.height;
    }
}

// Counts are checked against what is left, so that a bad count cannot make us reserve much.
bool plausibleCount(QDataStream& in, quint32 count)
{
    // An item takes at least one byte, so with 10 bytes left a count of 11 must be wrong. The test
    // is a loose bound; a count that passes and is still too high runs into the end of the stream.
    return in.status() == QDataStream::Ok && count <= quint32(in.device()->bytesAvailable());
}

std::optional<QList<RecognizedLine>> readLines(QDataStream& in)
{
    quint32 count = 0;
    in >> count;
    if (!plausibleCount(in, count))
        return std::nullopt;
    QList<RecognizedLine> lines;
    for (quint32 i = 0; i < count; ++i) {
        RecognizedLine line;
        quint32 words = 0;
        in >> line.text >> line.box.x >> line.box.y >> line.box.width >> line.box.height >> words;
        if (!plausibleCount(in, words))
            return std::nullopt;
        for (quint32 j = 0; j < words; ++j) {
            RecognizedWord word;
            in >> word.text >> word.box.x >> word.box.y >> word.box.width >> word.box.height;
            line.words.append(std::move(word));
        }
        lines.append(std::move(line));
    }
    // Reading past the end does not throw; it sets the status, which then stays. One check after
    // the loops therefore finds a cut in any line or word.
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return lines;
}

QByteArray framed(const QByteArray& body)
{
    QByteArray frame(4, Qt::Uninitialized);
    // The length counts the body without these four bytes: a body of 9 bytes is sent as 0, 0, 0, 9
    // and makes a frame of 13.
    qToBigEndian(quint32(body.size()), frame.data());
    return frame + body;
}

// The body of the first frame in `buffer`, taken off it: nothing while it is incomplete, an
// error when its length is out of bounds.
std::optional<std::variant<QByteArray, TextRecognitionError>> takeBody(QByteArray& buffer)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(buffer.constData());
    // Judged as soon as the length is there; otherwise the caller would go on gathering bytes for
    // a message that may never be complete. The bad bytes stay in the buffer, so the caller has to
    // give up the stream.
    if (size == 0 || size > TextReadingWire::maxFrameSize)
        return TextRecognitionError{QStringLiteral("a message of %1 bytes").arg(size)};
    if (buffer.size() < qsizetype(4 + size))
        return std::nullopt;
    // Copied out before the frame is removed, so that the buffer then begins with the next frame.
    QByteArray body = buffer.mid(4, size);
    buffer.remove(0, 4 + size);
    return body;
}

template <typename Message, typename Read>
TextReadingWire::Taken<Message> take(QByteArray& buffer, const QString& what, Read read)
{
    auto body = takeBody(buffer);
    if (!body)
        return std::nullopt;
    if (const auto* error = std::get_if<TextRecognitionError>(&*body))
        return TextRecognitionError{QStringLiteral("malformed %1: %2").arg(what, error->description)};
    QDataStream in(std::get<QByteArray>(*body));
    in.setVersion(streamVersion);
    std::optional<Message> message = read(in);
    // The message alone is not enough: a transcript cut short still yields an answer, and only the
    // stream's status shows the cut. Bytes left over mean that the two ends disagree about the
    // layout.
    if (!message || in.status() != QDataStream::Ok || !in.atEnd())
        return TextRecognitionError{QStringLiteral("malformed %1").arg(what)};
    return std::move(*message);
}

} // namespace

QByteArray TextReadingWire::frame(const Request& request)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    // The whole body of a prepare, stop or sample request: one byte of kind and eight of id.
    out << quint8(request.kind) << request.id;
    if (request.kind == Kind::lines || request.kind == Kind::transcript || request.kind == Kind::codes) {
        // The flag tells whether pixels follow. Without them the receiver has to find the picture
        // by its key.
        out << request.imageKey << !request.image.isNull();
        if (!request.image.isNull())
            writeImage(out, request.image);
    }
    return framed(body);
}

QByteArray TextReadingWire::frame(const Answer& answer)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << answer.id;
    // The type held by the variant picks the branch at compile time, and the last one takes the
    // error. A new type of answer needs a branch here, a number in AnswerCase and a case in
    // takeAnswer().
    std::visit(
        [&out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QList<RecognizedLine>>) {
                out << quint8(AnswerCase::lines);
                writeLines(out, value);
            } else if constexpr (std::is_same_v<T, QString>) {
                out << quint8(AnswerCase::transcript) << value;
            } else if constexpr (std::is_same_v<T, QStringList>) {
                out << quint8(AnswerCase::codes) << quint32(value.size());
                for (const QString& code : value)
                    out << code;
            } else {
                out << quint8(AnswerCase::error) << value.description;
            }
        },
        answer.value);
    return framed(body);
}

TextReadingWire::Taken<TextReadingWire::Request> TextReadingWire::takeRequest(QByteArray& buffer)
{
    return take<Request>(buffer, QStringLiteral("request"), [](QDataStream& in) -> std::optional<Request> {
        quint8 kind = 0;
        Request request;
        in >> kind >> request.id;
        // Relies on lines being the first kind and sample the last, so a kind added outside these
        // two would be refused.
        if (kind < quint8(Kind::lines) || kind > quint8(Kind::sample))
            return std::nullopt;
        request.kind = Kind(kind);
        if (request.kind == Kind::prepare || request.kind == Kind::stop || request.kind == Kind::sample)
            return request;
        bool withPixels = false;
        in >> request.imageKey >> withPixels;
        if (withPixels) {
            std::optional<QImage> image = readImage(in);
            if (!image)
                return std::nullopt;
            request.image = std::move(*image);
        }
        return request;
    });
}

TextReadingWire::Taken<TextReadingWire::Answer> TextReadingWire::takeAnswer(QByteArray& buffer)
{
    return take<Answer>(buffer, QStringLiteral("answer"), [](QDataStream& in) -> std::optional<Answer> {
        Answer answer;
        quint8 kind = 0;
        in >> answer.id >> kind;
        // There is no default: an unknown number matches no case and reaches the return at the
        // end, which take() reports as malformed.
        switch (AnswerCase(kind)) {
        case AnswerCase::lines:
            if (std::optional<QList<RecognizedLine>> lines = readLines(in)) {
                answer.value = std::move(*lines);
                return answer;
            }
            return std::nullopt;
        // The stream's status is not looked at here, nor for codes and errors, because take()
        // checks it for all of them.
        case AnswerCase::transcript: {
            QString text;
            in >> text;
            answer.value = text;
            return answer;
        }
        case AnswerCase::codes: {
            quint32 count = 0;
            in >> count;
            if (!plausibleCount(in, count))
                return std::nullopt;
            QStringList codes;
            // If the strings run out before the count does, the rest come out empty and the status
            // makes take() refuse the answer.
            for (quint32 i = 0; i < count; ++i) {
                QString code;
                in >> code;
                codes.append(code);
            }
            answer.value = codes;
            return answer;
        }
        case AnswerCase::error: {
            QString description;
            in >> description;
            answer.value = TextRecognitionError{description};
            return answer;
        }
        }
        return std::nullopt;
    });
}

} // namespace tarnwick
