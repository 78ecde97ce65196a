/*
 * Each test frames a request or an answer into bytes, takes it out of a buffer again and compares
 * the two. The tests keep three outcomes of a take apart: nothing yet, a decoded value, or a
 * TextRecognitionError for bytes that make no message. A take that succeeds removes its frame from
 * the front of the buffer, so several messages can follow one another in it. The malformed cases
 * patch single bytes at fixed offsets and so depend on the order and size of the fields.
 */
#include "Tarnwick/Platform/Text/TextReadingWire.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace tarnwick;
using Wire = TextReadingWire;

namespace {

// At 37 x 5 the red value ends at 252 and alpha runs from 255 down to 219, so no channel wraps and
// neighbouring pixels differ.
QImage gradient(int width, int height, QImage::Format format)
{
    // Drawn in ARGB32 first because on indexed and mono images setPixel takes a palette index, not
    // a colour.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x + y) * 3, 255 - x));
    return image.convertToFormat(format);
}

// The length counts the body alone, without its own four bytes: a body of 2 bytes makes a frame of
// 6.
QByteArray frameOf(const QByteArray& body)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), frame.data());
    return frame + body;
}

} // namespace

// A picture arrives with its pixels whatever its format and row padding; a paletted one as
// its colours.
TEST(TextReadingWire, ARequestCarriesThePicturePixelForPixel)
{
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Grayscale8,
                                        QImage::Format_RGBA64, QImage::Format_Indexed8, QImage::Format_Mono}) {
        // In RGB888, 37 pixels take 111 bytes of a 112-byte row.
        const QImage image = gradient(37, 5, format);  // odd widths leave padding at the rows' ends
        QByteArray buffer = Wire::frame(Wire::Request{Wire::Kind::lines, 9, 1234, image});
        const auto taken = Wire::takeRequest(buffer);
        ASSERT_TRUE(taken && std::holds_alternative<Wire::Request>(*taken)) << format;
        const auto& request = std::get<Wire::Request>(*taken);
        EXPECT_EQ(request.kind, Wire::Kind::lines);
        EXPECT_EQ(request.id, 9u);
        EXPECT_EQ(request.imageKey, 1234);
        EXPECT_EQ(request.image.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32))
            << format;
        EXPECT_TRUE(buffer.isEmpty());
    }
}

TEST(TextReadingWire, AnswersComeBackAsTheyWereSent)
{
    const QList<RecognizedLine> lines{{QStringLiteral("Привет world"), Rect(0.1, 0.2, 0.3, 0.04),
                                       {{QStringLiteral("Привет"), Rect(0, 0, 0.5, 1)}, {QStringLiteral("world"), Rect(0.55, 0, 0.45, 1)}}},
                                      {QStringLiteral("2"), Rect(0, 0, 1, 1)}};
    const std::vector<Wire::AnswerValue> values{lines, QList<RecognizedLine>(), QStringLiteral("a\nb"),
                                                QStringList{QStringLiteral("https://example.org"), QString()},
                                                TextRecognitionError{QStringLiteral("no engine")}};
    QByteArray buffer;
    // All the frames are in the buffer before the first take, so a take that read past its own
    // frame would spoil the next answer.
    for (std::size_t i = 0; i < values.size(); ++i)
        buffer += Wire::frame(Wire::Answer{i, values[i]});
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto taken = Wire::takeAnswer(buffer);
        ASSERT_TRUE(taken && std::holds_alternative<Wire::Answer>(*taken)) << i;
        EXPECT_EQ(std::get<Wire::Answer>(*taken).id, i);
        EXPECT_EQ(std::get<Wire::Answer>(*taken).value, values[i]) << i;
    }
    EXPECT_FALSE(Wire::takeAnswer(buffer));
}

// Nothing is taken from a frame that has not wholly arrived, and the rest is kept.
TEST(TextReadingWire, AnIncompleteFrameWaitsForTheRest)
{
    const QByteArray whole = Wire::frame(Wire::Answer{3, QStringLiteral("text")});
    // The cuts fall before the length, inside it, right after it, inside the 8-byte id and one
    // byte short of the end.
    for (qsizetype cut : {0, 2, 4, 9, int(whole.size()) - 1}) {
        QByteArray buffer = whole.left(cut);
        EXPECT_FALSE(Wire::takeAnswer(buffer)) << cut;
        EXPECT_EQ(buffer.size(), cut);
        buffer += whole.mid(cut);
        EXPECT_TRUE(Wire::takeAnswer(buffer)) << cut;
    }
}

TEST(TextReadingWire, MalformedFramesAreErrors)
{
    const QByteArray answer = Wire::frame(Wire::Answer{3, QStringList{QStringLiteral("code")}});
    QByteArray hugeCount = answer;
    hugeCount[4 + 8 + 1] = char(0x7f);  // the count of codes
    QByteArray unknownCase = answer;
    unknownCase[4 + 8] = char(9);
    const struct {
        const char* name;
        QByteArray frame;
    } cases[] = {
        {"empty body", QByteArray(4, '\0')},
        {"too long", QByteArray("\x7f\xff\xff\xff", 4)},
        {"short body", frameOf(QByteArray("\0\0", 2))},
        {"bytes left over", frameOf(answer.mid(4) + "x")},
        {"a count larger than the frame", hugeCount},
        {"an unknown kind of answer", unknownCase},
    };
    for (const auto& c : cases) {
        QByteArray buffer = c.frame;
        const auto taken = Wire::takeAnswer(buffer);
        // A malformed frame must give a value holding an error; an empty result would mean that
        // more bytes are awaited.
        ASSERT_TRUE(taken) << c.name;
        EXPECT_TRUE(std::holds_alternative<TextRecognitionError>(*taken)) << c.name;
    }

    const QImage image = gradient(4, 4, QImage::Format_ARGB32);
    QByteArray badFormat = Wire::frame(Wire::Request{Wire::Kind::codes, 1, 2, image});
    // The last 3 steps to the lowest byte of the format. A paletted picture travels as its
    // colours, so Indexed8 is no valid format here.
    badFormat[4 + 1 + 8 + 8 + 1 + 3] = char(QImage::Format_Indexed8);  // the picture's format
    QByteArray badKind = Wire::frame(Wire::Request{Wire::Kind::codes, 1, 2, image});
    badKind[4] = char(42);
    for (QByteArray buffer : {badFormat, badKind}) {
        const auto taken = Wire::takeRequest(buffer);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(std::holds_alternative<TextRecognitionError>(*taken));
    }
}
