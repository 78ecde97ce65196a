// The picture bar and the crop bar in a window over a real canvas, driven with the real
// pointer and keys on a desktop of the test's own.
#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brackwen::testing;

namespace {

// Takes at most count leading fields, so trailing text such as the size label after the numbers
// never reaches toInt. A shorter line gives a shorter list, which callers that index it must allow
// for, and a field that is no number becomes 0.
QList<int> numbersIn(const QByteArray& line, int count)
{
    QList<int> values;
    for (const QByteArray& part : line.split(' ').mid(0, count))
        values.append(part.toInt());
    return values;
}

// The pause of 60 ms between keys gives the window time to act on one key before the next arrives.
// The result is xdotool's own, with 0 for success.
int key(const PrivateDesktop& desktop, const QStringList& keys)
{
    return xdotool(desktop, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
}

// Move and click are chained in one xdotool run, so the click lands where the pointer has just
// been put.
int clickAt(const PrivateDesktop& desktop, QPoint point)
{
    return xdotool(desktop, {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                             QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

TEST(PictureBarsOnAPrivateDesktop, TheBarErasesADraggedAreaAndTheCropBarCropsToSixteenByNine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    X11Client x(desktop.name());
    ProbeProcess editor(desktop, QStringLiteral(PICTURE_PROBE_PATH), {QStringLiteral("window"), folder.path()});
    const auto window = editor.waitFor("window ");
    ASSERT_TRUE(window) << editor.errors().toStdString();
    const auto map = editor.waitFor("map ");
    ASSERT_TRUE(map) << editor.errors().toStdString();
    // The line carries the picture's origin on the screen and its scale. Checking for three parts
    // first keeps the indexing below within bounds.
    const QList<QByteArray> mapParts = map->split(' ');
    ASSERT_EQ(mapParts.size(), 3);
    const QPoint origin(mapParts[0].toInt(), mapParts[1].toInt());
    const double scale = mapParts[2].toDouble();
    ASSERT_EQ(scale, 0.5);
    // Turns picture pixels into screen points. At the scale of 0.5 picture point (300, 300) lies
    // 150 right of and 150 below the origin.
    const auto screen = [&](int px, int py) { return origin + QPoint(int(px * scale), int(py * scale)); };

    ASSERT_EQ(key(desktop, {QStringLiteral("ctrl+shift+e"), QStringLiteral("m")}), 0);
    // Around the yellow patch (400, 400, 200 × 100), with the blue all round it.
    ASSERT_EQ(drag(desktop, screen(300, 300), screen(700, 600)), 0);
    const auto placed = editor.waitFor("placed ");
    ASSERT_TRUE(placed) << "no bar over the selection: " << editor.lines().join('\n').toStdString();
    // Ten numbers come before the label: x, y, width and height of the bar, the same four for the
    // selection, then the point to click for erasing.
    const QList<int> v = numbersIn(*placed, 10);
    const QRect bar(v[0], v[1], v[2], v[3]);
    const QRect selection(v[4], v[5], v[6], v[7]);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
    // the gap of 8 is measured.
    EXPECT_EQ(bar.bottom() + 1 + 8, selection.top()) << "8 above the selection";
    // QRect::center() rounds to whole pixels, so the two centres may differ by one.
    EXPECT_LE(std::abs(bar.center().x() - selection.center().x()), 1) << "centred on it";
    // The label counts picture pixels, not screen pixels: 700 - 300 = 400 wide and 600 - 300 = 300
    // high, although the drag covered half of that on the screen.
    EXPECT_TRUE(placed->endsWith("400 × 300 px")) << placed->toStdString();

    ASSERT_EQ(clickAt(desktop, QPoint(v[8], v[9])), 0);
    const auto erased = editor.waitFor("step Erase ");
    ASSERT_TRUE(erased) << editor.lines().join('\n').toStdString();
    // What follows the step's name is the path of an image holding the picture after that step.
    const QImage picture(QString::fromUtf8(*erased));
    ASSERT_EQ(picture.size(), QSize(1000, 1000));
    const QColor edge(40, 90, 160);
    // Two corners and the middle of the former yellow patch, where (599, 499) is its last pixel,
    // then two points near the corners of the selection. All must now match the blue around them.
    for (const QPoint& inside : {QPoint(400, 400), QPoint(500, 450), QPoint(599, 499), QPoint(310, 310), QPoint(690, 590)})
        EXPECT_EQ(picture.pixelColor(inside), edge) << inside.x() << ',' << inside.y();
    EXPECT_EQ(picture.pixelColor(100, 100), edge);

    // Back to marks, then the crop tool.
    ASSERT_EQ(key(desktop, {QStringLiteral("Return"), QStringLiteral("k")}), 0);
    // The crop starts as the whole picture, which gives the proportions below a known width to
    // work from.
    ASSERT_TRUE(editor.waitFor("crop 1000 × 1000 px")) << editor.lines().join('\n').toStdString();
    const auto ratio = editor.waitFor("ratio ");
    ASSERT_TRUE(ratio);
    const QList<int> r = numbersIn(*ratio, 2);
    ASSERT_EQ(clickAt(desktop, QPoint(r[0], r[1])), 0);
    // "16:9" is the sixth of the proportions.
    ASSERT_EQ(key(desktop, {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                            QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}),
              0);
    // The full width stays and the height follows from it: 1000 × 9 / 16 = 562.5, cut to 562.
    ASSERT_TRUE(editor.waitFor("crop 1000 × 562 px")) << editor.lines().join('\n').toStdString();
    ASSERT_EQ(key(desktop, {QStringLiteral("Return")}), 0);
    const auto cropped = editor.waitFor("step Crop ");
    ASSERT_TRUE(cropped) << editor.lines().join('\n').toStdString();
    EXPECT_EQ(QImage(QString::fromUtf8(*cropped)).size(), QSize(1000, 562));
}

TEST(PictureBarsOnAPrivateDesktop, UnderAGermanLocaleTheStepperWritesADecimalComma)
{
    PrivateDesktop desktop({});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    // A null result means the variable was not set, while an empty one means it was set to
    // nothing. The restore below depends on that difference.
    const QByteArray was = qgetenv("LC_ALL");
    qputenv("LC_ALL", "de_DE.UTF-8");
    ProbeProcess probe(desktop, QStringLiteral(PICTURE_PROBE_PATH), {QStringLiteral("stepper"), QStringLiteral("2.5")});
    // The probe takes its environment when it is started, so the old value can return at once.
    // Left in place, the German locale would reach later tests in this process.
    if (was.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", was);
    const auto field = probe.waitFor("field ");
    ASSERT_TRUE(field) << probe.errors().toStdString();
    EXPECT_EQ(*field, QByteArray("2,5"));
}
