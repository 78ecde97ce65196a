/*
 * Tests when LiveAreaCapture reads its area, when it hands out the old picture again, and how
 * failures and stops end a stream. Most tests run without an X server: a Request calls frame(),
 * the factory from opening() builds a FakeSource, and that source leaves its AreaFrames in the
 * shared Screen. The test then changes Screen, reports changes or failures through those frames,
 * wakes the manual clock and calls settle() so that the waiting coroutine can go on. The last test
 * does the same with real windows and damage on a private display.
 */
#include "Tarnwick/Platform/X11/LiveAreaCapture.h"

#include "AwaitTask.h"
#include "PrivateDisplay.h"
#include "ScreenPattern.h"
#include "X11TestWindows.h"
#include "tests/support/ManualSleeper.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <functional>
#include <system_error>

using namespace tarnwick;
using namespace tarnwick::testing;
using namespace std::chrono_literals;

namespace {

kestrin::PlatformError ioError()
{
    return kestrin::PlatformError::from(std::make_error_code(std::errc::io_error));
}

QImage solid(QRgb colour)
{
    QImage image(QSize(8, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// What the fake sources of one capture did, and what they hand out next.
struct Screen {
    // Counts attempts, including those that end in openError.
    int opened = 0;
    // Counts reads, including those that end in grabError.
    int grabs = 0;
    // The colours used here keep their alpha at 0xff, which sets them apart from the 0 that
    // colourOf gives for no picture.
    QRgb colour = 0xff000001;
    std::optional<kestrin::PlatformError> openError;
    std::optional<kestrin::PlatformError> grabError;
    AreaFrames* frames = nullptr;  // of the newest source, while it lives
    std::function<void()> duringGrab;  // drawing that goes on while the area is read
};

// Stands in for the X side of a capture: it reports nothing by itself, and changes come from the
// test through Screen::frames. It holds a reference to the Screen, which therefore has to outlive
// it.
class FakeSource final : public AreaSource {
public:
    FakeSource(Screen& screen, AreaFrames& frames) : m_screen(screen) { m_screen.frames = &frames; }
    // Clearing the pointer lets a hook that runs after the stream's end see that there is nobody
    // left to report to.
    ~FakeSource() override { m_screen.frames = nullptr; }
    void poll() override { }
    Result<QImage, kestrin::PlatformError> grab() override
    {
        ++m_screen.grabs;
        if (m_screen.grabError)
            return *m_screen.grabError;
        // The picture is made before duringGrab runs, so drawing done by the hook is missing from
        // it, as with a repaint that arrives just after the pixels were read.
        const QImage picture = solid(m_screen.colour);
        if (m_screen.duringGrab)
            m_screen.duringGrab();
        return picture;
    }

private:
    Screen& m_screen;
};

// The factory keeps a reference to the screen, so tests declare the Screen before the capture that
// uses it. Errors are looked up at each call, which lets a test clear openError and try again.
AreaSourceFactory opening(Screen& screen)
{
    return [&screen](AreaFrames& frames) -> Result<std::unique_ptr<AreaSource>, kestrin::PlatformError> {
        ++screen.opened;
        if (screen.openError)
            return *screen.openError;
        return std::unique_ptr<AreaSource>(std::make_unique<FakeSource>(screen, frames));
    };
}

// The frame() call, run until it ends on its own (the clock never moving meanwhile).
struct Request {
    QCoro::Task<CaptureResult<QImage>> task;
    std::optional<CaptureResult<QImage>> result;

    explicit Request(LiveAreaCapture& capture) : task(capture.frame())
    {
        // The continuation writes through this, so a Request has to stay where it was built until
        // the task is done. The continuation's own task is kept as a member beside the one it
        // waits for.
        m_continuation = std::make_unique<QCoro::Task<>>(task.then([this](CaptureResult<QImage> r) { result = r; }));
        settle();
    }
    void settle()
    {
        // A resumed coroutine may post further events, so several rounds are run. processEvents
        // returns once nothing is pending, so a request that is still waiting does not block the
        // test.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<QCoro::Task<>> m_continuation;
};

// Gives 0 both for a request still waiting and for one that failed; tests that need to tell these
// apart look at the result itself.
QRgb colourOf(const std::optional<CaptureResult<QImage>>& result)
{
    return result && *result ? result->value().pixel(0, 0) : 0;
}

} // namespace

TEST(LiveAreaCaptureTest, TheStartGivesAFrameAndAStillAreaIsNotReadAgain)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    EXPECT_EQ(screen.opened, 0) << "nothing starts before the first frame is asked for";

    Request first(capture);
    ASSERT_TRUE(first.result) << "the start counts as a change: no wait for the first frame";
    EXPECT_EQ(colourOf(first.result), 0xff000001);
    // No sleep was asked for, so the first frame went through neither the wait for a change nor
    // the quiet wait.
    EXPECT_TRUE(clock.requested.empty());

    screen.colour = 0xff000002;  // drawn, but no change reported
    Request second(capture);
    EXPECT_FALSE(second.result) << "waits for a change";
    ASSERT_EQ(clock.requested, std::vector{LiveAreaCapture::newerWait});
    // Ends the wait for a change by time alone; no change was reported.
    clock.wake();
    second.settle();
    ASSERT_TRUE(second.result) << "the wait is bounded";
    EXPECT_EQ(colourOf(second.result), 0xff000001) << "the same picture again";
    // Equal cache keys mean both images share the same pixel data, which equal colours alone would
    // not prove.
    EXPECT_EQ(second.result->value().cacheKey(), first.result->value().cacheKey());
    EXPECT_EQ(screen.grabs, 1);
    EXPECT_EQ(screen.opened, 1);
}

TEST(LiveAreaCaptureTest, AChangeEndsTheWaitWithAFreshPictureOnceTheAreaIsQuiet)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    Request first(capture);
    ASSERT_TRUE(first.result);

    Request second(capture);
    ASSERT_FALSE(second.result);
    screen.colour = 0xff000003;
    // Several changes before the frame is taken make one frame: only the newest counts.
    screen.frames->changed();
    screen.frames->changed();
    // Lets the waiting request notice the changes and move from the wait for a change to the quiet
    // wait.
    second.settle();
    EXPECT_FALSE(second.result) << "the area is read only after a quiet moment";
    EXPECT_EQ(clock.requested.back(), LiveAreaCapture::quietTime);
    clock.wake();
    second.settle();
    ASSERT_TRUE(second.result);
    EXPECT_EQ(colourOf(second.result), 0xff000003);
    EXPECT_EQ(screen.grabs, 2);

    screen.colour = 0xff000004;
    Request third(capture);
    EXPECT_FALSE(third.result) << "the changes were taken by the second frame";
    // This wake runs out the wait for a change. Colour 4 was drawn but not reported, so the third
    // request gets the picture of colour 3 again.
    clock.wake();
    third.settle();
    EXPECT_EQ(colourOf(third.result), 0xff000003);
}

// A repaint in several requests: the picture is read neither between them nor when one
// came in around the read.
TEST(LiveAreaCaptureTest, APictureIsNotReadInTheMiddleOfARepaint)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    // The temporary Request takes the first frame and is gone after this statement, so grabs
    // stands at 1 and the next request has to wait for a change.
    ASSERT_TRUE(Request(capture).result);

    Request second(capture);
    screen.colour = 0xff00000a;  // the first part of a repaint
    screen.frames->changed();
    // Settling between the two parts lets the quiet wait begin, so the second change falls into it
    // rather than before it.
    second.settle();
    screen.colour = 0xff00000b;  // its second part, within the quiet time
    screen.frames->changed();
    second.settle();
    clock.wake();
    second.settle();
    ASSERT_TRUE(second.result);
    EXPECT_EQ(colourOf(second.result), 0xff00000b) << "the quiet wait starts again with each change";
    EXPECT_EQ(screen.grabs, 2);

    Request third(capture);
    screen.colour = 0xff00000c;
    screen.frames->changed();
    // The rest of the repaint arrives while the area is being read.
    screen.duringGrab = [&screen] {
        screen.duringGrab = nullptr;
        screen.colour = 0xff00000d;
        screen.frames->changed();
    };
    third.settle();
    // Ends the quiet wait; the settle after it does the read, in which the hook reports another
    // change.
    clock.wake();
    third.settle();
    EXPECT_FALSE(third.result) << "a change around the read makes it wait and read again";
    // Read 3 got colour 0x0c while 0x0d was already drawn, so its picture is dropped. Read 4,
    // after one more quiet wait, gets 0x0d.
    EXPECT_EQ(screen.grabs, 3);
    clock.wake();
    third.settle();
    ASSERT_TRUE(third.result);
    EXPECT_EQ(colourOf(third.result), 0xff00000d);
    EXPECT_EQ(screen.grabs, 4);
}

TEST(LiveAreaCaptureTest, AnAreaThatNeverStopsChangingIsStillRead)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    ASSERT_TRUE(Request(capture).result);

    // Each quiet wait is met by a new change as soon as it is asked for, so the area is at no time
    // quiet. Other sleeps are left alone.
    clock.onSleep = [&screen](std::chrono::milliseconds length) {
        if (length == LiveAreaCapture::quietTime && screen.frames)
            screen.frames->changed();
    };
    // Every read is disturbed as well, so no picture passes the check for changes around the read,
    // and only the limit on reads can end the request.
    screen.duringGrab = [&screen] { screen.frames->changed(); };
    screen.colour = 0xff000007;
    Request second(capture);
    screen.frames->changed();
    second.settle();
    // The limit of 100 rounds turns a capture that does not finish into a failed assertion instead
    // of a hanging test.
    for (int i = 0; i < 100 && !second.result; ++i)
        second.settle();
    ASSERT_TRUE(second.result) << "the waits are bounded without the clock moving";
    EXPECT_EQ(colourOf(second.result), 0xff000007);
    // One read for the first frame, then the full number allowed for the second.
    EXPECT_EQ(screen.grabs, 1 + LiveAreaCapture::maxReads);
    // Before each of the reads, the quiet wait was begun again as often as is allowed.
    EXPECT_EQ(std::count(clock.requested.begin(), clock.requested.end(), LiveAreaCapture::quietTime),
              LiveAreaCapture::maxReads * LiveAreaCapture::maxQuietWaits);
}

TEST(LiveAreaCaptureTest, AFailureEndsThatStreamAndANewStreamStartsClean)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    ASSERT_TRUE(Request(capture).result);

    Request waiting(capture);
    ASSERT_FALSE(waiting.result);
    // The failure comes from the source between two frames, not from a read, and has to wake a
    // request that is waiting for a change.
    screen.frames->failed(ioError());
    waiting.settle();
    ASSERT_TRUE(waiting.result) << "a failure ends the wait";
    EXPECT_FALSE(*waiting.result);
    EXPECT_EQ(waiting.result->error().kind(), CaptureError::Kind::captureFailed);

    Request again(capture);
    ASSERT_TRUE(again.result);
    EXPECT_FALSE(*again.result) << "the failed stream keeps failing";

    // Stopping is what clears the failure; asking for another frame without it gave the error
    // again.
    capture.stop();
    screen.colour = 0xff000005;
    Request restarted(capture);
    ASSERT_TRUE(restarted.result);
    ASSERT_TRUE(*restarted.result) << "a new stream does not inherit the old one's failure";
    EXPECT_EQ(colourOf(restarted.result), 0xff000005);
    // One start for the first stream and one after stop(): the request in between did not open a
    // source of its own.
    EXPECT_EQ(screen.opened, 2);
}

TEST(LiveAreaCaptureTest, AnUnreadableAreaFailsTheStreamUntilANewOne)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    // Opening still works here, so the stream starts and then fails at its first read.
    screen.grabError = ioError();
    Request first(capture);
    ASSERT_TRUE(first.result);
    EXPECT_FALSE(*first.result);

    // The source could be read again from here on, yet the stream keeps its failure until stop().
    screen.grabError.reset();
    Request second(capture);
    ASSERT_TRUE(second.result);
    EXPECT_FALSE(*second.result) << "the stream ended with its failed read";

    capture.stop();
    Request third(capture);
    ASSERT_TRUE(third.result);
    EXPECT_TRUE(*third.result);
}

TEST(LiveAreaCaptureTest, AFailedStartIsTriedAgainByTheNextFrame)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    screen.openError = kestrin::PlatformError{QStringLiteral("X11"), XError::badAccess, std::nullopt};
    Request first(capture);
    ASSERT_TRUE(first.result);
    ASSERT_FALSE(*first.result);
    EXPECT_EQ(first.result->error().kind(), CaptureError::Kind::permissionDenied) << "errors are mapped";
    // A start that failed leaves no stream behind, so the next frame opens again without a stop().
    // A failed read differs: its stream stays and keeps failing.
    EXPECT_FALSE(capture.isRunning());

    screen.openError.reset();
    Request second(capture);
    ASSERT_TRUE(second.result);
    EXPECT_TRUE(*second.result);
    EXPECT_EQ(screen.opened, 2);
}

TEST(LiveAreaCaptureTest, StoppingEndsAWaitingRequest)
{
    Screen screen;
    ManualSleeper clock;
    LiveAreaCapture capture(opening(screen), clock);
    ASSERT_TRUE(Request(capture).result);
    Request waiting(capture);
    ASSERT_FALSE(waiting.result);
    // The clock is not woken, so only stop() can end this wait.
    capture.stop();
    waiting.settle();
    ASSERT_TRUE(waiting.result) << "not left hanging";
    EXPECT_FALSE(*waiting.result);
}

TEST(LiveAreaCaptureTest, DamageInTheAreaMakesANewFrameAndDamageElsewhereDoesNot)
{
    PrivateDisplay display({QSize(640, 480)});
    ASSERT_TRUE(display.failure().isEmpty()) << display.failure().toStdString();
    // The windows belong to a connection of their own, so the damage comes from another client
    // than the one capturing.
    XcbConnection app(display.name());
    const xcb_window_t inside = createWindow(app, {.rect = QRect(100, 100, 200, 100), .backgroundPixel = 0x0000ff});
    const xcb_window_t outside = createWindow(app, {.rect = QRect(400, 300, 100, 100), .backgroundPixel = 0x00ff00});
    sync(app);

    XcbConnection x(display.name());
    LiveScreenCapturer capturer(x);
    const QList<DisplayInfo> displays = LiveDisplayProvider(x).displays();
    ASSERT_EQ(displays.size(), 1);
    // The display is 640 wide, so an area starting at x 700 shares no pixel with it.
    EXPECT_FALSE(capturer.areaCapture(GlobalRect(700, 10, 50, 50), displays[0])) << "off the display";
    auto opened = capturer.areaCapture(GlobalRect(50, 50, 300, 200), displays[0]);
    ASSERT_TRUE(opened);
    AreaCapturing& area = *opened.value();

    // Runs the event loop until the frame is there. A failure is recorded and gives a null image,
    // so the test goes on to its remaining checks.
    const auto take = [&] {
        auto result = awaitTask(area.frame());
        EXPECT_TRUE(result) << logDescription(result.error()).toStdString();
        return result ? result.value() : QImage();
    };
    const QImage first = take();
    ASSERT_EQ(first.size(), QSize(300, 200));
    // The area starts at (50, 50), so its pixel (100, 100) is root pixel (150, 150), inside the
    // window that starts at (100, 100).
    EXPECT_EQ(first.pixel(100, 100), 0xff0000ff) << "the window at its place in the area";
    EXPECT_EQ(take().cacheKey(), first.cacheKey()) << "nothing changed: the same picture, not read again";

    const auto repaint = [&](xcb_window_t window, quint32 colour) {
        // A new background pixel changes nothing on screen by itself; clearing the window, where a
        // width and height of 0 mean all of it, paints the new colour and so causes the damage.
        xcb_change_window_attributes(app.get(), window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(app.get(), 0, window, 0, 0, 0, 0);
        sync(app);
    };
    // The area covers x 50 to 349 and y 50 to 249; this window starts at (400, 300) and lies
    // wholly outside.
    repaint(outside, 0xffff00);
    EXPECT_EQ(take().cacheKey(), first.cacheKey()) << "a change elsewhere is not the area's";

    repaint(inside, 0xff0000);
    const QImage changed = take();
    EXPECT_NE(changed.cacheKey(), first.cacheKey());
    EXPECT_EQ(changed.pixel(100, 100), 0xffff0000);
    // Area pixel (10, 10) is root pixel (60, 60), beside both windows, so the repaint must leave
    // it alone.
    EXPECT_EQ(changed.pixel(10, 10), first.pixel(10, 10));

    area.stop();
    EXPECT_EQ(take().pixel(100, 100), 0xffff0000) << "a stopped stream starts again";
}
