/*
 * Checks that several requests for a deferred call are merged into one, that the call comes from
 * the event loop and not from within request(), and that destroying the object cancels it. The
 * callbacks count into local variables, which the tests compare before and after running the loop.
 */
#include "KestrinKit/KestrinSystem/NextTurn.h"
#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kestrin;
using brackwen::testing::runPosted;
using brackwen::testing::runUntil;

namespace {

TEST(NextTurn, ManyRequestsOnOneTurnGiveOneCallOnTheNext)
{
    int calls = 0;
    NextTurn turn([&] { ++calls; });
    turn.request();
    turn.request();
    turn.request();
    EXPECT_EQ(calls, 0) << "not within the turn that asked";
    EXPECT_TRUE(turn.isPending());

    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    // The wait above ends at the first call, so posted work is run once more: a wrongly repeated
    // call would then make the count 2.
    ASSERT_TRUE(runPosted());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(turn.isPending());
}

TEST(NextTurn, ARequestFromWithinTheCallComesOnTheTurnAfter)
{
    int calls = 0;
    int callsWhenTheFirstReturned = 0;
    std::unique_ptr<NextTurn> turn;
    // Captures the pointer by reference, because the object it will hold does not exist yet when
    // the lambda is made.
    turn = std::make_unique<NextTurn>([&] {
        if (++calls == 1) {
            turn->request();
            // Still 1 if the nested request was only queued; 2 if it had run the call on the spot.
            callsWhenTheFirstReturned = calls;
        }
    });
    turn->request();

    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
    EXPECT_EQ(callsWhenTheFirstReturned, 1) << "not called again from within itself";
    ASSERT_TRUE(runPosted());
    EXPECT_EQ(calls, 2);
}

TEST(NextTurn, NothingIsCalledOnceItIsGone)
{
    int calls = 0;
    auto turn = std::make_unique<NextTurn>([&] { ++calls; });
    turn->request();
    // As when the widget that keeps it goes before the next turn.
    turn.reset();
    ASSERT_TRUE(runPosted());
    EXPECT_EQ(calls, 0);
}

} // namespace
