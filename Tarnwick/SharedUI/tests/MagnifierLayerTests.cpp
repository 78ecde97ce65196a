/*
 * Checks MagnifierLayer, a loupe with a read-out label, by painting it onto a grey in-memory
 * canvas and comparing pixels and frames. Each test calls show() with the pointer's position, the
 * image pixel under it, the image, the bounds and a flag for coordinates in the read-out. The
 * helpers work out independently which image pixel a cell has to show, and compare the middle of
 * the cells with it exactly. Position and pixel are separate inputs: the first places the loupe,
 * the second selects its content.
 */
#include "Tarnwick/SharedUI/MagnifierLayer.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

const QRectF layerBounds(0, 0, 800, 600);
// The loupe is 135 points wide with 15 cells, which makes 9 points a cell.
constexpr int cell = MagnifierLayer::cellSide;

// Every pixel a colour of its own, so that any blending between neighbours shows.
QImage noise(int width, int height, quint32 seed = 7)
{
    // The seed is fixed, so a failure shows the same colours on the next run.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256))));
    }
    return image;
}

QImage filled(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QImage painted(const MagnifierLayer& magnifier, qreal ratio = 1)
{
    QImage canvas((layerBounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, so that it draws in points: at ratio 2 the canvas is 1600
    // × 1200 pixels, but the layer still paints into 800 × 600 points.
    canvas.setDevicePixelRatio(ratio);
    // Mid grey differs from the white border and from the black shown beyond the image, so
    // untouched pixels can be told from both.
    canvas.fill(QColor(128, 128, 128));
    QPainter painter(&canvas);
    magnifier.paint(painter);
    return canvas;
}

// What the loupe's cell (i, j) must show: the image pixel it stands for, black off the image.
QColor expectedCell(const QImage& image, QPoint pixel, int i, int j)
{
    // Cell (7, 7) is the middle one and shows the pixel itself. For pixel (0, 47), cell (6, 7)
    // stands for (-1, 47), which is off the image and therefore black.
    const QPoint source = pixel + QPoint(i - 7, j - 7);
    return image.rect().contains(source) ? image.pixelColor(source) : QColor(Qt::black);
}

// Whether a point of the loupe (relative to its frame) lies clear of its rounded border.
bool clearOfBorder(QPointF p)
{
    constexpr double radius = 10;
    constexpr double clearance = 3;
    const double side = MagnifierLayer::side;
    // The point is clamped to the rectangle 10 points inside the loupe. Near a corner this gives
    // the centre of the rounding arc, and the distance to it must be at most 10 - 3 = 7. For (3.5,
    // 3.5) the distance is 6.5 × √2 ≈ 9.2, so that point is skipped; (5.5, 5.5) with 6.4 is kept.
    // Away from the corners, the distance to the straight edges decides.
    const QPointF corner(p.x() < radius ? radius : p.x() > side - radius ? side - radius : p.x(),
                         p.y() < radius ? radius : p.y() > side - radius ? side - radius : p.y());
    const QPointF d = p - corner;
    return std::hypot(d.x(), d.y()) <= radius - clearance && p.x() >= clearance && p.y() >= clearance
        && p.x() <= side - clearance && p.y() <= side - clearance;
}

// The cell's inner pixels, away from the grid lines, the middle cell's frame and the
// border, in device pixels; every one of them must be the cell's colour exactly.
void expectCellsMatch(const QImage& canvas, const QRectF& frame, const QImage& image, QPoint pixel, qreal ratio)
{
    const int c = int(cell * ratio);
    // pixelColor() counts device pixels, so the frame, which is in points, is scaled by the ratio
    // first.
    const QPoint origin = (frame.topLeft() * ratio).toPoint();
    int mismatches = 0;
    int checked = 0;
    for (int j = 0; j < MagnifierLayer::cells; ++j) {
        for (int i = 0; i < MagnifierLayer::cells; ++i) {
            const QColor expected = expectedCell(image, pixel, i, j);
            // Nine samples around the middle of the cell: offsets 3, 4 and 5 for a 9-pixel cell,
            // 8, 9 and 10 for an 18-pixel one.
            for (const int dy : {c / 2 - 1, c / 2, c / 2 + 1}) {
                for (const int dx : {c / 2 - 1, c / 2, c / 2 + 1}) {
                    const QPoint at(i * c + dx, j * c + dy);
                    // The half moves the test from the pixel's corner to its middle; dividing by
                    // the ratio turns device pixels back into points.
                    if (!clearOfBorder((QPointF(at) + QPointF(0.5, 0.5)) / ratio))
                        continue;
                    ++checked;
                    const QColor seen = canvas.pixelColor(origin + at);
                    // Every mismatch is counted, but just the first four are written out, so a
                    // shifted picture does not flood the log.
                    if (seen != expected && ++mismatches < 5)
                        ADD_FAILURE() << "cell " << i << "," << j << " shows " << seen.name().toStdString()
                                      << " instead of " << expected.name().toStdString();
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Guards against passing because too much was skipped. 15 × 15 cells with 9 samples are 2025;
    // even without the four corner cells 1989 remain, and more than that must have been compared.
    EXPECT_GT(checked, 15 * 15 * 9 - 4 * 9);
}

} // namespace

TEST(MagnifierLayerTest, ShowsTheFifteenPixelsAroundThePointerEnlargedWithoutSmoothing)
{
    const QImage image = noise(64, 48);
    MagnifierLayer magnifier;
    EXPECT_FALSE(magnifier.isVisible());
    magnifier.show(QPointF(100, 80), QPoint(30, 20), image, layerBounds, false);
    ASSERT_TRUE(magnifier.isVisible());
    EXPECT_EQ(magnifier.patch().size(), QSize(15, 15));
    // The loupe starts 20 points right of and below the pointer: 100 + 20 and 80 + 20.
    EXPECT_EQ(magnifier.frame(), QRectF(120, 100, 135, 135));
    expectCellsMatch(painted(magnifier), magnifier.frame(), image, QPoint(30, 20), 1);
}

TEST(MagnifierLayerTest, CellsStaySharpOnADoubleDensityScreen)
{
    const QImage image = noise(64, 48, 11);
    MagnifierLayer magnifier;
    magnifier.show(QPointF(100, 80), QPoint(30, 20), image, layerBounds, false);
    expectCellsMatch(painted(magnifier, 2), magnifier.frame(), image, QPoint(30, 20), 2);
}

TEST(MagnifierLayerTest, BeyondTheImageIsBlackAndTheReadOutKeepsTheCentre)
{
    const QImage image = noise(64, 48, 3);
    MagnifierLayer magnifier;
    // The bottom left pixel of the 64 × 48 image: the seven columns left of the middle cell and
    // the seven rows under it fall off the image.
    magnifier.show(QPointF(100, 80), QPoint(0, 47), image, layerBounds, false);
    expectCellsMatch(painted(magnifier), magnifier.frame(), image, QPoint(0, 47), 1);
    const QColor centre = image.pixelColor(0, 47);
    // QColor::name() gives lower-case hex digits, while the read-out shows capitals.
    EXPECT_EQ(magnifier.label().text(), centre.name(QColor::HexRgb).toUpper());
    EXPECT_EQ(magnifier.label().color(), centre);
}

TEST(MagnifierLayerTest, PaintsGridFrameAndBorder)
{
    MagnifierLayer magnifier;
    // An entirely black image, so light pixels inside the loupe can come only from what is drawn
    // over the cells.
    magnifier.show(QPointF(100, 80), QPoint(30, 20), filled(64, 48, QColor(0, 0, 0)), layerBounds, false);
    const QImage canvas = painted(magnifier);
    const QPoint origin = magnifier.frame().topLeft().toPoint();
    // Border: white along the edge, and the grey host outside the rounded corner.
    EXPECT_EQ(canvas.pixelColor(origin + QPoint(60, 0)), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(origin + QPoint(0, 60)), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(origin), QColor(128, 128, 128));
    // Grid: a faint light line between cells over black.
    const QColor line = canvas.pixelColor(origin + QPoint(4 * cell, 4 * cell + 4));
    EXPECT_GT(line.red(), 0);
    EXPECT_LT(line.red(), 60);
    // The middle cell's white frame.
    EXPECT_GT(canvas.pixelColor(origin + QPoint(7 * cell, 7 * cell + 4)).red(), 150);
    // The middle cell is framed, not filled: its centre still shows the image.
    EXPECT_EQ(canvas.pixelColor(origin + QPoint(7 * cell + 4, 7 * cell + 4)), QColor(Qt::black));
}

TEST(MagnifierLayerTest, SitsBesideThePointerAndFlipsAtTheEdges)
{
    const QImage image = filled(64, 48, Qt::red);
    const struct {
        QPointF point;
        QPointF expected;
        double labelTop;
        const char* what;
    } cases[] = {
        {{100, 80}, {120, 100}, 241, "right of and under the pointer"},
        {{700, 80}, {545, 100}, 241, "near the right edge: left of it"},
        {{645, 80}, {665, 100}, 241, "ending exactly on the right edge still fits"},
        {{100, 500}, {120, 345}, 486, "near the bottom: above it"},
        {{100, 415}, {120, 435}, 542, "ending 30 points above the bottom fits; its read-out goes inside"},
        {{790, 590}, {635, 435}, 542, "in the corner: both"},
    };
    // The loupe goes 20 points past the pointer and flips when it would leave the bounds: 700 + 20
    // + 135 = 855 is over 800, so it starts at 700 - 20 - 135 = 545. For the pointer at y = 415 it
    // ends at 570; a 22-point read-out from 576 would end at 598, past the label's limit of 596,
    // so it goes inside at 570 - 6 - 22 = 542.
    for (const auto& c : cases) {
        MagnifierLayer magnifier;
        magnifier.show(c.point, QPoint(10, 10), image, layerBounds, false);
        EXPECT_EQ(magnifier.frame(), QRectF(c.expected, QSizeF(135, 135))) << c.what;
        // The read-out 6 points under the loupe, or inside its bottom edge.
        EXPECT_DOUBLE_EQ(magnifier.label().frame().top(), c.labelTop) << c.what;
        EXPECT_TRUE(layerBounds.contains(magnifier.label().frame())) << c.what;
    }
}

TEST(MagnifierLayerTest, ReadOutWithCoordinatesOrWithASwatch)
{
    const QImage image = filled(1024, 768, QColor(0x1E, 0x1E, 0x1E));
    MagnifierLayer magnifier;
    // The coordinates come from the pointer's position with the fraction cut off, not rounded:
    // 300.9 is shown as 300. The pixel only chooses the colour, and x = 1025 lies outside the
    // 1024-pixel-wide image.
    magnifier.show(QPointF(512.7, 300.9), QPoint(1025, 601), image, layerBounds, true);
    EXPECT_EQ(magnifier.label().text(), QStringLiteral("512, 300  #000000")) << "pixel off the image: black";

    magnifier.show(QPointF(512.7, 300.9), QPoint(1023, 601), image, layerBounds, true);
    EXPECT_EQ(magnifier.label().text(), QStringLiteral("512, 300  #1E1E1E"));
    // With coordinates the label gets no colour, and so no swatch; without them it gets the colour
    // of the pixel.
    EXPECT_EQ(magnifier.label().color(), std::nullopt);
    EXPECT_EQ(magnifier.label().swatchFrame().width(), 0);

    magnifier.show(QPointF(512.7, 300.9), QPoint(1023, 601), image, layerBounds, false);
    EXPECT_EQ(magnifier.label().text(), QStringLiteral("#1E1E1E"));
    EXPECT_EQ(magnifier.label().color(), QColor(0x1E, 0x1E, 0x1E));
    EXPECT_FALSE(magnifier.label().isHidden());
}

TEST(MagnifierLayerTest, NoImageHidesLoupeAndReadOut)
{
    MagnifierLayer magnifier;
    magnifier.show(QPointF(100, 80), QPoint(3, 3), filled(64, 48, Qt::red), layerBounds, false);
    ASSERT_TRUE(magnifier.isVisible());
    // Shown first and then given a null image, so this covers a visible loupe being taken away and
    // not merely one that never appeared.
    magnifier.show(QPointF(100, 80), QPoint(3, 3), QImage(), layerBounds, false);
    EXPECT_FALSE(magnifier.isVisible());
    EXPECT_TRUE(magnifier.label().isHidden());
    EXPECT_TRUE(magnifier.area().isEmpty());
    // (150, 150) lay inside the loupe's former frame, which began at (120, 100).
    EXPECT_EQ(painted(magnifier).pixelColor(150, 150), QColor(128, 128, 128));

    magnifier.show(QPointF(100, 80), QPoint(3, 3), filled(64, 48, Qt::red), layerBounds, false);
    magnifier.hide();
    EXPECT_FALSE(magnifier.isVisible());
    EXPECT_TRUE(magnifier.label().isHidden());
}
