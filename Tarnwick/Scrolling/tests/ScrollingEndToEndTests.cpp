/*
 * Runs the capture as a separate program over a long page shown by another one, on a private
 * desktop, and checks what it answers and saves. The lines both programs print set the pace: the
 * page's "ready" gives the area, and the probe's lines tell how far the capture has come. Pointer
 * and keys are sent by xdotool, each time after a line that shows the probe has got far enough.
 * The page program also supplies the picture that the stitched one must equal pixel for pixel.
 */
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"

#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using brackwen::testing::PrivateDesktop;
using brackwen::testing::ProbeProcess;

namespace {

// Reads "x,y,width,height", such as "100,60,360,470". Any other number of parts gives nothing, but
// a part that is not a number is read as 0.
std::optional<QRect> rectFrom(const QByteArray& text)
{
    const QList<QByteArray> parts = text.trimmed().split(',');
    if (parts.size() != 4)
        return std::nullopt;
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

// Empty when both show the same pixels.
std::string firstDifference(const QImage& expected, const QImage& actual)
{
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    // Has to come before the loop, which reads both pictures at the expected one's coordinates.
    if (e.size() != a.size())
        return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " instead of "
            + std::to_string(e.width()) + "x" + std::to_string(e.height());
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            if (e.pixel(x, y) != a.pixel(x, y))
                return "row " + std::to_string(y) + " differs first at x " + std::to_string(x);
        }
    }
    return {};
}

// What sets the page moving: `automatic` passes --auto to the probe, `autoByButton` clicks the
// button on the bar, and the last two turn the wheel from the page's start or from its end.
enum class Scrolling { automatic, autoByButton, userDown, userUp };

struct Case {
    const char* name;
    Scrolling scrolling;
};

// GoogleTest finds this through the namespace of Case and prints the name instead of the struct's
// bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ScrollingEndToEndTest : public ::testing::TestWithParam<Case> { };

} // namespace

TEST_P(ScrollingEndToEndTest, TheStitchedImageIsThePageRenderedWhole)
{
    const Case c = GetParam();
    PrivateDesktop desktop({QSize(1280, 800)});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    QTemporaryDir folder;
    const QString whole = folder.filePath(QStringLiteral("whole.png"));
    const QString stitched = folder.filePath(QStringLiteral("stitched.png"));
    QStringList pageArguments{QStringLiteral("80"), whole};
    // Scrolling up needs a page that starts at its end. The expected picture is the same as for
    // the other ways, whichever end the rows are met from.
    if (c.scrolling == Scrolling::userUp)
        pageArguments << QStringLiteral("--at-end");
    ProbeProcess page(desktop, QStringLiteral(SCROLLING_PAGE_PATH), pageArguments);
    const auto ready = page.waitFor("ready ");
    ASSERT_TRUE(ready) << page.errors().toStdString();
    const auto area = rectFrom(*ready);
    ASSERT_TRUE(area);

    QStringList arguments{QString::number(area->x()), QString::number(area->y()), QString::number(area->width()),
                          QString::number(area->height()), stitched};
    if (c.scrolling == Scrolling::automatic)
        arguments << QStringLiteral("--auto");
    ProbeProcess probe(desktop, QStringLiteral(SCROLLING_PROBE_PATH), arguments);
    const auto shown = probe.waitFor("shown ");
    ASSERT_TRUE(shown) << probe.errors().toStdString();
    if (c.scrolling == Scrolling::autoByButton) {
        // The bar's own button, clicked with the pointer while the page keeps the keyboard.
        const auto button = probe.waitFor("button ");
        ASSERT_TRUE(button);
        const QList<QByteArray> at = button->split(',');
        ASSERT_EQ(at.size(), 2);
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::fromLatin1(at[0]),
                                                QString::fromLatin1(at[1]), QStringLiteral("click"), QStringLiteral("1")});
    }
    // No panel of ours over the area: bar, preview and handles all lie outside it.
    const QList<QByteArray> parts = shown->split('|');
    // The fields are split by '|': the second is the bar, the third the preview or "-" when there
    // is none, and the fourth the handles, separated by ';'.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_FALSE(rectFrom(parts[1])->intersects(*area)) << "bar " << parts[1].toStdString();
    if (parts[2] != "-") {
        EXPECT_FALSE(rectFrom(parts[2])->intersects(*area)) << "preview " << parts[2].toStdString();
    }
    for (const QByteArray& handle : parts[3].split(';')) {
        if (!handle.isEmpty()) {
            EXPECT_FALSE(rectFrom(handle)->intersects(*area)) << "handle " << handle.toStdString();
        }
    }

    if (c.scrolling == Scrolling::userDown || c.scrolling == Scrolling::userUp) {
        // A wheel turned before the first frame moves the page out of the picture's start.
        ASSERT_TRUE(probe.waitFor("stitched")) << probe.errors().toStdString();
        // X11 reports the wheel as buttons, 5 for a click down and 4 for a click up.
        const QString button = c.scrolling == Scrolling::userDown ? QStringLiteral("5") : QStringLiteral("4");
        // Wheel events go to the window under the pointer, so it has to rest over the page before
        // the first click.
        const QPoint middle = area->center();
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
        // One wheel click at a time, as a hand turns it, until the page has ended.
        for (int click = 0; click < 60; ++click) {
            desktop.run(QStringLiteral("xdotool"), {QStringLiteral("click"), button});
            // Gives the capture time to see the page between two clicks; the 60 clicks take at
            // least 9 seconds.
            QThread::msleep(150);
        }
        // The last position has to be read before Return ends the capture. Return does so only
        // while the bar has the keyboard, and no step here activates the page's window.
        QThread::msleep(400);
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    const auto result = probe.waitFor("result ", 60000);
    ASSERT_TRUE(result) << probe.lines().join('\n').toStdString() << probe.errors().toStdString();
    EXPECT_TRUE(result->contains("followUp=none"));
    QImage expected(whole);
    QImage actual(stitched);
    ASSERT_FALSE(expected.isNull());
    ASSERT_FALSE(actual.isNull());
    EXPECT_EQ(firstDifference(expected, actual), "") << "header once at the top, every row once, footer once at the bottom";
    // Saved outside the temporary folder, which is deleted when the test ends.
    if (!firstDifference(expected, actual).empty())
        actual.save(QStringLiteral("/tmp/scrolling-%1.png").arg(QString::fromLatin1(c.name)));
    probe.finish();
    page.finish();
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ways, ScrollingEndToEndTest,
                         ::testing::Values(Case{"auto", Scrolling::automatic}, Case{"autoByButton", Scrolling::autoByButton},
                                           Case{"userDown", Scrolling::userDown},
                                           Case{"userUp", Scrolling::userUp}),
                         [](const auto& info) { return std::string(info.param.name); });

// One page serves four captures in turn, each with a probe of its own, and the same keys are tried
// with the keyboard at the page or at the bar.
TEST(ScrollingEndToEndKeysTest, EscapeAndCtrlCWorkWhereverTheKeyboardIsReturnOnlyOnOurBar)
{
    PrivateDesktop desktop({QSize(1280, 800)});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    QTemporaryDir folder;
    ProbeProcess page(desktop, QStringLiteral(SCROLLING_PAGE_PATH),
                      {QStringLiteral("40"), folder.filePath(QStringLiteral("whole.png"))});
    const auto ready = page.waitFor("ready ");
    ASSERT_TRUE(ready) << page.errors().toStdString();
    const auto area = rectFrom(*ready);
    ASSERT_TRUE(area);
    const QStringList arguments{QString::number(area->x()), QString::number(area->y()),
                                QString::number(area->width()), QString::number(area->height()),
                                folder.filePath(QStringLiteral("stitched.png"))};
    struct Case {
        const char* name;
        bool pageHasKeyboard;
        QStringList keys;
        QByteArray expected;
    };
    // Nothing scrolls here, so a result keeps the size of a single frame, 360 by 470. In the third
    // case a Return that finished the capture would print a result; "nothing" shows that it was
    // still open for the Escape after it.
    const Case cases[] = {
        {"Ctrl+C in the page", true, {QStringLiteral("ctrl+c")}, "result 360x470 followUp=copy"},
        {"Escape in the page", true, {QStringLiteral("Escape")}, "nothing"},
        // A Return typed into the page (a search field) is the page's: the capture goes on.
        {"Return in the page", true, {QStringLiteral("Return"), QStringLiteral("Escape")}, "nothing"},
        {"Return on the bar", false, {QStringLiteral("Return")}, "result 360x470 followUp=none"},
    };
    for (const Case& c : cases) {
        ProbeProcess probe(desktop, QStringLiteral(SCROLLING_PROBE_PATH), arguments);
        ASSERT_TRUE(probe.waitFor("shown ")) << probe.errors().toStdString();
        // A finish or a copy needs an image, so no key is sent before the first frame is stitched.
        ASSERT_TRUE(probe.waitFor("stitched")) << probe.errors().toStdString();
        // The bar takes the keyboard as the capture starts.
        ASSERT_TRUE(probe.waitFor("keyboard ours")) << c.name << ": " << probe.lines().join('\n').toStdString();
        // Only after the bar has been seen to take the keyboard: activated earlier, the page could
        // lose it to the bar again.
        if (c.pageHasKeyboard) {
            // With --sync, xdotool returns once the window is active, so the keys that follow
            // reach the page.
            ASSERT_EQ(desktop.run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Long page$"),
                                   QStringLiteral("windowactivate"), QStringLiteral("--sync")}),
                      0)
                << c.name;
        }
        desktop.run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + c.keys);
        // The probe is through with the capture by then, so its lines hold the outcome. The
        // expected text must equal a whole line, not just a part of one.
        ASSERT_TRUE(probe.waitFor("idle", 20000)) << c.name;
        EXPECT_TRUE(probe.lines().contains(c.expected)) << c.name << ": " << probe.lines().join('\n').toStdString();
        probe.finish();
    }
    page.finish();
}
