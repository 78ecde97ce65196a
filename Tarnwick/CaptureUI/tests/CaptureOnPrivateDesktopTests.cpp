// The capture flow as the user drives it: the live services, the overlay on two monitors
// of a desktop of the test's own, the real pointer and keyboard (xdotool).
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <QImage>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace brackwen::testing;

namespace {

// The program the tests start on the private desktop; its path is compiled in. Tests follow a
// capture by waiting for the lines it prints, such as "overlay painted", "keyboard held",
// "delivered ..." and "idle".
const QString probe = QStringLiteral(CAPTUREUI_PROBE_PATH);

// Every root pixel of the 2560 x 800 screen has its own colour.
QImage screenPattern()
{
    // RGB32 stores each pixel as one QRgb, which is what lets the loop write through a QRgb
    // pointer per scan line.
    QImage image(2560, 800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Blue keeps the column block (0 to 9) in its low four bits and the row block (0 to 3)
        // above them, so the two never mix. Pixel (2559, 799) gets red 255, green 31 and blue 9 +
        // 16 * 3 = 57. A cut that is off by a single pixel therefore shows up as a different
        // colour.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, x / 256 + 16 * (y / 256));
    }
    return image;
}

// Shows the picture over the whole screen, below every window mapped later: a window of its
// own (outside the window manager) whose background it is, so that a compositing manager
// shows it as well. Window and picture live as long as the client.
void showOnScreen(const X11Client& x, const QImage& picture)
{
    xcb_connection_t* c = x.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The pixmap takes the root's depth because the window below copies its depth from the root,
    // and X refuses a background pixmap of another depth.
    xcb_create_pixmap(c, screen->root_depth, pixmap, x.root(), uint16_t(picture.width()), uint16_t(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const QImage rows = picture.convertToFormat(QImage::Format_RGB32);
    // The X server limits the length of one request, so the picture goes over in bands. At 2560
    // pixels of four bytes, 32 rows make 327,680 bytes, and the 800 rows take 25 bands.
    constexpr int band = 32;
    for (int y = 0; y < rows.height(); y += band) {
        // The last band is shorter when the height is no multiple of 32; without the minimum it
        // would read past the picture's end.
        const int height = std::min(band, rows.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(rows.width()), uint16_t(height), 0,
                      int16_t(y), 0, screen->root_depth, uint32_t(rows.bytesPerLine() * height), rows.constScanLine(y));
    }
    xcb_free_gc(c, gc);
    const xcb_window_t window = xcb_generate_id(c);
    // The values must stand in the order of their mask bits: the background pixmap first, then
    // override-redirect. The 1 keeps openbox from framing or placing the window, so root pixel (x,
    // y) shows picture pixel (x, y).
    const uint32_t values[] = {pixmap, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, uint16_t(picture.width()),
                      uint16_t(picture.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    x.flush();
}

// Empty when the pictures have the same pixels; otherwise where they first differ.
std::string difference(const QImage& actual, const QImage& expected)
{
    // A picture that failed to load is null and has size 0x0, so a missing or broken file is
    // reported here as "size 0x0" and no pixel of it is read.
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            // The top byte is masked off on both sides: it is alpha or unused, depending on the
            // image format, and must not count as a difference.
            const QRgb a = actual.pixel(x, y) & 0xFFFFFF;
            const QRgb e = expected.pixel(x, y) & 0xFFFFFF;
            if (a != e)
                return QStringLiteral("at %1,%2: %3 instead of %4").arg(x).arg(y).arg(a, 6, 16).arg(e, 6, 16).toStdString();
        }
    }
    return {};
}

// What a test checks of one finished capture, read by parse() from the probe's "delivered" line.
struct Delivered {
    QString file;  // the picture in the history
    QString mode;
    // In pixels, not points: 200 x 160 for an area of 100 x 80 points at scale 2.
    QSize size;
    // Pixels per point of the display captured.
    double scale = 0;
    // Kept as the text "x,y,width,height" in global points, so tests compare it with a literal.
    QString rect;
    QString saved;  // the user's file
};

// Takes the result of waitFor() as it is, with the "delivered " prefix already gone. A line that
// never came and a line of another shape both give nullopt, so one ASSERT_TRUE in the test covers
// both.
std::optional<Delivered> parse(const std::optional<QByteArray>& line)
{
    if (!line)
        return std::nullopt;
    // Both paths may hold spaces: the first runs up to " mode=", and the last takes the rest of
    // the line and may be empty when no file was saved. The display number is matched but not
    // captured, so it takes no group number.
    static const QRegularExpression format(QStringLiteral(
        "^(.+) mode=(\\S+) size=(\\d+)x(\\d+) scale=(\\S+) display=\\d+ rect=(\\S+) saved=(.*)$"));
    const auto match = format.match(QString::fromUtf8(*line));
    if (!match.hasMatch())
        return std::nullopt;
    return Delivered{match.captured(1), match.captured(2), QSize(match.captured(3).toInt(), match.captured(4).toInt()),
                     match.captured(5).toDouble(), match.captured(6), match.captured(7)};
}

// The record stored beside the history picture.
QJsonObject storedRecord(const QString& historyFile)
{
    // The record is looked up in the folder of the picture itself, under a fixed name.
    QFile meta(QFileInfo(historyFile).dir().filePath(QStringLiteral("meta.json")));
    // Without the file the object is empty, its "mode" reads as an empty string, and the
    // comparison in the test fails with a readable message.
    if (!meta.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(meta.readAll()).object();
}

// Two monitors side by side, left 1280 x 800 (primary) and right 1280 x 800 pixels, the
// root showing screenPattern() and openbox managing the windows.
class CaptureOnPrivateDesktop : public ::testing::Test {
protected:
    // The flag reaches the desktop in the initializer list because the compositor is part of how
    // the desktop is started; a derived fixture can't add it later.
    explicit CaptureOnPrivateDesktop(bool compositor = false) : desktop({.size = QSize(2560, 800), .compositor = compositor}) { }

    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on with a
        // desktop that didn't start.
        ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
        // Each geometry reads width/mm x height/mm + x + y: 1280 pixels over 338 mm is about 96
        // dpi. The asterisk makes the left monitor primary. The one output, "screen", goes to the
        // left monitor, so the right one is set up with "none".
        for (const QStringList& monitor : {QStringList{"*left", "1280/338x800/211+0+0", "screen"},
                                           QStringList{"right", "1280/338x800/211+1280+0", "none"}})
            ASSERT_EQ(desktop.run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor), 0);
        showOnScreen(x, screenPattern());
        // Drawing is asynchronous, so the pattern is polled for. The bottom right pixel lies on
        // the right monitor and in the last band sent. Starting a capture earlier could freeze a
        // screen without the pattern.
        ASSERT_TRUE(waitUntil([&] { return x.pixel({2559, 799}) == screenPattern().pixel(2559, 799); }))
            << "the screen does not show the pattern";
    }

    // Starts the probe and returns once its overlay is painted, or returns null after recording a
    // failure; callers must check with ASSERT_TRUE before they use it. Tests that wait for another
    // first line create the ProbeProcess themselves.
    std::unique_ptr<ProbeProcess> startCapture(const QStringList& arguments)
    {
        auto process = std::make_unique<ProbeProcess>(desktop, probe, arguments);
        const bool painted = process->waitFor("overlay painted").has_value();
        // EXPECT rather than ASSERT: a fatal assertion returns nothing and does not compile in a
        // function with a result.
        EXPECT_TRUE(painted) << process->errors().toStdString();
        return painted ? std::move(process) : nullptr;
    }

    // The full name is needed, since inside the class the plain one finds this member and not the
    // helper.
    int xdotool(const QStringList& arguments) { return brackwen::testing::xdotool(desktop, arguments); }

    // Presses at one point and releases at the other, both in root pixels; the keys are struck
    // before the release. A failed assertion leaves just this helper, so the test itself goes on
    // and then fails for want of a delivery.
    void drag(QPoint from, QPoint to, const QStringList& keysWhileHeld = {})
    {
        ASSERT_EQ(brackwen::testing::drag(desktop, from, to, {}, keysWhileHeld), 0);
    }

    // The picture the private desktop's clipboard offers as PNG.
    QImage clipboardPicture()
    {
        // If the clipboard offers no PNG this stays empty, the picture returned is null, and
        // difference() reports its size as 0x0.
        QByteArray png;
        desktop.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")},
                    &png);
        return QImage::fromData(png, "PNG");
    }

    // Must stay declared before x: the client connects to this desktop by name while the fixture
    // is built, and is destroyed before the desktop goes.
    PrivateDesktop desktop;
    // The connection also owns the pattern window, so it has to last for the whole test.
    X11Client x{desktop.name()};
};

// The same desktop with a compositing manager: the panels are translucent windows there.
class CaptureOnComposedDesktop : public CaptureOnPrivateDesktop {
protected:
    CaptureOnComposedDesktop() : CaptureOnPrivateDesktop(true) { }

    // Away from the pointer's crosshair and loupe the overlay shows the screen as it was, and
    // the area dragged is cut from it.
    void expectTheFrozenScreenCutFrom(ProbeProcess& capture)
    {
        // One point on each monitor, both far from (900, 700), where the tests park the pointer.
        // They are polled because the compositor puts the overlay on the screen some time after it
        // was painted.
        EXPECT_TRUE(waitUntil([&] { return x.pixel({100, 100}) == screenPattern().pixel(100, 100); }));
        EXPECT_TRUE(waitUntil([&] { return x.pixel({2000, 500}) == screenPattern().pixel(2000, 500); }));
        // From (40, 30) to (240, 130) makes the 200 x 100 pixels compared below.
        drag({40, 30}, {240, 130});
        const auto delivered = parse(capture.waitFor("delivered "));
        ASSERT_TRUE(delivered) << capture.lines().join('\n').toStdString();
        EXPECT_EQ(difference(QImage(delivered->file), screenPattern().copy(40, 30, 200, 100)), "");
    }
};

} // namespace

TEST_F(CaptureOnComposedDesktop, TheOverlayShowsTheFrozenScreenAndCutsFromIt)
{
    // The pointer is placed before the probe starts, so that crosshair and loupe come up away from
    // the pixels sampled later.
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")}), 0);
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard")});
    ASSERT_TRUE(capture);
    expectTheFrozenScreenCutFrom(*capture);
}

// The panels readied off the screen, redirected on top of the compositor's own redirection,
// come back on the screen for the first selection and leave it as the compositor had it.
TEST_F(CaptureOnComposedDesktop, AnOverlayReadiedAheadShowsTheFrozenScreenAndCutsFromIt)
{
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")}), 0);
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard"), QStringLiteral("--prepared")});
    ASSERT_TRUE(capture);
    // Shows that the probe took the prepared path; without this check the test could pass on an
    // ordinary overlay.
    EXPECT_TRUE(capture->lines().contains("readied"));
    expectTheFrozenScreenCutFrom(*capture);
}

TEST_F(CaptureOnPrivateDesktop, ADraggedAreaIsCutFromTheScreenAsItWasWhenTheOverlayCameUp)
{
    // Puts the pointer on the left monitor, the one the area is then dragged on.
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("100")}), 0);
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard")});
    ASSERT_TRUE(capture);
    // The screen changes under the overlay; the capture must not see it.
    const xcb_window_t cover = x.createWindow(QRect(100, 100, 600, 400), 0x00FF00);
    // The drag must wait for the cover to be on screen. The cover spans 100 to 700 across and 100
    // to 500 down, which encloses the whole area dragged, so pixels taken from the changed screen
    // could not match the pattern.
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(cover); }));
    drag({200, 150}, {520, 390});
    const auto delivered = parse(capture->waitFor("delivered "));
    ASSERT_TRUE(delivered) << capture->lines().join('\n').toStdString();
    EXPECT_EQ(delivered->mode, QStringLiteral("area"));
    // Left, top, width and height: 520 - 200 = 320 and 390 - 150 = 240. At scale 1 points and
    // pixels are the same.
    EXPECT_EQ(delivered->rect, QStringLiteral("200,150,320,240"));
    EXPECT_EQ(delivered->scale, 1);
    const QImage frozen = screenPattern().copy(200, 150, 320, 240);
    // The slash makes sure the file lies inside the history folder and not in a sibling whose name
    // merely begins the same way.
    EXPECT_TRUE(delivered->file.startsWith(tarnwick::AppFolders::current().historyRoot() + QLatin1Char('/')))
        << delivered->file.toStdString();
    EXPECT_EQ(difference(QImage(delivered->file), frozen), "") << "the history holds exactly the frozen pixels";
    EXPECT_EQ(storedRecord(delivered->file).value(QStringLiteral("mode")).toString(), QStringLiteral("area"));
    EXPECT_EQ(difference(clipboardPicture(), frozen), "") << "and so does the clipboard";
    EXPECT_TRUE(QFileInfo(delivered->saved).isFile()) << "saved to " << delivered->saved.toStdString();
    EXPECT_TRUE(capture->waitFor("idle"));
}

TEST_F(CaptureOnPrivateDesktop, OnAMonitorAtScaleTwoTheAreaKeepsEveryPixel)
{
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("1700"), QStringLiteral("300")}), 0);
    // The monitor has no scale of its own here: the probe is told to treat "right" as scale 2.
    // Reduction to 1x is turned off so that the picture keeps its full pixels.
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard"), QStringLiteral("--scales"),
                                 QStringLiteral("right=2"), QStringLiteral("--screenshot"),
                                 QStringLiteral("{\"scaleRetinaTo1x\": false}")});
    ASSERT_TRUE(capture);
    // Root pixels: the right monitor starts at 1280 and has two pixels per point.
    drag({1400, 200}, {1600, 360});
    const auto delivered = parse(capture->waitFor("delivered "));
    ASSERT_TRUE(delivered) << capture->lines().join('\n').toStdString();
    EXPECT_EQ(delivered->scale, 2);
    // The origin stays at 1280 and just the distance from it is halved: 1280 + (1400 - 1280) / 2 =
    // 1340, and 200 / 2 = 100. The size of 200 x 160 pixels becomes 100 x 80 points.
    EXPECT_EQ(delivered->rect, QStringLiteral("1340,100,100,80")) << "global points";
    EXPECT_EQ(delivered->size, QSize(200, 160));
    EXPECT_EQ(difference(QImage(delivered->file), screenPattern().copy(1400, 200, 200, 160)), "");
    EXPECT_EQ(difference(clipboardPicture(), screenPattern().copy(1400, 200, 200, 160)), "");
}

TEST_F(CaptureOnPrivateDesktop, SpaceSwitchesToWindowsAndAClickTakesTheWindowWhole)
{
    // Spans 1500 to 1900 across and 300 to 550 down; the second window hides its lower right part
    // from (1700, 400) on.
    const xcb_window_t window = x.createWindow(QRect(1500, 300, 400, 250), 0xC03030);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(window); }));
    // Another window covers part of it: the capture takes it whole all the same.
    const xcb_window_t over = x.createWindow(QRect(1700, 400, 300, 300), 0x2020C0);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(over); }));
    // Viewable means mapped, not yet painted, so the windows get a moment to be drawn before the
    // overlay freezes the screen.
    QThread::msleep(200);
    // This point is inside the first window and outside the one covering it, so the click can only
    // mean the first.
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("1550"), QStringLiteral("350")}), 0);
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard"), QStringLiteral("--screenshot"),
                                 QStringLiteral("{\"windowShadow\": false}")});
    ASSERT_TRUE(capture);
    // One xdotool call sends key, pause and click in a fixed order; the pause gives the overlay
    // time to change to window mode before the click arrives.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("space"), QStringLiteral("sleep"), QStringLiteral("0.1"),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    const auto delivered = parse(capture->waitFor("delivered "));
    ASSERT_TRUE(delivered) << capture->lines().join('\n').toStdString();
    EXPECT_EQ(delivered->mode, QStringLiteral("window"));
    const QImage picture(delivered->file);
    // A lower bound, because the frame's size depends on the window manager's theme. The shadow is
    // turned off above, so it adds nothing to the size.
    EXPECT_GE(picture.width(), 400) << "the window manager's frame is part of it";
    EXPECT_GE(picture.height(), 250);
    // Twenty pixels in from the lower right corner clears the frame and falls in the covered part,
    // where a cut from the screen would show 0x2020C0.
    EXPECT_EQ(picture.pixel(picture.width() - 20, picture.height() - 20) & 0xFFFFFF, 0xC03030u)
        << "the covered corner shows the window itself";
    EXPECT_EQ(storedRecord(delivered->file).value(QStringLiteral("mode")).toString(), QStringLiteral("window"));
}

TEST_F(CaptureOnPrivateDesktop, AWindowRequestEndedAsAnAreaGetsNoWindowShadow)
{
    // The window ends at x = 700 and y = 450, so the area dragged later, from (800, 500), holds
    // nothing but the pattern.
    const xcb_window_t window = x.createWindow(QRect(300, 200, 400, 250), 0x30C030);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(window); }));
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("600")}), 0);
    // The window shadow is on (the default): a window would come with it, an area must not.
    auto capture = startCapture({QStringLiteral("window"), QStringLiteral("standard")});
    ASSERT_TRUE(capture);
    // The key is sent once the overlay has the keyboard; a Space sent earlier could go elsewhere
    // and leave the overlay in window mode.
    ASSERT_TRUE(capture->waitFor("keyboard held"));
    // The capture began as a window request, so here Space switches the other way, to an area.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("space")}), 0);
    drag({800, 500}, {960, 620});
    const auto delivered = parse(capture->waitFor("delivered "));
    ASSERT_TRUE(delivered) << capture->lines().join('\n').toStdString();
    EXPECT_EQ(delivered->mode, QStringLiteral("area"));
    EXPECT_EQ(storedRecord(delivered->file).value(QStringLiteral("mode")).toString(), QStringLiteral("area"));
    // A shadow would enlarge the picture, which difference() reports as a size before it compares
    // a pixel.
    EXPECT_EQ(difference(QImage(delivered->file), screenPattern().copy(800, 500, 160, 120)), "")
        << "the area alone, without a shadow around it";
}

TEST_F(CaptureOnPrivateDesktop, EscapeEndsTheSelectionWithoutACapture)
{
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard")});
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->waitFor("keyboard held"));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(capture->waitFor("idle"));
    // An absence can't be polled for, so the test allows 200 ms for a late delivery after the
    // probe has said it is idle.
    EXPECT_FALSE(capture->waitFor("delivered ", 200));
    EXPECT_TRUE(waitUntil([&] { return x.pixel({10, 10}) == screenPattern().pixel(10, 10); }));
}

TEST_F(CaptureOnPrivateDesktop, ArrowsMoveTheAreaWhileTheButtonIsHeld)
{
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard")});
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->waitFor("keyboard held"));
    // The keys arrive before the button is released: two steps right add 2, and Shift with Down
    // adds 10. The origin goes from (300, 300) to (302, 310) and the size stays 100 x 60.
    drag({300, 300}, {400, 360}, {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("shift+Down")});
    const auto delivered = parse(capture->waitFor("delivered "));
    ASSERT_TRUE(delivered) << capture->lines().join('\n').toStdString();
    EXPECT_EQ(delivered->rect, QStringLiteral("302,310,100,60"));
    EXPECT_EQ(difference(QImage(delivered->file), screenPattern().copy(302, 310, 100, 60)), "");
}

TEST_F(CaptureOnPrivateDesktop, AFullScreenCaptureTakesTheMonitorUnderThePointer)
{
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("2000"), QStringLiteral("100")}), 0);
    // Started directly, since startCapture() would wait for an overlay to be painted and this test
    // expects just the delivery.
    ProbeProcess capture(desktop, probe, {QStringLiteral("fullscreen"), QStringLiteral("copy")});
    const auto delivered = parse(capture.waitFor("delivered "));
    ASSERT_TRUE(delivered) << capture.lines().join('\n').toStdString() << capture.errors().toStdString();
    EXPECT_EQ(delivered->mode, QStringLiteral("fullscreen"));
    // The whole right monitor, chosen because the pointer stands at x = 2000, beyond the 1280
    // where it begins.
    EXPECT_EQ(delivered->rect, QStringLiteral("1280,0,1280,800"));
    EXPECT_EQ(delivered->saved, QString()) << "copy only: no file saved";
    EXPECT_EQ(difference(QImage(delivered->file), screenPattern().copy(1280, 0, 1280, 800)), "");
    EXPECT_EQ(difference(clipboardPicture(), screenPattern().copy(1280, 0, 1280, 800)), "");
}

TEST_F(CaptureOnPrivateDesktop, TabTakesThePointerToTheOtherMonitor)
{
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")}), 0);
    auto capture = startCapture({QStringLiteral("area"), QStringLiteral("standard")});
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->waitFor("keyboard held"));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}), 0);
    QByteArray location;
    // The pointer is moved by the probe some time after the key, so its position is asked for
    // again until it fits or two seconds have passed.
    EXPECT_TRUE(waitUntil([&] {
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}, &location);
        // The centre of the right monitor: 1280 + 640 = 1920 and 800 / 2 = 400. Just the start is
        // compared, as xdotool adds the screen and the window after it.
        return location.startsWith("x:1920 y:400");
    }, 2000)) << location.toStdString();
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(capture->waitFor("idle"));
}

TEST_F(CaptureOnPrivateDesktop, TheKeyboardIsTakenOnceTheHotKeyDaemonLetsGo)
{
    // Another client holds the keyboard while the overlay comes up, as a hot-key daemon does
    // until its key is released.
    const auto grab = xcb_grab_keyboard_reply(
        x.get(), xcb_grab_keyboard(x.get(), 1, x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    // The reply is null when the request failed, and a reply can still carry a refusal, so both
    // are checked. Without the grab the test would prove nothing.
    ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
    // xcb allocates replies with malloc and leaves them to the caller.
    free(grab);
    ProbeProcess capture(desktop, probe, {QStringLiteral("area"), QStringLiteral("standard")});
    // The probe is started directly so that the test can look as soon as the overlay is shown.
    ASSERT_TRUE(capture.waitFor("overlay shown")) << capture.errors().toStdString();
    // said() looks at the lines printed so far, where waitFor() would wait for the keyboard the
    // test itself is holding.
    EXPECT_FALSE(capture.said("keyboard held")) << "not while the other client has it";
    xcb_ungrab_keyboard(x.get(), XCB_CURRENT_TIME);
    // xcb merely queues the release; until it is flushed the server still counts the keyboard as
    // taken.
    x.flush();
    EXPECT_TRUE(capture.waitFor("keyboard held")) << "taken on a later try";
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(capture.waitFor("idle"));
}

TEST_F(CaptureOnPrivateDesktop, ARecordingAreaIsChosenOnTheOverlay)
{
    auto capture = startCapture({QStringLiteral("record-area"), QStringLiteral("standard")});
    ASSERT_TRUE(capture);
    drag({1300, 100}, {1500, 300});
    // waitFor() gives the line without its prefix. The area is 1500 - 1300 = 200 wide and 300 -
    // 100 = 200 high.
    EXPECT_EQ(capture->waitFor("target "), QByteArray("area 1300,100,200,200"));
    // Choosing where to record must not also take a still picture.
    EXPECT_FALSE(capture->said("delivered"));
}
