/*
 * Checks that a KeyArrivalWatch raises the main thread while a byte waits unread on a socket, and
 * lets go once the byte is read, the peer closes or the watch is destroyed. The fixture holds both
 * ends of a socket pair: the watch gets one, and the tests write to or close the other.
 * RecordedPriority keeps the outcome in atomics, which most checks poll through runUntil because
 * the watch reacts in its own time.
 */
#include "Tarnwick/Platform/Hotkeys/KeyArrivalWatch.h"

#include "Tarnwick/Platform/tests/System/RecordedPriority.h"
#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>

namespace tarnwick::testing {
namespace {

using brackwen::testing::runUntil;

// A socket pair standing for the hot keys' connection.
class KeyArrivalWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends), 0); }
    void TearDown() override
    {
        // The watch goes before its descriptor is closed, or it could be left with a number the
        // system has given to another file.
        watch.reset();
        for (int end : m_ends)
            if (end >= 0)
                close(end);
    }

    void startWatching() { watch = std::make_unique<KeyArrivalWatch>(m_ends[0], mainThread.held); }
    void eventArrives() { ASSERT_EQ(write(m_ends[1], "k", 1), 1); }
    void eventIsRead()
    {
        char byte = 0;
        ASSERT_EQ(read(m_ends[0], &byte, 1), 1);
    }
    void connectionCloses()
    {
        close(m_ends[1]);
        // Keeps TearDown from closing the same descriptor number twice.
        m_ends[1] = -1;
    }
    bool raisedSoon() { return runUntil([this] { return mainThread.raised.load(); }); }
    bool putBackSoon() { return runUntil([this] { return !mainThread.raised.load(); }); }

    RecordedPriority mainThread;
    std::unique_ptr<KeyArrivalWatch> watch;

private:
    int m_ends[2] = {-1, -1};
};

TEST_F(KeyArrivalWatchTest, RaisesWhileAnEventWaitsAndPutsBackOnceItIsRead)
{
    startWatching();
    for (int arrival = 1; arrival <= 2; ++arrival) {
        SCOPED_TRACE(arrival);
        eventArrives();
        ASSERT_TRUE(raisedSoon());
        // One arrival makes exactly one raise, so the count is 1 in the first round and 2 in the
        // second.
        EXPECT_EQ(mainThread.raises.load(), arrival);
        eventIsRead();
        watch->eventsRead();
        ASSERT_TRUE(putBackSoon());
    }
}

TEST_F(KeyArrivalWatchTest, LetsGoOfARaiseWhenTheEventsWereReadWithoutAWord)
{
    // The main thread may read between the watch's wake-up and its raise: no word comes then.
    startWatching();
    eventArrives();
    ASSERT_TRUE(raisedSoon());
    eventIsRead();
    EXPECT_TRUE(putBackSoon());
}

TEST_F(KeyArrivalWatchTest, LetsGoWhenTheConnectionCloses)
{
    startWatching();
    eventArrives();
    ASSERT_TRUE(raisedSoon());
    connectionCloses();
    EXPECT_TRUE(putBackSoon()) << "a closed socket stays readable";
}

TEST_F(KeyArrivalWatchTest, LetsGoWhenItEndsWhileAnEventWaits)
{
    startWatching();
    eventArrives();
    ASSERT_TRUE(raisedSoon());
    watch.reset();
    // Not polled: the raise must already be undone when the destructor returns.
    EXPECT_FALSE(mainThread.raised.load());
}

} // namespace
} // namespace tarnwick::testing
