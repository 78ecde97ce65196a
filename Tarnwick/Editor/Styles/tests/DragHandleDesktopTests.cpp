// The drag handle dragged with the real pointer, as the user drags it, on a desktop of the
// test's own: from the handle of our probe into another application's drop target.
#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace brackwen::testing;

TEST(DragHandleOnAPrivateDesktop, ADragFromTheHandleDeliversThePngFileToAnotherApplication)
{
    // Declared first and therefore destroyed last: the folder and its file are still there while
    // both probes run.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The space in the name has to survive the trip as an encoded URL, which the comparison with
    // toEncoded() below checks.
    const QString file = folder.filePath(QStringLiteral("Screenshot edited.png"));
    // An uneven size, so that the 321x123 reported by the target can be told from some icon or
    // preview of the drag.
    QImage picture(321, 123, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file));

    // The desktop outlives the X client and the probes declared after it, since locals are
    // destroyed in reverse order.
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    ProbeProcess target(desktop, QStringLiteral(SHAREDUI_PROBE_PATH), {QStringLiteral("drop-target")});
    // The probes report by printing lines that start with a keyword; waitFor takes the keyword,
    // and what it returns here is read as the rest of that line.
    const auto targetWindow = target.waitFor("window ");
    ASSERT_TRUE(targetWindow) << target.errors().toStdString();
    ProbeProcess source(desktop, QStringLiteral(STYLES_PROBE_PATH), {QStringLiteral("drag-handle"), file});
    const auto sourceWindow = source.waitFor("window ");
    ASSERT_TRUE(sourceWindow) << source.errors().toStdString();
    const xcb_window_t targetId = windowId(*targetWindow);
    const xcb_window_t sourceId = windowId(*sourceWindow);
    const QPoint dropPoint(850, 450);
    // Both placed for good: the target takes drops where the drag ends, and the source has
    // stayed where it was on the last look.
    std::optional<QPoint> sourceAt;
    ASSERT_TRUE(waitUntil([&] {
        // XdndAware is the property by which an X11 window announces that it accepts drops. A
        // window can be viewable before it is set, and a drag ending then would find no target.
        if (!x.isViewable(targetId) || !x.isViewable(sourceId) || x.atoms(targetId, "XdndAware").isEmpty())
            return false;
        const std::optional<QRect> target = x.rootGeometry(targetId);
        const std::optional<QPoint> now = x.rootPosition(sourceId);
        // The first look cannot settle, as sourceAt is still empty; it takes two looks in a row
        // with the same position. Testing now first keeps two empty positions from counting as
        // equal.
        const bool settled = now && now == sourceAt;
        sourceAt = now;
        return settled && target && target->contains(dropPoint);
    }));

    // The handle sits in the middle of the source window.
    const QPoint handle = *sourceAt + QPoint(100, 100);
    // The pointer travels in steps with pauses instead of one jump, so that the source can notice
    // the drag starting and the target can answer before the button is released.
    ASSERT_EQ(drag(desktop, handle, dropPoint, {.steps = 8, .pause = 0.15, .beforeRelease = 0.3}), 0);
    const auto formats = target.waitFor("formats ");
    ASSERT_TRUE(formats) << "nothing was dropped; the source said: " << source.lines().join(' ').toStdString();
    EXPECT_TRUE(formats->contains("text/uri-list")) << formats->toStdString();
    EXPECT_TRUE(formats->contains("image/png")) << formats->toStdString();
    EXPECT_EQ(target.waitFor("uri "), QUrl::fromLocalFile(file).toEncoded());
    EXPECT_EQ(target.waitFor("png "), QByteArray("321x123")) << "the PNG file itself";
}

namespace {

// Reads a position such as "120 45" as (120, 45). A line without exactly two parts gives the null
// point, and a part that is no number counts as 0.
QPoint pointFrom(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split(' ');
    return parts.size() == 2 ? QPoint(parts[0].toInt(), parts[1].toInt()) : QPoint();
}

// Moves the pointer and clicks the left button, the last "1", as often as count says. Returns the
// result of xdotool, where 0 is success.
int clickAt(const PrivateDesktop& desktop, QPoint point, const QString& count = QStringLiteral("1"))
{
    return xdotool(desktop, {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                             QStringLiteral("click"), QStringLiteral("--repeat"), count, QStringLiteral("1")});
}

} // namespace

TEST(StylePopoverOnAPrivateDesktop, TheStyleButtonOpensAPopoverThatTakesClicksAndTypingAndEscapeClosesIt)
{
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    ProbeProcess editor(desktop, QStringLiteral(STYLES_PROBE_PATH), {QStringLiteral("window"), QStringLiteral("counter")});
    const auto window = editor.waitFor("window ");
    ASSERT_TRUE(window) << editor.errors().toStdString();
    const auto style = editor.waitFor("style ");
    ASSERT_TRUE(style) << editor.errors().toStdString();

    ASSERT_EQ(clickAt(desktop, pointFrom(*style)), 0);
    // The positions of the swatch and the field are waited for after the click on the style
    // button, so their arrival also shows that the popover opened.
    const auto swatch = editor.waitFor("swatch ");
    const auto field = editor.waitFor("field ");
    ASSERT_TRUE(swatch && field) << "the popover did not open: " << editor.lines().join(' ').toStdString();

    ASSERT_EQ(clickAt(desktop, pointFrom(*swatch)), 0);
    EXPECT_EQ(editor.waitFor("color "), QByteArray("0 0.478 1 1")) << "the palette's blue, exactly";

    // Typed into the field of a window past the window manager: it has the keyboard.
    ASSERT_EQ(clickAt(desktop, pointFrom(*field), QStringLiteral("3")), 0);
    ASSERT_EQ(xdotool(desktop, {QStringLiteral("type"), QStringLiteral("42")}), 0);
    ASSERT_EQ(xdotool(desktop, {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    EXPECT_EQ(editor.waitFor("start "), QByteArray("42"));

    // Sent after Return has committed the number, so the popover has to be still open at this
    // point for Escape to close it.
    ASSERT_EQ(xdotool(desktop, {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(editor.waitFor("closed"));
}
