/*
 * Tests reading orientation and resolution from small EXIF structures made by hand. The fixture
 * helper gives big-endian data, littleEndian reverses its fields one by one, and a table of whole,
 * cut and misleading structures goes through ExifTags::read. The form with the APP1 prefix is
 * checked separately at the end.
 */
#include "Tarnwick/Core/Images/ExifTags.h"

#include "Tarnwick/Core/tests/Images/DecoderFixtures.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace brackwen::testing;

namespace {

// The same structure in Intel byte order.
QByteArray littleEndian(quint16 orientation, quint32 numerator, quint32 denominator)
{
    QByteArray bytes = exifData(orientation, numerator, denominator);
    bytes[0] = bytes[1] = 'I';
    const auto swap = [&](int at, int size) { std::reverse(bytes.begin() + at, bytes.begin() + at + size); };
    swap(2, 2);
    swap(4, 4);
    swap(8, 2);
    // The three 12-byte directory entries start at 10: tag, type, count, value. Entry 1 holds a
    // four-byte offset, the others a two-byte value in the first half of the field, so only that
    // half is reversed.
    for (int entry = 0; entry < 3; ++entry) {
        const int at = 10 + entry * 12;
        swap(at, 2);
        swap(at + 2, 2);
        swap(at + 4, 4);
        swap(at + 8, entry == 1 ? 4 : 2);
    }
    // The numerator and denominator that entry 1 points to.
    swap(50, 4);
    swap(54, 4);
    return bytes;
}

} // namespace

TEST(ExifTags, ReadsOrientationAndResolution)
{
    using Facts = ExifTags::Facts;
    struct Case {
        QByteArray data;
        std::optional<Facts> facts;
        const char* what;
    };
    QByteArray outside = exifData(3, 144, 1);
    // The numerator starts at byte 50, so the directory stays whole and the orientation can still
    // be read.
    outside.truncate(50); // the resolution's numbers are cut off
    QByteArray manyEntries = exifData(6, 144, 1);
    // Byte 9 is the low half of the big-endian entry count.
    manyEntries[9] = char(200); // claims 200 entries
    // The case per centimetre works out as 5669 / 100 = 56.69 dots, times 2.54 = about 143.99 dpi.
    const Case cases[] = {
        {exifData(6, 144, 1), Facts{6, 144}, "Motorola byte order"},
        {littleEndian(8, 300, 1), Facts{8, 300}, "Intel byte order"},
        {exifData(1, 5669, 100, 3), Facts{1, 5669 / 100.0 * 2.54}, "per centimetre"},
        {exifData(1, 72, 1, 1), Facts{1, std::nullopt}, "no unit"},
        {exifData(9, 72, 0), Facts{1, std::nullopt}, "orientation out of range, no denominator"},
        {outside, Facts{3, std::nullopt}, "resolution outside the data"},
        {manyEntries, Facts{6, 144}, "more entries claimed than there are"},
        {QByteArray("MM\0\x2a\0\0\xff\xff", 8), std::nullopt, "first directory outside the data"},
        {QByteArray("not exif at all"), std::nullopt, "text"},
        {QByteArray(), std::nullopt, "nothing"},
    };
    for (const Case& c : cases) {
        const auto facts = ExifTags::read(c.data);
        // Stops the test on a mismatch, since the expected facts are dereferenced below whenever
        // facts were read.
        ASSERT_EQ(facts.has_value(), c.facts.has_value()) << c.what;
        if (facts) {
            EXPECT_EQ(facts->orientation, c.facts->orientation) << c.what;
            EXPECT_EQ(facts->dotsPerInch.has_value(), c.facts->dotsPerInch.has_value()) << c.what;
            if (facts->dotsPerInch && c.facts->dotsPerInch) {
                EXPECT_DOUBLE_EQ(*facts->dotsPerInch, *c.facts->dotsPerInch) << c.what;
            }
        }
    }
    EXPECT_EQ(ExifTags::readApp1(QByteArray("Exif\0\0", 6) + exifData(6, 144, 1)), (ExifTags::Facts{6, 144}));
    EXPECT_EQ(ExifTags::readApp1(exifData(6, 144, 1)), std::nullopt) << "APP1 data starts with Exif";
}
