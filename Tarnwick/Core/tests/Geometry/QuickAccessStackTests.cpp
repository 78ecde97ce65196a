/*
 * Checks a stack of cards, kept as a list of open ones and a list of recently closed ones, both
 * newest first. push() puts a card on top and moves those beyond the limit to the closed list;
 * close() moves one there by hand, popRecentlyClosed() takes the latest back out, and discard()
 * removes a card from both lists. The static functions work out how many cards fit on a screen and
 * where each one goes. Lists of ids are compared as short strings of letters.
 */
#include "Tarnwick/Core/Geometry/QuickAccessStack.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

namespace {

// Readable identifiers: card(1) is "a", card(2) "b", ...
QUuid card(int n)
{
    return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

std::string names(const QList<QUuid>& ids)
{
    std::string text;
    for (const QUuid& id : ids)
        text += char('a' - 1 + int(id.data1));
    return text;
}

class QuickAccessStackTest : public ::testing::Test {
protected:
    QuickAccessStack stack;
};

} // namespace

TEST_F(QuickAccessStackTest, PushKeepsTheNewestUnderTheLimit)
{
    EXPECT_TRUE(stack.push(card(1), 2).isEmpty());
    EXPECT_TRUE(stack.push(card(2), 2).isEmpty());
    EXPECT_EQ(names(stack.push(card(3), 2)), "a");
    EXPECT_EQ(names(stack.open()), "cb");
    EXPECT_EQ(names(stack.recentlyClosed()), "a");

    // The card leaves its old place before the count matters, so two cards stay two and nothing is
    // pushed out.
    EXPECT_TRUE(stack.push(card(2), 2).isEmpty()) << "a re-shown card moves to the top";
    EXPECT_EQ(names(stack.open()), "bc");
}

TEST_F(QuickAccessStackTest, PushOfARecentlyClosedCardLeavesItRestorable)
{
    stack.push(card(1), 6);
    stack.close(card(1));
    // Showing the card again does not take it off the closed list, so it is now in both.
    stack.push(card(1), 6);
    EXPECT_EQ(names(stack.open()), "a");
    EXPECT_EQ(names(stack.recentlyClosed()), "a");
}

TEST_F(QuickAccessStackTest, LimitBelowOneActsAsOne)
{
    // The smallest value is included because subtracting from it would overflow; the limit has to
    // be raised to 1 before such arithmetic.
    for (const qsizetype limit : {qsizetype(0), qsizetype(-5), std::numeric_limits<qsizetype>::min()}) {
        QuickAccessStack s;
        s.push(card(1), 6);
        EXPECT_EQ(names(s.push(card(2), limit)), "a") << limit;
        EXPECT_EQ(names(s.open()), "b") << limit;
    }
}

TEST_F(QuickAccessStackTest, PushOutSeveralAtOnceReturnsOldestFirst)
{
    for (int i = 1; i <= 5; ++i)
        stack.push(card(i), 6);
    // The cards beyond the newest two are listed newest first here, whereas push() below returns
    // those it removes oldest first.
    EXPECT_EQ(names(stack.overflowing(2)), "cba");
    EXPECT_EQ(names(stack.open()), "edcba") << "overflowing changes nothing";
    EXPECT_EQ(names(stack.overflowing(0)), "dcba");
    EXPECT_EQ(names(stack.push(card(6), 2)), "abcd");
    EXPECT_EQ(names(stack.open()), "fe");
    // The cards were closed from the oldest to the newest, so "d", closed last, is at the front
    // and would be restored first.
    EXPECT_EQ(names(stack.recentlyClosed()), "dcba");
}

TEST_F(QuickAccessStackTest, CloseRemembersOnlyOpenCards)
{
    stack.push(card(1), 6);
    stack.push(card(2), 6);
    stack.close(card(3));
    EXPECT_EQ(names(stack.open()), "ba");
    EXPECT_TRUE(stack.recentlyClosed().isEmpty());

    stack.close(card(1));
    // Closing again finds no open card, so "a" is not recorded twice.
    stack.close(card(1));
    EXPECT_EQ(names(stack.open()), "b");
    EXPECT_EQ(names(stack.recentlyClosed()), "a");
}

TEST_F(QuickAccessStackTest, RecentlyClosedKeepsTheTenMostRecent)
{
    for (int i = 1; i <= 11; ++i) {
        stack.push(card(i), 6);
        stack.close(card(i));
    }
    // The eleventh closing drops the oldest entry, "a".
    EXPECT_EQ(names(stack.recentlyClosed()), "kjihgfedcb");
    EXPECT_TRUE(stack.open().isEmpty());
}

TEST_F(QuickAccessStackTest, PopAndDiscard)
{
    EXPECT_EQ(stack.popRecentlyClosed(), std::nullopt);
    for (int i = 1; i <= 3; ++i)
        stack.push(card(i), 6);
    stack.close(card(1));
    stack.close(card(2));
    // Card 2 is already closed and card 3 is still open: discarding removes either, and the open
    // one does not become restorable.
    stack.discard(card(2));
    stack.discard(card(3));
    EXPECT_TRUE(stack.open().isEmpty());
    EXPECT_EQ(stack.popRecentlyClosed(), card(1));
    EXPECT_EQ(stack.popRecentlyClosed(), std::nullopt) << "a discarded card is never restored";
}

TEST(QuickAccessStack, CapacityFitsOneToSixCards)
{
    struct Case {
        double card, visible, margin, spacing;
        qsizetype expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count is (visible - 2 x margin + spacing) / (card + spacing), rounded down and held
    // between 1 and 6. A zero divisor gives infinity, which becomes 6, but 0 / 0 and a NaN size
    // give NaN, which must become 1 before any conversion to an integer.
    const Case cases[] = {
        {120, 900, 16, 12, 6},  // ⌊880 / 132⌋
        {120, 700, 16, 12, 5},  // ⌊680 / 132⌋
        {120, 100, 16, 12, 1},
        {120, 2000, 16, 12, 6},
        {120, 0, 16, 12, 1},
        {0, 900, 16, 0, 6},     // zero-sized cards all fit
        {0, 32, 16, 0, 1},      // 0 / 0
        {nan, 900, 16, 12, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuickAccessStack::capacity(c.card, c.visible, c.margin, c.spacing), c.expected)
            << c.card << " " << c.visible << " " << c.margin << " " << c.spacing;
}

TEST(QuickAccessStack, LayoutStacksUpwardFromTheCorner)
{
    const CocoaRect frame(0, 25, 1440, 875);
    const auto right = QuickAccessStack::layout(3, {200, 120}, frame, QuickAccessSettings::Corner::bottomRight, 16, 12);
    // x is 1440 - 16 - 200 = 1224. The first card sits at 25 + 16 = 41, and each further one is
    // 120 + 12 = 132 higher.
    EXPECT_EQ(right, (QList<CocoaRect>{{1224, 41, 200, 120}, {1224, 173, 200, 120}, {1224, 305, 200, 120}}));

    const CocoaRect second(-1920, 100, 1920, 1080);
    const auto left = QuickAccessStack::layout(2, {300, 180}, second, QuickAccessSettings::Corner::bottomLeft, 20, 10);
    EXPECT_EQ(left, (QList<CocoaRect>{{-1900, 120, 300, 180}, {-1900, 310, 300, 180}}));

    for (const qsizetype count : {0, -2}) {
        EXPECT_TRUE(QuickAccessStack::layout(count, {200, 120}, frame, QuickAccessSettings::Corner::bottomLeft, 16, 12)
                        .isEmpty())
            << count;
    }
}
