/*
 * Checks that a coroutine awaiting an AnswerGate resumes once, with the first answer, whether that
 * comes before or after the await.
 */
#include "Tarnwick/Platform/Text/AnswerGate.h"
#include "Tarnwick/Platform/tests/Text/RecognitionTestSupport.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The task runs up to the co_await as soon as it is called; `resumes` then counts each passage
// beyond it.
QCoro::Task<bool> awaitGate(AnswerGate& gate, int& resumes)
{
    const bool answer = co_await gate;
    ++resumes;
    co_return answer;
}

} // namespace

TEST(AnswerGate, FirstAnswerResumesTheWaiterOnce)
{
    AnswerGate gate;
    int resumes = 0;
    QCoro::Task<bool> waiting = awaitGate(gate, resumes);
    EXPECT_EQ(resumes, 0);
    gate.answer(true);
    EXPECT_EQ(resumes, 1);
    gate.answer(false);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(awaitWithin(std::move(waiting), 1s), std::optional(true));
}

TEST(AnswerGate, AnAnswerGivenBeforeTheWaiterComesIsDeliveredWhenItAwaits)
{
    AnswerGate gate;
    gate.answer(false);
    gate.answer(true);
    int resumes = 0;
    QCoro::Task<bool> waiting = awaitGate(gate, resumes);
    // Already 1: the waiting answer lets the coroutine finish within the call.
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(awaitWithin(std::move(waiting), 1s), std::optional(false));
}
