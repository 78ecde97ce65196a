/*
 * Raises real SIGTERM and SIGINT in the test process and checks that an installed
 * TerminationSignal reports each one through its Qt signal once the event loop runs, and that
 * destroying it puts the previous handler back.
 */
#include "Quillmere/TerminationSignal.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

using namespace quillmere;

namespace {

volatile std::sig_atomic_t earlierHandlerRan = 0;

void earlierHandler(int)
{
    earlierHandlerRan = 1;
}

} // namespace

TEST(TerminationSignal, SigtermAndSigintArriveInTheEventLoop)
{
    auto signal = TerminationSignal::install();
    ASSERT_TRUE(signal);
    QSignalSpy received(signal.get(), &TerminationSignal::received);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(received.isEmpty()) << "nothing runs in signal context";
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received.takeFirst().at(0).toInt(), SIGTERM);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received.takeFirst().at(0).toInt(), SIGINT);
}

TEST(TerminationSignal, OneAtATimeAndTheEarlierHandlersComeBack)
{
    struct sigaction earlier {};
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction saved {};
    // Set before the install, so there is a known handler to come back to; saved holds the
    // process's own for the end.
    ASSERT_EQ(::sigaction(SIGTERM, &earlier, &saved), 0);
    {
        auto first = TerminationSignal::install();
        ASSERT_TRUE(first);
        EXPECT_FALSE(TerminationSignal::install());
    }
    earlierHandlerRan = 0;
    // With first destroyed, this raise must reach earlierHandler directly, without an event loop.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(earlierHandlerRan, 1);
    ::sigaction(SIGTERM, &saved, nullptr);
    EXPECT_TRUE(TerminationSignal::install()) << "installable again";
}
