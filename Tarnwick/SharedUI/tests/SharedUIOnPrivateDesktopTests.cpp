// The countdown and file dragging driven with the real pointer, as the user drives them,
// on a desktop of the test's own.
#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <xcb/shape.h>

#include <gtest/gtest.h>

using namespace brackwen::testing;

namespace {

// Comes from the build as a macro. The probe is a program of its own: its first argument picks
// what it does, and the tests follow it by the lines it prints.
const QString probe = QStringLiteral(SHAREDUI_PROBE_PATH);

// Slow enough that both sides of a drag and drop see the motion.
constexpr DragPace handPace{.steps = 8, .pause = 0.15, .beforeRelease = 0.3};

} // namespace

// The probe counts down from 5 in a process of its own, while the test looks at its window through
// a separate X11 connection and clicks it as a user would.
TEST(SharedUIOnAPrivateDesktop, AClickCancelsTheCountdownAndTheComposedDiscIsTranslucent)
{
    PrivateDesktop desktop({.compositor = true});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    ProbeProcess countdown(desktop, probe, {QStringLiteral("countdown"), QStringLiteral("5")});
    // The probe prints its window's id after this word; the wait gives back the rest of the line,
    // or nothing if it never comes.
    const auto id = countdown.waitFor("window ");
    ASSERT_TRUE(id) << countdown.errors().toStdString();
    const xcb_window_t window = windowId(*id);
    // The id can be known before the window is on the screen, so depth, shape and position are
    // read only after it has become viewable.
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(window); }));
    // Depth 32 has room for an alpha channel, which a compositor needs to blend the window with
    // what lies behind it.
    EXPECT_EQ(x.depth(window), 32) << "translucent where a compositor runs";
    // A window without a shape has one bounding rectangle, its whole area.
    EXPECT_EQ(x.shape(window, XCB_SHAPE_SK_BOUNDING).size(), 1) << "no shape mask needed";
    const QPoint origin = *x.rootPosition(window);
    // The window is 168 points wide, so 84 is half of it, and (640, 400) is the middle of the 1280
    // × 800 display.
    EXPECT_EQ(origin, QPoint(640 - 84, 400 - 84)) << "in the middle of the display";

    // The click lands 36 points below the disc's centre, which is well within its radius of 84.
    ASSERT_EQ(desktop.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(origin.x() + 84),
                                                      QString::number(origin.y() + 120), QStringLiteral("click"),
                                                      QStringLiteral("1")}),
              0);
    // The result tells a cancelled countdown, false, from one that ran out, true.
    EXPECT_EQ(countdown.waitFor("result ", 3000), QByteArray("false")) << "a click cancels it";
    EXPECT_TRUE(waitUntil([&] { return !x.isViewable(window); }, 2000));
}

TEST(SharedUIOnAPrivateDesktop, WithoutACompositorTheCountdownIsARoundShapeAndRunsOut)
{
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    ProbeProcess countdown(desktop, probe, {QStringLiteral("countdown"), QStringLiteral("1")});
    const auto id = countdown.waitFor("window ");
    ASSERT_TRUE(id) << countdown.errors().toStdString();
    const xcb_window_t window = windowId(*id);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(window); }));
    // No alpha channel without a compositor, so the round outline has to come from the window's
    // shape instead.
    EXPECT_EQ(x.depth(window), 24);
    const QRegion shape = x.shapeRegion(window, XCB_SHAPE_SK_BOUNDING);
    EXPECT_TRUE(shape.contains(QPoint(84, 84)));
    // (5, 5) is 79 × √2 ≈ 112 points from the centre at (84, 84), outside a radius of 84.
    EXPECT_FALSE(shape.contains(QPoint(5, 5))) << "a round disc";
    EXPECT_EQ(countdown.waitFor("result ", 5000), QByteArray("true")) << "one second runs out";
}

TEST(SharedUIOnAPrivateDesktop, TheCountdownsCornersShowTheDesktopOnceTheCompositorStops)
{
    PrivateDesktop desktop({.compositor = true});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    // A plain green window over the whole desktop gives the countdown's corners a known colour to
    // show. It is viewable before the probe starts, so the countdown opens above it.
    const xcb_window_t below = x.createWindow(QRect(0, 0, 1280, 800), 0x00FF00);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(below); }));
    // 30 seconds leave the countdown on the screen while the compositor is stopped and the shape
    // changes.
    ProbeProcess countdown(desktop, probe, {QStringLiteral("countdown"), QStringLiteral("30")});
    const auto id = countdown.waitFor("window ");
    ASSERT_TRUE(id) << countdown.errors().toStdString();
    const xcb_window_t window = windowId(*id);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(window); }));
    // (3, 3) lies outside the disc but inside the window's square, the place where a lost
    // transparency would show.
    const QPoint corner = *x.rootPosition(window) + QPoint(3, 3);
    const QRgb green = qRgb(0, 255, 0);
    ASSERT_TRUE(waitUntil([&] { return x.pixel(corner) == green; })) << "transparent under the compositor";

    ASSERT_TRUE(desktop.stopCompositor());
    // The screen may still show the composed picture until the window is drawn again: the
    // shape decides what is seen there for good.
    const auto shape = [&] { return x.shapeRegion(window, XCB_SHAPE_SK_BOUNDING); };
    // The running probe has to notice the compositor's end and reshape its window, hence the wait.
    // The middle must remain in the shape, or an empty one would pass too.
    EXPECT_TRUE(waitUntil([&] { return !shape().contains(QPoint(3, 3)); })) << "shaped to a disc";
    EXPECT_TRUE(shape().contains(QPoint(84, 84)));
    EXPECT_TRUE(waitUntil([&] { return x.pixel(corner) == green; }))
        << "the desktop, not black: " << std::hex << x.pixel(corner);
}

TEST(SharedUIOnAPrivateDesktop, AFileDroppedOnAnotherApplicationArrivesAsFileAndPicture)
{
    // Declared before the two processes and so destroyed after them: the file is still there while
    // the source offers it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The space in the name makes the encoding matter: the URI received must have %20 in its
    // place.
    const QString file = folder.filePath(QStringLiteral("Screenshot 1.png"));
    // An uneven size, so that 123x45 reported by the target can be recognised as this very
    // picture.
    QImage picture(123, 45, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));

    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    // Source and target are separate processes, so the file really passes from one application to
    // another.
    ProbeProcess target(desktop, probe, {QStringLiteral("drop-target")});
    const auto targetWindow = target.waitFor("window ");
    ASSERT_TRUE(targetWindow) << target.errors().toStdString();
    ProbeProcess source(desktop, probe, {QStringLiteral("drag-source"), file});
    ASSERT_TRUE(source.waitFor("window ")) << source.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(windowId(*targetWindow)); }));
    QThread::msleep(300);

    // Pressed at (140, 140) on the source and released at (850, 450) over the target.
    ASSERT_EQ(drag(desktop, {140, 140}, {850, 450}, handPace), 0);
    // The target lists the offered formats once something was dropped. Both are wanted: the URI
    // list for programs that take files and the PNG for those that take pictures.
    const auto formats = target.waitFor("formats ");
    ASSERT_TRUE(formats) << "nothing was dropped; the source said: " << source.lines().join(' ').toStdString();
    EXPECT_TRUE(formats->contains("text/uri-list")) << formats->toStdString();
    EXPECT_TRUE(formats->contains("image/png")) << formats->toStdString();
    EXPECT_EQ(target.waitFor("uri "), QUrl::fromLocalFile(file).toEncoded());
    EXPECT_EQ(target.waitFor("png "), QByteArray("123x45")) << "the picture itself comes along";
    // The source has to report both the drop and the end of the drag; compare the refused drag in
    // the next test.
    EXPECT_TRUE(source.waitFor("dropped")) << "the source learns of the drop";
    EXPECT_TRUE(source.waitFor("ended"));
}

TEST(SharedUIOnAPrivateDesktop, TheApplicationsOwnWindowsRefuseTheDrag)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("clip.png"));
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file));

    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    // No target is started here: the probe is the only application in the drag.
    ProbeProcess source(desktop, probe, {QStringLiteral("drag-source"), file});
    ASSERT_TRUE(source.waitFor("window ")) << source.errors().toStdString();
    QThread::msleep(500);

    // Released at (140, 500), over the source's own application, instead of over a foreign window.
    ASSERT_EQ(drag(desktop, {140, 140}, {140, 500}, handPace), 0);
    // Must come before the two checks below. They look for lines that should be missing, which
    // means something only after the drag has ended.
    EXPECT_TRUE(source.waitFor("ended")) << "the drag is over";
    EXPECT_FALSE(source.said("own-drop")) << "its own window never gets the file";
    EXPECT_FALSE(source.said("dropped")) << "a refused drag calls nothing";
}
