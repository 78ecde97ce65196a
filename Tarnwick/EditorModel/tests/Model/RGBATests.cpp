/*
 * Pins down how a colour is read from JSON, written back, compared, hashed and paired with black
 * or white text. A small helper turns literal JSON text into a value for the reader, while the
 * other tests work on the colour constants and on values built in place. No state is shared
 * between the tests, so their order doesn't matter.
 */
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

QJsonValue json(const char* text)
{
    // QJsonDocument holds an object or an array at its top, so the brackets let a bare string such
    // as "#FF3B30" be parsed too; element 0 is then the value itself.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

TEST(RGBA, ReadsObjectsWithAllFourNumbersAndNothingElse)
{
    struct Case {
        const char* json;
        std::optional<RGBA> color;
    };
    // Key order and extra keys don't matter, but a missing, null or string component fails the
    // read. Components outside 0 to 1 are kept unclamped: red 2 and green -1 come back as they
    // were.
    const Case cases[] = {
        {R"({"red":1,"green":0.231,"blue":0.188,"alpha":1})", rgba::red},
        {R"({"alpha":1,"blue":0.188,"green":0.231,"red":1})", rgba::red},
        {R"({"red":1,"green":0.231,"blue":0.188,"alpha":1,"name":"red"})", rgba::red},
        {R"({"red":2,"green":-1,"blue":0.5,"alpha":1})", RGBA{2, -1, 0.5, 1}},
        {R"({"red":1,"green":0.231,"blue":0.188})", std::nullopt},
        {R"({"red":1,"green":0.231,"blue":0.188,"alpha":null})", std::nullopt},
        {R"({"red":"1","green":0.231,"blue":0.188,"alpha":1})", std::nullopt},
        {R"([1,0.231,0.188,1])", std::nullopt},
        {R"("#FF3B30")", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = RGBA::fromJson(json(c.json));
        ASSERT_EQ(read.hasValue(), c.color.has_value()) << c.json;
        if (c.color) {
            EXPECT_EQ(read.value(), *c.color) << c.json;
        }
    }
}

TEST(RGBA, WritesTheFourComponents)
{
    const QJsonObject written = rgba::red.toJson();
    EXPECT_EQ(written.size(), 4);
    EXPECT_EQ(written.value(QLatin1StringView("red")).toDouble(), 1);
    EXPECT_EQ(written.value(QLatin1StringView("green")).toDouble(), 0.231);
    EXPECT_EQ(written.value(QLatin1StringView("blue")).toDouble(), 0.188);
    EXPECT_EQ(written.value(QLatin1StringView("alpha")).toDouble(), 1);
    EXPECT_EQ(RGBA::fromJson(written).value(), rgba::red);
}

TEST(RGBA, ContrastingTextFollowsLuminanceWithWhiteAtExactlyTheLimit)
{
    EXPECT_NEAR(rgba::yellow.luminance(), 0.7686, 1e-12);
    EXPECT_EQ(rgba::yellow.contrastingText(), rgba::black);
    EXPECT_NEAR(rgba::blue.luminance(), 0.394586, 1e-12);
    EXPECT_EQ(rgba::blue.contrastingText(), rgba::white);
    // 0.65 / 0.587 as green alone: the luminance is 0.65 to the last bit.
    const RGBA limit{0, 0.65 / 0.587, 0, 1};
    // The premise of the next check: if rounding moved the luminance off 0.65, that check would no
    // longer test the limit itself.
    ASSERT_EQ(limit.luminance(), 0.65);
    EXPECT_EQ(limit.contrastingText(), rgba::white);
    // Alpha has no say in the choice: at alpha 0 the limit still gets white, and a light grey
    // still gets black.
    EXPECT_EQ(RGBA(0, 0.65 / 0.587, 0, 0).contrastingText(), rgba::white);
    EXPECT_EQ(RGBA(0.9, 0.9, 0.9, 0).contrastingText(), rgba::black);
}

TEST(RGBA, WithAlphaKeepsTheComponentsAndCompareTakesAllFour)
{
    const RGBA half = rgba::white.withAlpha(0.5);
    EXPECT_EQ(half, RGBA(1, 1, 1, 0.5));
    EXPECT_NE(half, rgba::white);
    EXPECT_EQ(rgba::white.withAlpha(3), RGBA(1, 1, 1, 3));
    // 0.0 and -0.0 compare equal but differ in their bits, so hashing the raw bytes would give
    // equal colours different hashes.
    EXPECT_EQ(qHash(RGBA{0.0, 1, 1, 1}), qHash(RGBA{-0.0, 1, 1, 1}));
}

TEST(RGBA, PaletteHoldsTheEightNamedColoursInOrder)
{
    const std::array expected{rgba::red, rgba::orange, rgba::yellow, rgba::green,
                              rgba::blue, rgba::purple, rgba::black, rgba::white};
    EXPECT_EQ(rgba::palette, expected);
    EXPECT_EQ(rgba::palette[6], RGBA(0, 0, 0, 1));
    EXPECT_EQ(rgba::palette[7], RGBA(1, 1, 1, 1));
    EXPECT_EQ(rgba::orange, RGBA(1, 0.584, 0, 1));
    EXPECT_EQ(rgba::green, RGBA(0.204, 0.78, 0.349, 1));
    EXPECT_EQ(rgba::purple, RGBA(0.686, 0.322, 0.871, 1));
}
