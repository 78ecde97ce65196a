/*
 * Checks the rectangle helpers around two special cases: a null rectangle, which stands for no
 * area at all, and negative sizes, which mean the same area measured from the opposite corner.
 * Results come back with positive sizes.
 */
#include "Tarnwick/EditorModel/Geometry/Rects.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(Rects, TheNullRectangleIsTheIdentityOfUnion)
{
    // The width of -10 runs left from x = 10, so the box covers x from 0 to 10.
    const Rect box(10, 20, -10, 5);
    EXPECT_TRUE(rects::isNull(rects::null()));
    EXPECT_EQ(rects::united(rects::null(), box), Rect(0, 20, 10, 5));
    EXPECT_EQ(rects::united(box, rects::null()), Rect(0, 20, 10, 5));
    EXPECT_TRUE(rects::isNull(rects::united(rects::null(), rects::null())));
    // A zero-size rectangle at a point is not null: it widens a union.
    EXPECT_FALSE(rects::isNull(rects::at({50, 50})));
    EXPECT_EQ(rects::united(box, rects::at({50, 50})), Rect(0, 20, 50, 30));
    EXPECT_EQ(rects::united(rects::at({1, 2}), rects::at({-3, 7})), Rect(-3, 2, 4, 5));
}

TEST(Rects, GrowingAddsOnAllSidesAndShrinkingTooFarGivesNull)
{
    struct Case {
        Rect rect;
        double by;
        std::optional<Rect> result;
    };
    // Shrinking a height of 4 by 2 on both sides leaves 0, which is still a rectangle; by 2.5 it
    // would be -1, and the result is null.
    const Case cases[] = {
        {{0, 0, 10, 4}, 2, Rect(-2, -2, 14, 8)},
        {{10, 4, -10, -4}, 2, Rect(-2, -2, 14, 8)},
        {{0, 0, 10, 4}, -2, Rect(2, 2, 6, 0)},
        {{0, 0, 10, 4}, -2.5, std::nullopt},
        {{5, 5, 0, 0}, 1, Rect(4, 4, 2, 2)},
    };
    for (const auto& c : cases) {
        const Rect grown = rects::grown(c.rect, c.by);
        if (c.result) {
            EXPECT_EQ(grown, *c.result);
        } else {
            EXPECT_TRUE(rects::isNull(grown));
        }
    }
    EXPECT_TRUE(rects::isNull(rects::grown(rects::null(), 5)));
}

TEST(Rects, ClosedContainmentAndMapping)
{
    const Rect box(0, 0, 10, 4);
    // The far corner belongs to the closed rectangle, while Rect::contains leaves it out.
    EXPECT_TRUE(rects::containsClosed(box, {10, 4}));
    EXPECT_FALSE(box.contains({10, 4}));
    EXPECT_FALSE(rects::containsClosed(box, {10.001, 4}));
    // Mirroring sends x from 0..10 to 0..-20, and the result is turned round to start at -20.
    EXPECT_EQ(rects::mapped(box, QTransform::fromScale(-2, 1)), Rect(-20, 0, 20, 4));
    EXPECT_EQ(rects::mapped(box, QTransform::fromTranslate(3, -1)), Rect(3, -1, 10, 4));
}
