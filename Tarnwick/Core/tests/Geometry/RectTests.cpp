/*
 * Checks rectangle values: equality, hash, point tests, intersection and the helper constructors.
 * Several cases use a negative size or touching edges, where the answer depends on the
 * standardised form and on which edges count.
 */
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(Rect, EqualityAndHashUseTheStandardisedForm)
{
    // A negative size spans back from the origin: 100 - 100 = 0 and 50 - 50 = 0, so this covers
    // (0, 0) to (100, 50).
    const Rect flipped(100, 50, -100, -50);
    const Rect plain(0, 0, 100, 50);
    EXPECT_EQ(flipped, plain);
    EXPECT_EQ(qHash(flipped), qHash(plain));
    // -0.0 == 0.0, so both must hash alike or equal keys would miss each other in a QHash.
    EXPECT_EQ(qHash(Rect(-0.0, 0, 1, 1)), qHash(Rect(0, 0, 1, 1)));
    EXPECT_NE(Rect(0, 0, 100, 50), Rect(0, 0, 100, 51));
}

TEST(Rect, PointTestCountsLeftAndTopInAndRightAndBottomOut)
{
    // Right edge -1920 + 1920 = 0, bottom edge -200 + 1080 = 880.
    const GlobalRect r(-1920, -200, 1920, 1080);
    struct Case { GlobalPoint p; bool inside; };
    const Case cases[] = {
        {{-1920, -200}, true},
        {{-1, 879.999}, true},
        {{0, -200}, false},      // right edge
        {{-1920, 880}, false},   // bottom edge
        {{-1920.001, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(GlobalRect(5, 5, 0, 0).contains({5, 5})) << "a rectangle without area contains nothing";
}

TEST(Rect, IntersectionNeedsArea)
{
    const GlobalRect a(0, 0, 100, 100);
    EXPECT_EQ(a.intersection(GlobalRect(50, 50, 100, 100)), GlobalRect(50, 50, 50, 50));
    EXPECT_EQ(a.intersection(GlobalRect(100, 0, 10, 10)), std::nullopt) << "edge only";
    EXPECT_EQ(a.intersection(GlobalRect(100, 100, 10, 10)), std::nullopt) << "corner only";
    EXPECT_EQ(a.intersection(GlobalRect(200, 0, 10, 10)), std::nullopt) << "beside";
    EXPECT_EQ(a.intersection(GlobalRect(150, 150, -100, -100)), GlobalRect(50, 50, 50, 50)) << "negative size";
}

TEST(Rect, CentredAndCircleConstructors)
{
    // Centre less half the size: 10 - 2 = 8 and 10 - 3 = 7.
    EXPECT_EQ(Rect::centeredAt({10, 10}, {4, 6}), Rect(8, 7, 4, 6));
    EXPECT_EQ(Rect::circleAround({0, 0}, 3), Rect(-3, -3, 6, 6));
    EXPECT_EQ(Rect(10, 20, 30, 40).center(), (Point{25, 40}));
}
