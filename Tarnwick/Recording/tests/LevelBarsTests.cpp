/*
 * Checks how many bars a level lights and how large a row of bars is, by calling LevelBars' static
 * functions with no widget involved.
 */
#include "Tarnwick/Recording/LevelBars.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

TEST(LevelBarsTest, LightsBarsOnASquareRootScaleHalvesUp)
{
    const struct {
        float level;
        int count;
        int lit;
    } cases[] = {
        {0, 4, 0},
        {0.0156f, 4, 0},
        {0.015625f, 4, 1},
        {0.140625f, 4, 2},
        {0.14f, 4, 1},
        {0.390625f, 4, 3},
        {0.765625f, 4, 4},
        {0.76f, 4, 3},
        {1, 4, 4},
        {3, 4, 4},
        {0.01f, 5, 1},
        {0.25f, 5, 3},
        {0.49f, 5, 4},
        {0.81f, 5, 5},
        {0.8f, 5, 4},
        {-0.5f, 5, 0},
        {std::numeric_limits<float>::quiet_NaN(), 5, 0},
        {std::numeric_limits<float>::infinity(), 5, 5},
        {1, 0, 0},
    };
    // Traced for four bars: the root of 0.140625 is 0.375, times 4 is 1.5, which goes up to 2;
    // 0.14 gives just under 1.5 and so 1.
    for (const auto& c : cases)
        EXPECT_EQ(LevelBars::lit(c.level, c.count), c.lit) << c.level << " of " << c.count << " bars";
}

TEST(LevelBarsTest, TheRowIsAsTallAsItsTallestBarAndEmptyWithoutBars)
{
    // Four bars 2 wide with three gaps of 2 make 14.
    EXPECT_EQ(LevelBars::rowSize({4, 7, 10, 6}), QSizeF(14, 10));
    EXPECT_EQ(LevelBars::rowSize({5}), QSizeF(2, 5));
    EXPECT_FALSE(LevelBars::rowSize({}).isValid());
}
