/*
 * Runs a capture loop against the X display of the test's own connection and judges it by what its
 * writer can deliver afterwards. The test keeps its own reference to the writer, so it can finish
 * the movie once the loop's scope has ended. The order is writer, start, perhaps begin, a wait,
 * the loop's end, then finish.
 */
#include "Tarnwick/Platform/Media/ScreenCaptureLoop.h"

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/RecordingWriter.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace tarnwick;

namespace {

class ScreenCaptureLoopTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingWriter> writer() const
    {
        RecordingSettings settings;
        settings.framesPerSecond = 30;
        settings.recordsSystemAudio = false;
        settings.recordsMicrophone = false;
        // The size and frame rate repeat those in region(); with both sounds off, the movie
        // depends on frames alone.
        return std::make_shared<RecordingWriter>(path(), 64, 48, settings, 48000, [](const RecordingEvent&) {});
    }

    CaptureRegion region() const
    {
        CaptureRegion r;
        r.rootRect = QRect(0, 0, 64, 48);
        r.output = QSize(64, 48);
        r.framesPerSecond = 30;
        r.showsCursor = false;
        r.showsClicks = false;
        return r;
    }

    static Result<RecordedVideo, CaptureError> finish(RecordingWriter& writer)
    {
        std::promise<Result<RecordedVideo, CaptureError>> promise;
        auto future = promise.get_future();
        // The callback refers to a promise on this stack frame, so the frame must last until the
        // result is set; get() below sees to that by blocking.
        writer.finish(HostClock::now(), [&promise](Result<RecordedVideo, CaptureError> r) { promise.set_value(std::move(r)); });
        return future.get();
    }

    QString path() const { return m_folder.filePath(QStringLiteral("movie.mp4")); }

    XcbConnection m_x;
    QTemporaryDir m_folder;
};

} // namespace

// The loop is ready once started, but takes frames only once begun; one never begun ends.
TEST_F(ScreenCaptureLoopTest, FramesAreTakenOnlyOnceBegun)
{
    auto unbegunWriter = writer();
    QString error;
    {
        auto loop = ScreenCaptureLoop::start(m_x.displayName(), region(), unbegunWriter, &error);
        ASSERT_TRUE(loop) << error.toStdString();
        // At 30 frames a second this leaves room for about nine frames, so a missing movie is not
        // for want of time.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_FALSE(finish(*unbegunWriter).hasValue());
    // This must come before the second writer is made, since both write to the same path.
    EXPECT_FALSE(QFile::exists(path()));

    auto begunWriter = writer();
    {
        auto loop = ScreenCaptureLoop::start(m_x.displayName(), region(), begunWriter, &error);
        ASSERT_TRUE(loop) << error.toStdString();
        loop->begin();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const auto video = finish(*begunWriter);
    ASSERT_TRUE(video.hasValue());
    EXPECT_GT(video->statistics.framesWritten, 0);
}
