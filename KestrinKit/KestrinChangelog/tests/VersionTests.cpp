/*
 * Checks the two sides of version handling with tables: compare() accepts any text and always
 * gives an order, while isVersion() accepts only a strict form. Text that isVersion() refuses,
 * such as "1..2", can therefore still be compared.
 */
#include "KestrinKit/KestrinChangelog/Version.h"

#include <QString>

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// `expected` is the order of `a` relative to `b`.
struct Comparison {
    const char16_t* a;
    const char16_t* b;
    std::strong_ordering expected;
};

TEST(Version, ComparesPartByPartAsNumbers)
{
    // Missing parts count as 0, and so does a part that is no number, such as "x". A sign is read,
    // so "1.-1" comes before "1", whose second part is 0. Empty parts are skipped rather than
    // counted: "1..2" equals 1.2, while 1.0.2 would be less.
    const Comparison cases[] = {
        {u"1.2", u"1.2.0", std::strong_ordering::equal},
        {u"1.9", u"1.10", std::strong_ordering::less},
        {u"2", u"1.99", std::strong_ordering::greater},
        {u"1.-1", u"1", std::strong_ordering::less},
        {u"1.+2", u"1.2", std::strong_ordering::equal},
        {u"1.2.x", u"1.2", std::strong_ordering::equal},
        {u"1..2", u"1.2", std::strong_ordering::equal},
        {u"", u"0", std::strong_ordering::equal},
        // A part that does not fit in 64 bits counts as 0.
        {u"1.99999999999999999999", u"1", std::strong_ordering::equal},
        {u"9223372036854775807", u"9223372036854775806", std::strong_ordering::greater},
        {u"-9223372036854775808", u"-9223372036854775807", std::strong_ordering::less},
        // Digits of other scripts are no numbers here.
        {u"1.\u0662", u"1", std::strong_ordering::equal},
    };
    for (const Comparison& c : cases) {
        EXPECT_EQ(Version::compare(QStringView(c.a), QStringView(c.b)), c.expected)
            << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
        // And the other way round.
        EXPECT_EQ(Version::compare(QStringView(c.b), QStringView(c.a)), 0 <=> c.expected);
    }
}

TEST(Version, IsVersionTakesOnlyAsciiDigitsBetweenPoints)
{
    // A superscript two, an Arabic-Indic one and a full-width two are refused along with signs,
    // blanks and suffixes.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"1", true},          {u"1.10.2", true},   {u"2025.1", true},  {u"", false},
        {u"1.", false},        {u".1", false},      {u"1..2", false},   {u"v1.2", false},
        {u"1.2-beta", false},  {u"1.2 ", false},    {u"-1", false},     {u"1.\u00b2", false},
        {u"\u0661.2", false},  {u"1.\uff12", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Version::isVersion(QStringView(text)), expected) << QString::fromUtf16(text).toStdString();
}

} // namespace
} // namespace kestrin
