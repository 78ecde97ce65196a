/*
 * Checks that the generator gives the same numbers for the same id. An id is folded into a 64-bit
 * state, next() walks the SplitMix64 sequence from there, and the other draws scale one such value
 * each.
 */
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(SeededRandom, DrawsThePublishedSplitMix64Sequence)
{
    // The reference generator started from state 0.
    const std::uint64_t reference[] = {0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F,
                                       0xF88BB8A8724C81EC, 0x1B39896A51A8749B};
    SeededRandom zero(QUuid::fromString(QLatin1StringView("00000000-0000-0000-0000-000000000000")));
    EXPECT_EQ(zero.state(), 0u);
    for (const std::uint64_t expected : reference)
        EXPECT_EQ(zero.next(), expected);
}

TEST(SeededRandom, SeedsFromTheTwoBigEndianHalvesOfTheId)
{
    struct Case {
        const char* id;
        std::uint64_t state;
    };
    // The upper half is combined by exclusive or with the lower half times an odd constant. The
    // product wraps at 64 bits, as unsigned arithmetic does.
    const Case cases[] = {
        {"00000000-0000-0001-0000-000000000002", 1 ^ (2 * 0x9E3779B97F4A7C15)},
        {"01020304-0506-0708-0000-000000000000", 0x0102030405060708},
        {"00000000-0000-0000-FFFF-FFFFFFFFFFFF", 0 ^ (0xFFFFFFFFFFFFFFFF * 0x9E3779B97F4A7C15)},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", 0x6F9619FF8B86D011 ^ (0xB42D00C04FC964FF * 0x9E3779B97F4A7C15)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeededRandom(QUuid::fromString(QLatin1StringView(c.id))).state(), c.state) << c.id;
}

TEST(SeededRandom, ValuesTakeOneDrawEachFromTheTop53Bits)
{
    SeededRandom random(0);
    // 0xE220A8397B1DCDAF >> 11, scaled by 2^-53.
    EXPECT_EQ(random.unit(), double(0xE220A8397B1DCDAFull >> 11) * 0x1.0p-53);
    // The span is 3.99 - 2 as doubles give it, 1.9900000000000002; writing 1.99 could change the
    // last bit. The four values use up the first four reference numbers in order.
    EXPECT_EQ(random.in(2, 3.99), 2 + double(0x6E789E6AA1B965F4ull >> 11) * 0x1.0p-53 * 1.9900000000000002);
    EXPECT_EQ(random.angle(), double(0x06C45D188009454Full >> 11) * 0x1.0p-53 * 6.283185307179586);
    EXPECT_EQ(random.in(-1, 1), -1 + double(0xF88BB8A8724C81ECull >> 11) * 0x1.0p-53 * 2);
    // A 53-bit integer fits a double exactly, so the largest value is (2^53 - 1) / 2^53 and
    // rounding cannot reach 1.
    SeededRandom top(0);
    for (int i = 0; i < 1000; ++i) {
        const double u = top.unit();
        EXPECT_GE(u, 0);
        EXPECT_LT(u, 1);
    }
}
