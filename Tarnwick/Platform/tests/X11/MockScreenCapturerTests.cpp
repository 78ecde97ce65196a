/*
 * Checks how one picture stands in for the screen: scaled to the pixel size of each display asked
 * for, but given at its own size for a window. Each capture is a task, which awaitTask runs to its
 * result before the checks look inside. The later tests cover the failures, at loading and at
 * capture.
 */
#include "Tarnwick/Platform/X11/MockScreenCapturer.h"

#include "AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


#include <gtest/gtest.h>

using namespace tarnwick;
using tarnwick::testing::awaitTask;

TEST(MockScreenCapturerTest, ServesItsFileAtEveryDisplaysPixelSize)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.png"));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(qRgb(10, 120, 240));
    ASSERT_TRUE(picture.save(path));

    const auto capturer = MockScreenCapturer::load(path);
    ASSERT_TRUE(capturer);
    // Frames are in points and pictures in pixels: 1440 x 900 at scale 2 gives 2880 x 1800, while
    // scale 1 keeps 1920 x 1080.
    const DisplayInfo hiDPI{1, GlobalRect(0, 0, 1440, 900), 2, 0};
    const DisplayInfo plain{2, GlobalRect(1440, 0, 1920, 1080), 1, 0};
    const auto snapshots = awaitTask(capturer->captureDisplays({hiDPI, plain}, true));
    ASSERT_TRUE(snapshots);
    ASSERT_EQ(snapshots->size(), 2);
    EXPECT_EQ(snapshots.value()[0].display, hiDPI);
    EXPECT_EQ(snapshots.value()[0].image.size(), QSize(2880, 1800));
    EXPECT_EQ(snapshots.value()[1].image.size(), QSize(1920, 1080));
    EXPECT_EQ(snapshots.value()[1].image.pixel(960, 540), qRgb(10, 120, 240));

    const auto none = awaitTask(capturer->captureDisplays({}, false));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    const auto window = awaitTask(capturer->captureWindow(12345));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->image.size(), QSize(300, 200));
    EXPECT_EQ(window->scale, 2.0);
}

TEST(MockScreenCapturerTest, AFileThatIsNoPictureGivesNoCapturer)
{
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes out what QFile still buffers, so that load meets the text and not an empty
    // file.
    file.close();
    EXPECT_EQ(MockScreenCapturer::load(text), nullptr);
    EXPECT_EQ(MockScreenCapturer::load(folder.filePath(QStringLiteral("missing.png"))), nullptr);
}

TEST(MockScreenCapturerTest, ADisplayTooSmallForAPictureFailsTheCall)
{
    MockScreenCapturer capturer(QImage(10, 10, QImage::Format_RGB32));
    // A fifth of a pixel each way leaves no picture to make: the call reports an error instead of
    // an empty image.
    const auto result = awaitTask(capturer.captureDisplays({DisplayInfo{1, GlobalRect(0, 0, 0.2, 0.2), 1, 0}}, false));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CaptureError::processingFailed());
}
