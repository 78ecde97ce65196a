#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"

#include "AwaitTask.h"
#include "PrivateDisplay.h"
#include "PatternWidget.h"
#include "ScreenPattern.h"
#include "X11TestWindows.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Platform/X11/CursorPosition.h"
#include "Tarnwick/Platform/X11/ImageGrabber.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveWindowLister.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/ProcessMappings.h"

#include <QFile>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <malloc.h>
#include <csignal>
#include <sys/resource.h>

#include <optional>
#include <string>

using namespace tarnwick;
using namespace tarnwick::testing;

BRACKWEN_READS_THE_SCREEN("LiveScreenCapturerWindows.AWindowPartlyCoveredOnTheDesktopComesWholeWithItsFrame");

namespace {

QString logText()
{
    kestrin::Log::flush();
    QFile file(kestrin::Log::fileURL());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QImage solidImage(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::string text(const CaptureError& error)
{
    return logDescription(error).toStdString();
}

// A cursor of one colour all over, made the core way (two bitmaps), set on the root.
void setRootCursor(const XcbConnection& x, QSize size, QPoint hotSpot)
{
    xcb_connection_t* c = x.get();
    const xcb_pixmap_t bitmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, bitmap, x.root(), uint16_t(size.width()), uint16_t(size.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t one = 1;
    xcb_create_gc(c, gc, bitmap, XCB_GC_FOREGROUND, &one);
    const xcb_rectangle_t all{0, 0, uint16_t(size.width()), uint16_t(size.height())};
    xcb_poly_fill_rectangle(c, bitmap, gc, 1, &all);
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_cursor(c, cursor, bitmap, bitmap, 0xffff, 0, 0, 0, 0, 0, uint16_t(hotSpot.x()), uint16_t(hotSpot.y()));
    xcb_change_window_attributes(c, x.root(), XCB_CW_CURSOR, &cursor);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, bitmap);
    sync(x);
}

QList<DisplaySnapshot> capture(LiveScreenCapturer& capturer, const QList<DisplayInfo>& displays, bool showsCursor)
{
    auto result = awaitTask(capturer.captureDisplays(displays, showsCursor));
    EXPECT_TRUE(result) << text(result.error());
    return result ? result.value() : QList<DisplaySnapshot>();
}

} // namespace

TEST(LiveScreenCapturerTest, OnlyARefusedAccessMeansNoPermission)
{
    struct Case {
        kestrin::PlatformError error;
        CaptureError expected;
    };
    const Case cases[] = {
        {{QStringLiteral("X11"), 10, kestrin::PlatformError::Underlying{QStringLiteral("X11.request"), 73}},
         CaptureError::permissionDenied()},
        {{QStringLiteral("X11"), 8, kestrin::PlatformError::Underlying{QStringLiteral("X11.request"), 130}},
         CaptureError::captureFailed(QStringLiteral("X11#8 (X11.request#130)"))},
        {{QStringLiteral("xcb.connection"), 1, std::nullopt}, CaptureError::captureFailed(QStringLiteral("xcb.connection#1"))},
        {{QStringLiteral("generic"), 10, std::nullopt}, CaptureError::captureFailed(QStringLiteral("generic#10"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveScreenCapturer::mapped(c.error), c.expected) << kestrin::Log::describe(c.error).toStdString();
}

TEST(LiveScreenCapturerTest, FittingRedrawsOnlyAnImageOfAnotherSize)
{
    const QImage image = patternImage({40, 30});
    EXPECT_EQ(LiveScreenCapturer::fitted(image, 40, 30).constBits(), image.constBits());
    const QImage fitted = LiveScreenCapturer::fitted(image, 80, 60);
    EXPECT_EQ(fitted.size(), QSize(80, 60));
}

TEST(LiveScreenCapturerTest, RootCaptureEqualsTheServersOwnDumpWithAndWithoutSharedMemory)
{
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "MIT-SHM" : "plain GetImage");
        const QStringList arguments = sharedMemory ? QStringList() : QStringList{QStringLiteral("-extension"), QStringLiteral("MIT-SHM")};
        PrivateDisplay display({QSize(1920, 1080), false, arguments});
        ASSERT_TRUE(display.failure().isEmpty()) << display.failure().toStdString();
        XcbConnection x(display.name());
        paintPattern(x, x.root(), QRect(0, 0, 1920, 1080));
        LiveScreenCapturer capturer(x);

        const QList<DisplayInfo> displays = LiveDisplayProvider(x).displays();
        ASSERT_EQ(displays.size(), 1);
        const QList<DisplaySnapshot> snapshots = capture(capturer, displays, false);
        ASSERT_EQ(snapshots.size(), 1);
        const QImage& image = snapshots[0].image;
        EXPECT_EQ(snapshots[0].display, displays[0]);
        EXPECT_EQ(image.format(), Bitmap::standardFormat);
        EXPECT_EQ(image.pixel(5, 5) >> 24, 0xffu) << "opaque";
        EXPECT_EQ(firstDifference(patternImage({1920, 1080}), image), std::string());

        QByteArray dump;
        ASSERT_EQ(display.run(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")}, &dump), 0);
        const auto reference = readXwd(dump);
        ASSERT_TRUE(reference) << "xwd gave no readable dump";
        EXPECT_EQ(firstDifference(*reference, image), std::string());

        ImageGrabber grabber(x);
        const auto format = XcbPixels::format(x, x.screen()->root_visual, x.screen()->root_depth);
        ASSERT_TRUE(format);
        const auto part = grabber.grab(x.root(), QRect(300, 200, 64, 48), *format);
        ASSERT_TRUE(part);
        EXPECT_EQ(firstDifference(patternImage({64, 48}, {300, 200}), part.value()), std::string());
        EXPECT_EQ(grabber.usesSharedMemory(), sharedMemory);
    }
}

// A display of our own with the pattern on its root.
class LiveScreenCapturerDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_display.failure().isEmpty()) << m_display.failure().toStdString();
        m_x = std::make_unique<XcbConnection>(m_display.name());
        paintPattern(*m_x, m_x->root(), QRect(0, 0, 1920, 1080));
        m_capturer = std::make_unique<LiveScreenCapturer>(*m_x);
    }

    PrivateDisplay m_display{{QSize(1920, 1080), false, {}}};
    std::unique_ptr<XcbConnection> m_x;
    std::unique_ptr<LiveScreenCapturer> m_capturer;
};

TEST_F(LiveScreenCapturerDesktop, AreasAreCutFromTheSnapshotAtScaleOneAndTwo)
{
    const quint32 id = LiveDisplayProvider(*m_x).displays().value(0).id;
    struct Case {
        const char* name;
        DisplayInfo display;
        GlobalRect area;
        PixelRect pixels;
    };
    const Case cases[] = {
        {"scale 1", {id, GlobalRect(0, 0, 1920, 1080), 1, 0}, GlobalRect(100, 50, 200, 100), {100, 50, 200, 100}},
        {"scale 2", {id, GlobalRect(0, 0, 960, 540), 2, 0}, GlobalRect(100.5, 50.25, 200, 100), {201, 100, 400, 201}},
        {"scale 2, clipped at the edge", {id, GlobalRect(0, 0, 960, 540), 2, 0}, GlobalRect(900, 500, 100, 100),
         {1800, 1000, 120, 80}},
    };
    for (const Case& c : cases) {
        const QList<DisplaySnapshot> snapshots = capture(*m_capturer, {c.display}, false);
        ASSERT_EQ(snapshots.size(), 1) << c.name;
        EXPECT_EQ(snapshots[0].image.size(), QSize(1920, 1080)) << c.name;
        const auto pixels = CoordinateSpace::pixelRect(c.area, c.display);
        ASSERT_EQ(pixels, c.pixels) << c.name;
        const auto area = ImageProcessing::crop(snapshots[0].image, *pixels);
        ASSERT_TRUE(area) << c.name;
        EXPECT_EQ(firstDifference(patternImage({c.pixels.width, c.pixels.height}, {c.pixels.x, c.pixels.y}), *area),
                  std::string())
            << c.name;
    }
}

// Page faults of this thread so far: memory touched for the first time costs one a page.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The 3840×1080 screen as two 1920×1080 monitors side by side.
bool splitIntoTwoMonitors(PrivateDisplay& display)
{
    for (const QStringList& monitor : {QStringList{"*left", "1920/508x1080/286+0+0", "screen"},
                                       QStringList{"right", "1920/508x1080/286+1920+0", "none"}}) {
        if (display.run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor) != 0)
            return false;
    }
    return true;
}

// That screen with the pattern painted over both monitors, and a capturer of it.
struct TwoMonitors {
    TwoMonitors()
        : display({QSize(3840, 1080)})
    {
        if (!display.failure().isEmpty() || !splitIntoTwoMonitors(display))
            return;
        x.emplace(display.name());
        paintPattern(*x, x->root(), QRect(0, 0, 3840, 1080));
        capturer.emplace(*x);
        displays = LiveDisplayProvider(*x).displays();
    }
    // Empty once everything is up; otherwise what is not.
    std::string failure() const
    {
        if (!display.failure().isEmpty())
            return display.failure().toStdString();
        if (!x)
            return "xrandr did not split the screen";
        return displays.size() == 2 ? std::string() : "displays: " + std::to_string(displays.size());
    }

    PrivateDisplay display;
    std::optional<XcbConnection> x;
    std::optional<LiveScreenCapturer> capturer;
    QList<DisplayInfo> displays;
};

// Where the 1920 x 1080 snapshots differ from the pattern, or from one colour when `solid`
// is not 0; empty when they do not.
std::string differencesFromRoot(const QList<DisplaySnapshot>& snapshots, QRgb solid)
{
    std::string differences;
    for (const DisplaySnapshot& snapshot : snapshots) {
        const QPoint origin(int(snapshot.display.frame.minX()), int(snapshot.display.frame.minY()));
        differences += firstDifference(solid ? solidImage({1920, 1080}, solid) : patternImage({1920, 1080}, origin),
                                       snapshot.image);
    }
    return differences;
}

void turnRootGreen(const XcbConnection& x)
{
    const uint32_t green = 0x00ff00;
    xcb_change_window_attributes(x.get(), x.root(), XCB_CW_BACK_PIXEL, &green);
    xcb_clear_area(x.get(), 0, x.root(), 0, 0, 0, 0);
    sync(x);
}

// Shared-memory segments mapped into this process, as its resident memory counts them.
QList<brackwen::testing::ProcessMapping> segmentMappings()
{
    QList<brackwen::testing::ProcessMapping> segments = brackwen::testing::processMappings();
    segments.removeIf([](const auto& mapping) { return !mapping.path.startsWith("/SYSV"); });
    return segments;
}

int mappedSegments()
{
    return int(segmentMappings().size());
}

// Kilobytes of the shared-memory segments resident in this process.
qint64 residentSegmentKb()
{
    qint64 kb = 0;
    for (const auto& mapping : segmentMappings())
        kb += mapping.rssKb;
    return kb;
}

// Two 1920×1080 monitors side by side showing the pattern, and a capturer of them.
class TwoMonitorCaptures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(screen.failure(), std::string()); }
    XcbConnection& x() { return *screen.x; }
    LiveScreenCapturer& capturer() { return *screen.capturer; }
    const QList<DisplayInfo>& displays() const { return screen.displays; }

    TwoMonitors screen;
};

// Every monitor's snapshot is read into memory that the last ones left (fresh memory costs
// about 40 ms a 1080p monitor on a loaded machine, more than the grab), and a snapshot still
// held is never written over by the next.
TEST_F(TwoMonitorCaptures, SnapshotsOfEveryMonitorAreTakenAgainInTheMemoryTheLastOnesLeft)
{

    QList<DisplaySnapshot> held = capture(capturer(), displays(), false);
    ASSERT_EQ(held.size(), 2);
    // The root turns green while the first snapshots are held: the next ones need memory of their own.
    turnRootGreen(x());
    QList<DisplaySnapshot> next = capture(capturer(), displays(), false);
    EXPECT_EQ(differencesFromRoot(held, 0), std::string()) << "held snapshots keep their pixels";
    EXPECT_EQ(differencesFromRoot(next, qRgb(0, 255, 0)), std::string());

    held.clear();
    next.clear();
    // The heap gives its free pages back, as it does whenever the text reader lets its engines go.
    malloc_trim(0);
    paintPattern(x(), x().root(), QRect(0, 0, 3840, 1080));
    const long before = pageFaults();
    const QList<DisplaySnapshot> again = capture(capturer(), displays(), false);
    const long faults = pageFaults() - before;
    EXPECT_EQ(differencesFromRoot(again, 0), std::string());
    const long pages = 2 * 1920 * 1080 * 4 / 4096;
    EXPECT_LT(faults, pages / 10) << "of " << pages << " pages";
}


// A snapshot kept in use (an editor holds it) keeps its memory; the next one's, readied ahead,
// has its pages from both sides already, and the capture then shows the screen as it is when
// taken, not as it was when its memory was readied.
TEST_F(TwoMonitorCaptures, MemoryReadiedBesideAHeldSnapshotServesTheNextWithoutPageFaults)
{
    const int before = mappedSegments();

    const QList<DisplaySnapshot> held = capture(capturer(), displays(), false);
    capturer().readyDisplays(displays());
    EXPECT_EQ(mappedSegments() - before, 4) << "the held ones and one a monitor readied";
    // This side's pages are given on pool threads.
    QThreadPool::globalInstance()->waitForDone();
    capturer().readyDisplays(displays());
    EXPECT_EQ(mappedSegments() - before, 4) << "one waiting a monitor is enough";
    turnRootGreen(x());
    const long faultsBefore = pageFaults();
    const QList<DisplaySnapshot> next = capture(capturer(), displays(), false);
    const long faults = pageFaults() - faultsBefore;
    EXPECT_EQ(mappedSegments() - before, 4) << "the readied ones taken";
    EXPECT_EQ(differencesFromRoot(held, 0), std::string());
    EXPECT_EQ(differencesFromRoot(next, qRgb(0, 255, 0)), std::string());
    const long pages = 2 * 1920 * 1080 * 4 / 4096;
    EXPECT_LT(faults, pages / 10) << "of " << pages << " pages";
}

// A full-screen capture open in the editor holds its snapshot's memory while later selections
// need their own; once it goes, only one segment a monitor stays, whatever came back first.
TEST_F(TwoMonitorCaptures, OnceAHeldSnapshotGoesOneSegmentAMonitorStaysMapped)
{
    const int before = mappedSegments();

    capturer().prepareDisplays(displays());
    EXPECT_EQ(mappedSegments() - before, 2) << "readied at launch";
    QList<DisplaySnapshot> held = capture(capturer(), displays(), false);
    EXPECT_EQ(mappedSegments() - before, 2) << "the readied ones taken";
    capture(capturer(), displays(), false);
    EXPECT_EQ(mappedSegments() - before, 4) << "the held ones and a new one a monitor waiting";
    held.clear();
    EXPECT_EQ(mappedSegments() - before, 2);
}


// At rest the readied segments give their memory back; the next snapshots are taken in them
// and show the screen as it is.
TEST_F(TwoMonitorCaptures, AfterRestTheSegmentsStayWithoutTheirMemoryAndTheNextSnapshotsShowTheScreen)
{
    const int before = mappedSegments();
    const qint64 residentBefore = residentSegmentKb();
    capturer().prepareDisplays(displays());
    const qint64 readied = residentSegmentKb() - residentBefore;
    const qint64 screens = 2 * 1920 * 1080 * 4 / 1024;
    ASSERT_GE(readied, screens * 9 / 10);
    capturer().restDisplays();
    EXPECT_EQ(mappedSegments() - before, 2) << "the segments stay";
    EXPECT_LT(residentSegmentKb() - residentBefore, screens / 10) << "their memory went";

    turnRootGreen(x());
    const QList<DisplaySnapshot> next = capture(capturer(), displays(), false);
    EXPECT_EQ(mappedSegments() - before, 2) << "taken in them";
    EXPECT_EQ(differencesFromRoot(next, qRgb(0, 255, 0)), std::string());
}

// A 640×480 display whose root is green, and a grabber on it.
class GrabsOfAGreenScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.failure().isEmpty()) << display.failure().toStdString();
        x = std::make_unique<XcbConnection>(display.name());
        turnRootGreen(*x);
        format = XcbPixels::format(*x, x->screen()->root_visual, x->screen()->root_depth);
        ASSERT_TRUE(format);
        grabber = std::make_unique<ImageGrabber>(*x);
    }
    Result<QImage, kestrin::PlatformError> grabAll() { return grabber->grab(x->root(), QRect(0, 0, 640, 480), *format); }

    PrivateDisplay display{{QSize(640, 480)}};
    std::unique_ptr<XcbConnection> x;
    std::optional<PixelFormat> format;
    std::unique_ptr<ImageGrabber> grabber;
};

// A grab into a segment that rested populates it: the segment goes back to the pool with its
// memory, and the picture shows the screen.
TEST_F(GrabsOfAGreenScreen, AGrabIntoARestedSegmentGivesItItsMemoryAgain)
{
    ASSERT_TRUE(grabAll());
    ASSERT_GT(grabber->pool().idleBytes(), 0u);
    grabber->pool().rest();
    ASSERT_EQ(grabber->pool().releasedBytes(), grabber->pool().idleBytes());
    {
        const auto again = grabAll();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pixel(320, 240), qRgb(0, 255, 0));
        EXPECT_EQ(again->pixel(639, 479), qRgb(0, 255, 0));
    }
    EXPECT_EQ(grabber->pool().idleBytes(), size_t(640 * 480 * 4));
    EXPECT_EQ(grabber->pool().releasedBytes(), 0u) << "it has its memory again";
}

// Work given for the next grab is done once, while the server writes: its request is out and
// this side's memory for the picture is already in. A call that grabs nothing still does it.
TEST_F(GrabsOfAGreenScreen, TheWorkWhileTheSnapshotsAreReadIsDoneOnceWithThisSidesMemoryIn)
{
    const qint64 residentBefore = residentSegmentKb();
    ASSERT_TRUE(grabAll());
    grabber->pool().rest();
    ASSERT_GT(grabber->pool().releasedBytes(), 0u);

    int done = 0;
    qint64 residentMeanwhile = 0;
    grabber->setMeanwhile([&] {
        ++done;
        residentMeanwhile = residentSegmentKb() - residentBefore;
    });
    {
        const auto grabbed = grabAll();
        ASSERT_TRUE(grabbed);
        EXPECT_EQ(grabbed->pixel(639, 479), qRgb(0, 255, 0));
    }
    EXPECT_EQ(done, 1);
    EXPECT_GE(residentMeanwhile, 640 * 480 * 4 / 1024 * 9 / 10) << "the segment's memory came first";
    grabber->runMeanwhile();
    ASSERT_TRUE(grabAll());
    EXPECT_EQ(done, 1) << "once";

    // No rest, no grab into the pool (the rectangle fails): the capturer's call does it all the same.
    LiveScreenCapturer capturer(*x);
    int doneByCapturer = 0;
    capturer.whileNextSnapshotsAreRead([&] { ++doneByCapturer; });
    const auto missing = awaitTask(capturer.captureDisplays({DisplayInfo{999, GlobalRect(4000, 0, 640, 480), 1, 0}}, false));
    EXPECT_FALSE(missing);
    EXPECT_EQ(doneByCapturer, 1);
    capturer.whileNextSnapshotsAreRead([&] { ++doneByCapturer; });
    const auto taken = awaitTask(capturer.captureDisplays(LiveDisplayProvider(*x).displays(), false));
    ASSERT_TRUE(taken);
    EXPECT_EQ(doneByCapturer, 2);
}

// X coordinates are 16-bit: a rectangle out of their range must not wrap round to a real place.
TEST_F(LiveScreenCapturerDesktop, RectanglesBeyondTheProtocolsRangeAreRefused)
{
    ImageGrabber grabber(*m_x);
    const auto format = XcbPixels::format(*m_x, m_x->screen()->root_visual, m_x->screen()->root_depth);
    ASSERT_TRUE(format);
    ASSERT_TRUE(grabber.grab(m_x->root(), QRect(300, 200, 64, 48), *format));
    const QRect cases[] = {
        QRect(65536 + 300, 200, 64, 48),
        QRect(300, 65536 + 200, 64, 48),
        QRect(-65536 + 300, 200, 64, 48),
        QRect(300, 200, 65536 + 64, 48),
    };
    for (const QRect& rect : cases) {
        const auto grabbed = grabber.grab(m_x->root(), rect, *format);
        EXPECT_FALSE(grabbed) << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
    }
}

TEST_F(LiveScreenCapturerDesktop, ADisplayThatMovedIsTakenFromItsMonitorAndAMissingOneFails)
{
    const quint32 id = LiveDisplayProvider(*m_x).displays().value(0).id;
    // Where the display was believed to be, the root has nothing: the rectangle fails.
    const DisplayInfo moved{id, GlobalRect(4000, 0, 1920, 1080), 1, 0};
    const auto taken = awaitTask(m_capturer->captureDisplays({moved}, false));
    ASSERT_TRUE(taken) << text(taken.error());
    EXPECT_EQ(firstDifference(patternImage({1920, 1080}), taken.value()[0].image), std::string());
    const QString failedRect = QStringLiteral("[capture] Rect capture failed, using a display filter: X11#8");
    EXPECT_TRUE(logText().contains(failedRect)) << logText().toStdString();

    const DisplayInfo missing{999, GlobalRect(4000, 0, 1920, 1080), 1, 0};
    const auto failed = awaitTask(m_capturer->captureDisplays({DisplayInfo{id, GlobalRect(0, 0, 1920, 1080), 1, 0},
                                                                    missing},
                                                                   false));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), CaptureError::displayNotFound());
    const QString log = logText();
    const qsizetype lastRect = log.lastIndexOf(failedRect);
    const qsizetype notFound = log.indexOf(QStringLiteral("[capture] Display 999 not found in shareable content"));
    EXPECT_GT(notFound, lastRect) << log.toStdString();
    EXPECT_GT(lastRect, log.indexOf(failedRect)) << "both captures logged their failed rectangle";

    const auto none = awaitTask(m_capturer->captureDisplays({}, false));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), CaptureError::displayNotFound());
}

TEST_F(LiveScreenCapturerDesktop, CursorLandsAtItsHotSpotOnTheDisplayUnderTheMouseUnlessTheUserTyped)
{
    const QSize cursorSize(16, 16);
    const QPoint hotSpot(3, 5);
    setRootCursor(*m_x, cursorSize, hotSpot);
    XcbConnection input(m_display.name());
    ASSERT_TRUE(input.has(XcbExtension::xtest));
    const auto press = [&](uint8_t type, uint8_t detail, QPoint at = {}) {
        xcb_test_fake_input(input.get(), type, detail, XCB_CURRENT_TIME, input.root(), int16_t(at.x()), int16_t(at.y()), 0);
        sync(input);
    };
    // Two half-screen displays; the pointer on the right one.
    const quint32 id = LiveDisplayProvider(*m_x).displays().value(0).id;
    const DisplayInfo left{id, GlobalRect(0, 0, 960, 1080), 1, 0};
    const DisplayInfo right{id + 1, GlobalRect(960, 0, 960, 1080), 1, 0};
    CursorPosition::move(*m_x, GlobalPoint{1100, 50});

    // The snapshot as it should look with the cursor's top-left corner at `corner`.
    const auto withCursor = [&](QPoint origin, QPoint corner) {
        QImage expected = patternImage({960, 1080}, origin);
        QPainter(&expected).fillRect(QRect(corner, cursorSize), QColor(255, 0, 0));
        return expected;
    };
    const QImage plainLeft = patternImage({960, 1080});
    const QImage plainRight = patternImage({960, 1080}, {960, 0});

    struct Step {
        const char* name;
        std::function<void()> before;
        bool showsCursor;
        QImage right;
    };
    const Step steps[] = {
        {"cursor not asked for", [] {}, false, plainRight},
        {"cursor asked for", [] {}, true, withCursor({960, 0}, QPoint(1100 - 960, 50) - hotSpot)},
        {"a key went down after the mouse moved",
         [&] {
             press(XCB_KEY_PRESS, 38);
             press(XCB_KEY_RELEASE, 38);
         },
         true, plainRight},
        {"the mouse moved again", [&] { press(XCB_MOTION_NOTIFY, 0, {1200, 70}); }, true,
         withCursor({960, 0}, QPoint(1200 - 960, 70) - hotSpot)},
    };
    for (const Step& step : steps) {
        step.before();
        const QList<DisplaySnapshot> snapshots = capture(*m_capturer, {left, right}, step.showsCursor);
        ASSERT_EQ(snapshots.size(), 2) << step.name;
        EXPECT_EQ(firstDifference(plainLeft, snapshots[0].image), std::string()) << step.name;
        EXPECT_EQ(firstDifference(step.right, snapshots[1].image), std::string()) << step.name;
    }
}

TEST(LiveScreenCapturerWindows, ACoveredWindowIsCapturedWholeThroughComposite)
{
    for (const bool composite : {true, false}) {
        SCOPED_TRACE(composite ? "Composite" : "no Composite: the screen's part");
        const QStringList arguments = composite ? QStringList() : QStringList{QStringLiteral("-extension"), QStringLiteral("Composite")};
        PrivateDisplay display({QSize(1280, 720), false, arguments});
        ASSERT_TRUE(display.failure().isEmpty()) << display.failure().toStdString();
        XcbConnection app(display.name());
        // The server repaints these from their background: no client needs to draw them.
        const xcb_window_t window = createWindow(app, {.rect = QRect(100, 100, 300, 200), .backgroundPixel = 0x0000ff});
        createWindow(app, {.rect = QRect(200, 150, 100, 100), .backgroundPixel = 0xff0000});  // above it
        const xcb_window_t gone = createWindow(app, {.rect = QRect(600, 100, 100, 100), .backgroundPixel = 0x00ff00});
        const xcb_window_t unmapped = createWindow(app, {.rect = QRect(600, 300, 100, 100), .map = false});
        xcb_destroy_window(app.get(), gone);
        sync(app);

        XcbConnection x(display.name());
        LiveScreenCapturer capturer(x);
        const auto result = awaitTask(capturer.captureWindow(window));
        ASSERT_TRUE(result) << text(result.error());
        QImage expected = solidImage({300, 200}, qRgb(0, 0, 255));
        if (!composite)
            QPainter(&expected).fillRect(QRect(100, 50, 100, 100), QColor(255, 0, 0));
        EXPECT_EQ(firstDifference(expected, result->image), std::string());
        EXPECT_EQ(result->scale, 1);

        for (const xcb_window_t missing : {gone, unmapped}) {
            const auto failed = awaitTask(capturer.captureWindow(missing));
            ASSERT_FALSE(failed);
            EXPECT_EQ(failed.error(), CaptureError::windowNotFound());
        }
    }
}

TEST(LiveScreenCapturerWindows, AWindowPartlyCoveredOnTheDesktopComesWholeWithItsFrame)
{
    PatternWidget window;
    window.setWindowTitle(QStringLiteral("Pattern"));
    window.setGeometry(200, 200, 320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    cover.setPalette(palette);
    const QPoint client = window.mapToGlobal(QPoint(0, 0));
    cover.setGeometry(client.x() + 100, client.y() + 80, 160, 120);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));

    XcbConnection x;
    const auto windowID = quint32(window.winId());
    const auto frame = LiveWindowLister(x).frame(windowID);
    ASSERT_TRUE(frame);
    const auto position = x.reply(xcb_translate_coordinates_reply,
                                  xcb_translate_coordinates(x.get(), windowID, x.root(), 0, 0));
    ASSERT_TRUE(position);
    const QPoint clientInFrame(position->dst_x - int(frame->minX()), position->dst_y - int(frame->minY()));

    // The screen really shows the cover over the window.
    ImageGrabber grabber(x);
    const auto format = XcbPixels::format(x, x.screen()->root_visual, x.screen()->root_depth);
    ASSERT_TRUE(format);
    ASSERT_TRUE(waitUntil([&] {
        const auto spot = grabber.grab(x.root(), QRect(position->dst_x + 150, position->dst_y + 120, 1, 1), *format);
        return spot && spot->pixel(0, 0) == qRgb(255, 0, 255);
    }));

    LiveScreenCapturer capturer(x);
    const auto result = awaitTask(capturer.captureWindow(windowID));
    ASSERT_TRUE(result) << text(result.error());
    EXPECT_EQ(result->image.size(), QSize(int(frame->width()), int(frame->height())));
    EXPECT_GT(clientInFrame.y(), 0) << "a title bar above the window's own area";
    EXPECT_EQ(firstDifference(patternImage({320, 240}), result->image.copy(QRect(clientInFrame, QSize(320, 240)))),
              std::string());
}

namespace {

// Pixels of the picture's part that are dark, as text on a light terminal is.
int darkPixels(const QImage& image, const QRect& part)
{
    const QImage area = image.copy(part).convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < area.height(); ++row)
        for (int column = 0; column < area.width(); ++column)
            count += qGray(area.pixel(column, row)) < 96 ? 1 : 0;
    return count;
}

// A window above everything, kept from the window manager, shown and taken away again at
// once: what the selection overlay does over the window it picks.
void coverBriefly(const XcbConnection& x, const QRect& rect)
{
    xcb_connection_t* c = x.get();
    const xcb_window_t cover = xcb_generate_id(c);
    const uint32_t values[] = {0x000000, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, x.root(), int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    sync(x);
    xcb_destroy_window(c, cover);
    sync(x);
}

} // namespace

// A terminal draws its text itself whenever it is exposed, and without a compositor nothing
// keeps a picture of it: every capture shows the text, also one taken the moment something
// that covered the terminal went away.
TEST(LiveScreenCapturerWindows, ATerminalIsCapturedWithItsTextEveryTime)
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is not installed (scripts/install-deps installs it)";
    PrivateDisplay display({QSize(1280, 720), true});
    ASSERT_TRUE(display.failure().isEmpty()) << display.failure().toStdString();
    const auto terminal = display.start(
        xterm, {QStringLiteral("-geometry"), QStringLiteral("80x24+100+80"), QStringLiteral("-e"), QStringLiteral("sh"),
                QStringLiteral("-c"), QStringLiteral("yes BRACKWEN | head -c 1900; sleep 600")});
    XcbConnection x(display.name());
    std::optional<quint32> window;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<quint32> clients = clientStacking(x);
            if (!clients.isEmpty() && LiveScreenCapturer::viewable(x, clients.first()))
                window = clients.first();
            return window.has_value();
        },
        20000))
        << "no xterm window came up";
    const auto frame = topLevelRect(x, *window);
    const auto client = LiveScreenCapturer::outerRect(x, *window);
    ASSERT_TRUE(frame && client);
    const QRect terminalPart = client->translated(-frame->topLeft());
    ImageGrabber grabber(x);
    const auto format = XcbPixels::format(x, x.screen()->root_visual, x.screen()->root_depth);
    ASSERT_TRUE(format);
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = grabber.grab(x.root(), *frame, *format);
        return shown && darkPixels(shown.value(), terminalPart) > 1000;
    }, 20000)) << "the terminal shows no text";

    // Each time the terminal is held still while something covers it and goes: its text is
    // gone from the screen until it has drawn it again, which it does once it runs on after
    // the capture has begun.
    LiveScreenCapturer capturer(x);
    const auto pid = pid_t(terminal->processId());
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        coverBriefly(x, QRect(0, 0, 1280, 720));
        auto capturing = capturer.captureWindow(*window);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        const auto result = awaitTask(std::move(capturing));
        ASSERT_TRUE(result) << text(result.error());
        ASSERT_EQ(result->image.size(), frame->size());
        EXPECT_GT(darkPixels(result->image, terminalPart), 1000) << "round " << round;
    }
}
