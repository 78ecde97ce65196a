/*
 * Takes the X server away from a live connection and measures the CPU time this thread then spends
 * in its event loop, which tells an idle loop from a spinning one.
 */
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include "PrivateDisplay.h"

#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// User and system time together, for the calling thread alone, so other threads do not disturb the
// reading. 1.9 s and 0.2 s add up as 1 s + 1,100,000 µs = 2.1 s.
std::chrono::microseconds threadCpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace

// A closed socket stays readable for ever: listening on would spin the event loop.
TEST(XcbConnectionTest, ALostServerDoesNotKeepTheEventLoopBusy)
{
    auto display = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{QSize(640, 480), false, {}});
    ASSERT_TRUE(display->failure().isEmpty()) << display->failure().toStdString();
    XcbConnection x(display->name());
    ASSERT_FALSE(x.connectionError());
    display.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.connectionError().has_value(); }, 5000))
        << "the connection did not notice the server was gone";

    // Measuring starts after the loss was noticed, so handling it is not counted.
    const auto before = threadCpuTime();
    QTest::qWait(500);
    const auto used = threadCpuTime() - before;
    EXPECT_LT(used, std::chrono::milliseconds(100)) << used.count() << " µs of CPU while idle for 500 ms";
}
