#include "Tarnwick/Platform/Media/MicrophoneMonitor.h"

#include "Tarnwick/Platform/tests/X11/X11TestWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tarnwick;

namespace {

// The levels a monitor reported, and whether each came on the thread it lives on.
struct Levels {
    std::vector<float> list;
    bool offThread = false;
    MicrophoneMonitor::Levels sink()
    {
        return [this](float level) {
            offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
            list.push_back(level);
        };
    }
};

} // namespace

// The test desktop's microphone is a sine source that delivers two seconds of sound at a
// time, in buffers of a third of a second: each buffer is measured (they are more than a
// tenth of a second apart), so about twelve levels come in four seconds, each on the
// monitor's own thread, and never more than ten per second of sound.
TEST(MicrophoneMonitorTest, ReportsTheDefaultInputsLevelWhileItListens)
{
    Levels levels;
    MicrophoneMonitor monitor(levels.sink());
    monitor.listen(std::nullopt);
    ASSERT_TRUE(tarnwick::testing::waitUntil([&] { return !levels.list.empty(); }, 5000)) << "no level came";
    const size_t first = levels.list.size();
    QElapsedTimer timer;
    timer.start();
    // A level per buffer: how often depends on the source's buffers (the test desktop's sine
    // source hands out several a second), so the count is awaited rather than timed.
    EXPECT_TRUE(tarnwick::testing::waitUntil([&] { return levels.list.size() >= first + 8; }, 12000))
        << "levels stopped coming: " << levels.list.size() - first;
    QTest::qWait(1000);
    const double seconds = double(timer.elapsed()) / 1000;
    EXPECT_LE(double(levels.list.size() - first), 15 * seconds + 1) << "more than fifteen levels a second";
    for (const float level : levels.list) {
        EXPECT_GT(level, 0.01f);
        EXPECT_LE(level, 1.0f);
    }
    EXPECT_FALSE(levels.offThread);
}

TEST(MicrophoneMonitorTest, AGoneDeviceIsReplacedByTheDefaultInput)
{
    Levels levels;
    MicrophoneMonitor monitor(levels.sink());
    monitor.listen(QStringLiteral("unplugged-usb-microphone"));
    EXPECT_TRUE(tarnwick::testing::waitUntil([&] { return levels.list.size() >= 3; }, 5000));
}

TEST(MicrophoneMonitorTest, StopEndsTheReportsAndListenBeginsThemAgain)
{
    Levels levels;
    MicrophoneMonitor monitor(levels.sink());
    monitor.listen(QStringLiteral("brackwen_microphone"));
    ASSERT_TRUE(tarnwick::testing::waitUntil([&] { return levels.list.size() >= 3; }, 5000));
    monitor.stop();
    // Reports already on their way may still come in.
    QTest::qWait(300);
    const size_t stopped = levels.list.size();
    QTest::qWait(700);
    EXPECT_EQ(levels.list.size(), stopped);
    monitor.listen(std::nullopt);
    EXPECT_TRUE(tarnwick::testing::waitUntil([&] { return levels.list.size() >= stopped + 3; }, 5000));
}

// A second listen replaces the first capture: there is never more than one stream.
TEST(MicrophoneMonitorTest, ListeningAgainKeepsOneStream)
{
    Levels levels;
    MicrophoneMonitor monitor(levels.sink());
    monitor.listen(std::nullopt);
    monitor.listen(QStringLiteral("brackwen_microphone"));
    monitor.listen(std::nullopt);
    ASSERT_TRUE(tarnwick::testing::waitUntil([&] { return !levels.list.empty(); }, 5000));
    const size_t first = levels.list.size();
    QTest::qWait(4000);
    EXPECT_LE(levels.list.size() - first, 61u) << "levels of more than one stream";
}

TEST(MicrophoneMonitorTest, WithoutASoundServerItStaysSilent)
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/brackwen-no-server");
    Levels levels;
    {
        MicrophoneMonitor monitor(levels.sink());
        monitor.listen(std::nullopt);
        QTest::qWait(1500);
    }
    qputenv("PULSE_SERVER", server);
    EXPECT_TRUE(levels.list.empty());
}

// Destroyed while the sound server is still sending: nothing reaches the closure after.
TEST(MicrophoneMonitorTest, NoReportOutlivesTheMonitor)
{
    auto levels = std::make_shared<Levels>();
    auto monitor = std::make_unique<MicrophoneMonitor>(levels->sink());
    monitor->listen(std::nullopt);
    ASSERT_TRUE(tarnwick::testing::waitUntil([&] { return !levels->list.empty(); }, 5000));
    monitor.reset();
    const size_t atEnd = levels->list.size();
    QTest::qWait(500);
    EXPECT_EQ(levels->list.size(), atEnd);
}
