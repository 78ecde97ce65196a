#include "Tarnwick/Platform/Hotkeys/KeyArrivalWatch.h"

#include "tests/support/RunUntil.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>

namespace tarnwick::testing {
namespace {

using brackwen::testing::runUntil;

// A socket pair standing for the hot keys' connection, and a thread priority that only
// records whether it is raised.
class KeyArrivalWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends), 0); }
    void TearDown() override
    {
        watch.reset();
        for (int end : m_ends)
            if (end >= 0)
                close(end);
    }

    void startWatching() { watch = std::make_unique<KeyArrivalWatch>(m_ends[0], mainThread); }
    void eventArrives() { ASSERT_EQ(write(m_ends[1], "k", 1), 1); }
    void eventIsRead()
    {
        char byte = 0;
        ASSERT_EQ(read(m_ends[0], &byte, 1), 1);
    }
    void connectionCloses()
    {
        close(m_ends[1]);
        m_ends[1] = -1;
    }
    bool raisedSoon() { return runUntil([this] { return raised.load(); }); }
    bool putBackSoon() { return runUntil([this] { return !raised.load(); }); }

    std::atomic<bool> raised{false};
    std::atomic<int> raises{0};
    // The raise and the put-back only record: the test's threads keep their levels.
    HeldPriority mainThread{ProcessThreads::current(),
                            ThreadPriority(
                                [this](pid_t, int) {
                                    ++raises;
                                    raised = true;
                                    return std::error_code();
                                },
                                {QDBusConnection(QStringLiteral("none"))}),
                            -100,
                            [this](pid_t, int) {
                                raised = false;
                                return std::error_code();
                            }};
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
        EXPECT_EQ(raises.load(), arrival);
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
    EXPECT_FALSE(raised.load());
}

} // namespace
} // namespace tarnwick::testing
