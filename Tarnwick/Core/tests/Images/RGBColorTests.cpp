/*
 * Pins down how RGBColor turns into hex text and back, and what equality and qHash take into
 * account. The first two tests run tables of cases through hex() and fromHex(), including
 * malformed text that must give nullopt; the last varies one component at a time.
 */
#include "Tarnwick/Core/Images/RGBColor.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(RGBColor, HexIsSevenUpperCaseCharacters)
{
    struct Case {
        RGBColor color;
        const char* hex;
    };
    // Small components need their leading zero: 10 is written 0A and 1 is written 01.
    const Case cases[] = {
        {{30, 30, 30}, "#1E1E1E"},
        {{255, 0, 10}, "#FF000A"},
        {{0, 0, 0}, "#000000"},
        {{171, 205, 239}, "#ABCDEF"},
        {{1, 225, 225}, "#01E1E1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.hex().toStdString(), c.hex);
        // Reading the text back must restore the colour, so the two directions are checked against
        // each other.
        EXPECT_EQ(RGBColor::fromHex(c.color.hex()), c.color) << c.hex;
    }
}

TEST(RGBColor, FromHexReadsSixCharactersWithAnOptionalNumberSign)
{
    struct Case {
        const char* text;
        std::optional<RGBColor> color;
    };
    // After an optional # exactly six characters must remain. With a plus sign, five digits are
    // left: +1E1E1 is 0x01E1E1, so 1, 225, 225. A minus sign passes only with zero, since -00001
    // would be negative.
    const Case cases[] = {
        {"#1E1E1E", RGBColor{30, 30, 30}},
        {"#1e1e1e", RGBColor{30, 30, 30}},
        {"1E1E1E", RGBColor{30, 30, 30}},
        {"#aBcDeF", RGBColor{171, 205, 239}},
        {"FF000A", RGBColor{255, 0, 10}},
        {"#000000", RGBColor{0, 0, 0}},
        {"#1E1E1", std::nullopt},
        {"#1E1E1E1E", std::nullopt},
        {"##1E1E1E", std::nullopt},
        {"#1E 1E1", std::nullopt},
        {" 1E1E1E", std::nullopt},
        {"1E1E1E ", std::nullopt},
        {"#1E1G1E", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"0x1E1E", std::nullopt},
        // A leading sign counts as one of the six characters.
        {"+1E1E1", RGBColor{1, 225, 225}},
        {"#+1E1E1", RGBColor{1, 225, 225}},
        {"+00000", RGBColor{0, 0, 0}},
        {"-00000", RGBColor{0, 0, 0}},
        {"#-00000", RGBColor{0, 0, 0}},
        {"-1E1E1", std::nullopt},
        {"-00001", std::nullopt},
        {"+1E1E1E", std::nullopt},
        {"1E1E1+", std::nullopt},
        {"1E+1E1", std::nullopt},
        {"++1E1E", std::nullopt},
        {"+-0000", std::nullopt},
        {"--0000", std::nullopt},
        {"-+0000", std::nullopt},
        {"+ 1E1E", std::nullopt},
        {"#+", std::nullopt},
        {"#１E1E1E", std::nullopt}, // a full-width digit
    };
    // Decoding as UTF-8 makes the full-width digit a single character, so that case has the right
    // length and must fail on the digit itself.
    for (const auto& c : cases)
        EXPECT_EQ(RGBColor::fromHex(QString::fromUtf8(c.text)), c.color) << '"' << c.text << '"';
}

TEST(RGBColor, EqualityAndHashCoverEveryComponent)
{
    const RGBColor base{10, 20, 30};
    EXPECT_EQ(qHash(base), qHash(RGBColor{10, 20, 30}));
    // The last colour holds the same three values in reverse, so a hash that ignored their order
    // would fail.
    for (const RGBColor other : {RGBColor{11, 20, 30}, RGBColor{10, 21, 30}, RGBColor{10, 20, 31}, RGBColor{30, 20, 10}}) {
        EXPECT_NE(other, base) << other.hex().toStdString();
        EXPECT_NE(qHash(other), qHash(base)) << other.hex().toStdString();
    }
}
