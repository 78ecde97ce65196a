/*
 * Checks which source supplies a recognition result's clipboard text, and that equality and
 * hashing of lines and whole results agree when the same rectangle is written in two ways.
 */
#include "Tarnwick/Core/Text/RecognitionResult.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Two rows right on top of each other: one paragraph unless line breaks are kept.
const QList<RecognizedLine> kTwoRows{{QStringLiteral("lower"), Rect(0.125, 0.5, 0.5, 0.0625)},
                                     {QStringLiteral("upper"), Rect(0.125, 0.5625, 0.5, 0.0625)}};

} // namespace

TEST(RecognitionResult, ClipboardTextPrefersBarcodesThenTheTranscriptThenTheLines)
{
    struct Case {
        const char* name;
        RecognitionResult result;
        bool keepLineBreaks;
        QString expected;
    };
    // The first three rows also carry kTwoRows, so their expected text proves the lines were
    // ignored; a blank transcript still counts as present and yields empty text. kTwoRows lists
    // "lower" first, so "upper" leading shows ordering by position (0.5625 is above 0.5).
    const Case cases[] = {
        {"barcodes", {kTwoRows, {"https://a.example", "4006381333931"}, QStringLiteral("text")}, true,
         "https://a.example\n4006381333931"},
        {"transcript", {kTwoRows, {}, QStringLiteral("  Hello\nworld\n")}, true, "Hello\nworld"},
        {"blank transcript", {kTwoRows, {}, QStringLiteral(" \t \n")}, true, ""},
        {"lines kept", {kTwoRows, {}, std::nullopt}, true, "upper\nlower"},
        {"lines joined", {kTwoRows, {}, std::nullopt}, false, "upper lower"},
        {"nothing", {}, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.clipboardText(c.keepLineBreaks).toStdString(), c.expected.toStdString()) << c.name;
}

TEST(RecognitionResult, LinesCompareBoxesAsRectangles)
{
    const RecognizedLine a{QStringLiteral("x"), Rect(0, 0, 0.5, 0.25)};
    // Starts at the opposite corner with negative sizes: x runs from 0.5 back to 0 and y from 0.25
    // back to 0, the area a covers.
    const RecognizedLine flipped{QStringLiteral("x"), Rect(0.5, 0.25, -0.5, -0.25)};
    EXPECT_EQ(a, flipped);
    // Equal values must hash equally, or QHash lookups would miss them.
    EXPECT_EQ(qHash(a), qHash(flipped));
    EXPECT_NE(a, (RecognizedLine{QStringLiteral("y"), a.box}));

    const RecognitionResult withFlipped{{flipped}, {}, std::nullopt};
    EXPECT_EQ((RecognitionResult{{a}, {}, std::nullopt}), withFlipped);
    EXPECT_EQ(qHash(RecognitionResult{{a}, {}, std::nullopt}), qHash(withFlipped));
    EXPECT_NE((RecognitionResult{{a}, {}, QString()}), withFlipped) << "an empty transcript is not a missing one";
}
