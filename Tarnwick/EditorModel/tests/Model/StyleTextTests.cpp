/*
 * Pins down how style names stored as text become enum cases and turn back into text. The lenient
 * route, readStyle, takes a JSON value: a current or older text gives its case, another string
 * gives a fallback case, and a value that is not a string gives no result. The strict route,
 * fromRawValue, accepts the exact current text and gives nothing for an older one. A separate test
 * fixes which text styles have a plate.
 */
#include "Tarnwick/EditorModel/Model/LineStyle.h"
#include "Tarnwick/EditorModel/Model/PointerKind.h"
#include "Tarnwick/EditorModel/Model/RedactMode.h"
#include "Tarnwick/EditorModel/Model/StrokeSmoothing.h"
#include "Tarnwick/EditorModel/Model/TextStyle.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(StyleText, ReadsCaseTextsOlderTextsAndFallsBackForAnyOtherString)
{
    const auto text = [](const char* t) { return QJsonValue(QString::fromUtf8(t)); };
    EXPECT_EQ(readStyle<TextStyle>(text("shadow")), TextStyle::plain);
    EXPECT_EQ(readStyle<TextStyle>(text("framed")), TextStyle::framed);
    EXPECT_EQ(readStyle<TextStyle>(text("bubble")), TextStyle::background);
    EXPECT_EQ(readStyle<LineStyle>(text("corners")), LineStyle::pencil);
    // This has to be a known older text and not the fallback: an unknown line style reads as
    // solid, yet "sketch" gives pencil.
    EXPECT_EQ(readStyle<LineStyle>(text("sketch")), LineStyle::pencil);
    EXPECT_EQ(readStyle<LineStyle>(text("dashed")), LineStyle::dashed);
    // Matching is case-sensitive, so "Dashed" is not "dashed" and falls back to solid without an
    // error.
    EXPECT_EQ(readStyle<LineStyle>(text("Dashed")), LineStyle::solid);
    EXPECT_EQ(readStyle<LineStyle>(text("Solid")), LineStyle::solid);
    EXPECT_EQ(readStyle<PointerKind>(text("tail")), PointerKind::tail);
    EXPECT_EQ(readStyle<PointerKind>(text("curve")), PointerKind::arrow);
    EXPECT_EQ(readStyle<StrokeSmoothing>(text("none")), StrokeSmoothing::none);
    EXPECT_EQ(readStyle<StrokeSmoothing>(text("heavy")), StrokeSmoothing::normal);
    EXPECT_EQ(readStyle<RedactMode>(text("")), RedactMode::pixelate);
    EXPECT_EQ(readStyle<RedactMode>(text("blackout")), RedactMode::blackout);
}

TEST(StyleText, AValueThatIsNotAStringIsAReadError)
{
    // Each of these gives an empty result and not the fallback case, so a caller can tell a value
    // of the wrong type from a style name it does not know.
    for (const QJsonValue& value : {QJsonValue(3), QJsonValue(), QJsonValue(true), QJsonValue(QJsonArray{})}) {
        EXPECT_FALSE(readStyle<TextStyle>(value));
        EXPECT_FALSE(readStyle<LineStyle>(value));
        EXPECT_FALSE(readStyle<PointerKind>(value));
        EXPECT_FALSE(readStyle<StrokeSmoothing>(value));
        EXPECT_FALSE(readStyle<RedactMode>(value));
    }
}

TEST(StyleText, RawValuesAreExactAndKnowNoOlderTexts)
{
    EXPECT_FALSE(fromRawValue<TextStyle>(u"shadow"));
    EXPECT_FALSE(fromRawValue<LineStyle>(u"sketch"));
    // Looping over all cases makes the round trip cover a newly added case without a change here.
    for (const TextStyle style : allCases<TextStyle>())
        EXPECT_EQ(fromRawValue<TextStyle>(rawValue(style)), style);
    for (const LineStyle style : allCases<LineStyle>())
        EXPECT_EQ(readStyle<LineStyle>(styleJson(style)), style);
    EXPECT_EQ(rawValue(TextStyle::outlined), QStringLiteral("outlined"));
    EXPECT_EQ(rawValue(PointerKind::line), QStringLiteral("line"));
    EXPECT_EQ(rawValue(RedactMode::blur), QStringLiteral("blur"));
    // The order counts too: adding or reordering a line style fails this comparison.
    const auto lineStyles = allCases<LineStyle>();
    EXPECT_EQ(lineStyles, (std::array{LineStyle::solid, LineStyle::pencil, LineStyle::dashed}));
}

TEST(StyleText, OnlyTheFourPlateStylesHaveAPlate)
{
    EXPECT_FALSE(hasPlate(TextStyle::plain));
    EXPECT_FALSE(hasPlate(TextStyle::outlined));
    EXPECT_TRUE(hasPlate(TextStyle::background));
    EXPECT_TRUE(hasPlate(TextStyle::pill));
    EXPECT_TRUE(hasPlate(TextStyle::light));
    EXPECT_TRUE(hasPlate(TextStyle::framed));
}
