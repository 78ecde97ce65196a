#include "Tarnwick/Platform/Media/SoundCapture.h"

#include "Tarnwick/Platform/Media/AudioLevelMeter.h"
#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/SoundClock.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

using namespace tarnwick;

namespace {

struct Collected {
    std::mutex mutex;
    std::vector<AudioSamples> buffers;
    std::vector<qint64> arrivals;

    SoundCapture::Receiver receiver()
    {
        return [this](AudioSamples samples) {
            std::lock_guard guard(mutex);
            buffers.push_back(std::move(samples));
            arrivals.push_back(HostClock::now());
        };
    }
    qint64 deliveringFor()
    {
        std::lock_guard guard(mutex);
        return arrivals.empty() ? 0 : arrivals.back() - arrivals.front();
    }
};

} // namespace

TEST(SoundCaptureTest, RecordsASourceAsFloatsAt48kHzStampedOnTheHostClock)
{
    struct Case {
        QByteArray source;
        int channels;
        // The test desktop's sine source renders its sound in bursts of a third of a second
        // whenever the machine is busy; only the null sink's monitor keeps a steady pace.
        bool steady;
    };
    for (const Case& c : {Case{"brackwen_microphone", 1, false}, Case{SoundCapture::defaultMonitor(), 2, true}}) {
        SCOPED_TRACE(c.source.toStdString());
        Collected collected;
        auto capture = SoundCapture::open(c.source, c.channels, collected.receiver());
        ASSERT_TRUE(capture.capture) << capture.error.toStdString();
        // A null sink's monitor may take a second or two to start delivering; the stamps
        // settle within a little more than a second of delivery.
        for (int i = 0; i < 500 && collected.deliveringFor() < 2'000'000; ++i)
            QThread::msleep(10);
        capture.capture.reset();
        const qint64 stopped = HostClock::now();
        std::lock_guard guard(collected.mutex);
        ASSERT_FALSE(collected.buffers.empty());
        float loudest = 0;
        int settledBuffers = 0;
        std::vector<qint64> steps;
        for (size_t i = 0; i < collected.buffers.size(); ++i) {
            const AudioSamples& b = collected.buffers[i];
            EXPECT_EQ(b.sampleRate, 48000);
            EXPECT_EQ(b.channels, c.channels);
            EXPECT_EQ(b.format, AudioSamples::Format::float32);
            if (collected.arrivals[i] - collected.arrivals.front() > 1'600'000) {
                // Once settled, buffers follow each other without gaps or overlaps, also when
                // they come in bursts. (Right after opening, the stamps of a backlog are still
                // being refined.) Steering moves a buffer's stamp by its share of the allowance
                // (a burst of a third of a second by up to 0.17 ms): no step. A source that
                // renders in bursts may slip once, by as much as its bursts slipped.
                ++settledBuffers;
                const qint64 step = b.time - collected.buffers[i - 1].endTime();
                const qint64 steered = SoundClock::steeringPerSecond * b.frameCount() / b.sampleRate;
                if (std::abs(step) > 1000 + steered)
                    steps.push_back(step);
            }
            loudest = std::max(loudest, AudioLevelMeter::peak(b));
        }
        EXPECT_GT(settledBuffers, 0);
        EXPECT_LE(steps.size(), 1u) << ::testing::PrintToString(steps);
        for (const qint64 step : steps) {
            if (c.steady) {
                EXPECT_LT(std::abs(step), 20'000) << ::testing::PrintToString(steps);
            }
        }
        // The stamps follow the host clock: a microphone's last sound was taken before now;
        // the speakers' sound is read a moment before it is heard, and stamped when heard.
        EXPECT_LT(collected.buffers.back().endTime(), stopped + (c.steady ? 50'000 : 5'000));
        if (c.steady) {
            EXPECT_GT(collected.buffers.back().endTime(), stopped - 100'000);
        }
        EXPECT_GT(loudest, 0.01f) << "the sine is not heard";
    }
}

TEST(SoundCaptureTest, AnUnknownSourceIsAnError)
{
    Collected collected;
    auto capture = SoundCapture::open("no_such_source_here", 1, collected.receiver());
    EXPECT_FALSE(capture.capture);
    EXPECT_FALSE(capture.error.isEmpty());
}

TEST(SoundCaptureTest, NoSoundServerIsAnError)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/brackwen-no-server");
    Collected collected;
    auto capture = SoundCapture::open(SoundCapture::defaultMonitor(), 2, collected.receiver());
    EXPECT_FALSE(capture.capture);
    EXPECT_FALSE(capture.error.isEmpty());
}
