/*
 * Checks LabelLayer through the frames it reports and through the pixels it paints into an
 * in-memory image. The sizing and placement tests call show() with a text, an optional colour, the
 * rectangle to sit under and the bounds to stay in, then compare geometry; the painting test
 * samples colours. The last test installs the layer on a real widget and records which regions are
 * repainted, so it needs a running QApplication and a window that can be exposed.
 */
#include "Tarnwick/SharedUI/LabelLayer.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

const QRectF bounds(0, 0, 800, 600);

// The canvas has the size of the bounds, so label coordinates are pixel coordinates, and a pixel
// still in the background colour was left alone by the label.
QImage painted(const LabelLayer& label, const QColor& background = Qt::white)
{
    QImage canvas(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(background);
    QPainter painter(&canvas);
    label.paint(painter);
    return canvas;
}

// Remembers the region of every paint.
class PaintRecorder : public QWidget {
public:
    QRegion painted;

protected:
    // Regions add up, since a move may arrive as one paint event or as several. A test resets
    // painted before the step it wants to observe.
    void paintEvent(QPaintEvent* event) override { painted += event->region(); }
};

} // namespace

TEST(LabelLayerTest, StartsHiddenAndPaintsNothing)
{
    LabelLayer label;
    EXPECT_TRUE(label.isHidden());
    EXPECT_TRUE(label.area().isEmpty());
    const QImage canvas = painted(label);
    EXPECT_EQ(canvas.pixelColor(400, 300), QColor(Qt::white));
}

TEST(LabelLayerTest, SizesItselfToItsText)
{
    LabelLayer label;
    label.show(QStringLiteral("1920 × 1080"), std::nullopt, QRectF(100, 100, 200, 50), bounds);
    const double w = label.textFrame().width();
    EXPECT_GT(w, 0);
    EXPECT_EQ(w, std::ceil(w)) << "whole points";
    // 8 points of margin on both sides of the text; the height is 3 + 16 + 3 = 22.
    EXPECT_EQ(label.frame().size(), QSizeF(8 + w + 8, 22));
    EXPECT_EQ(label.textFrame(), QRectF(8, 3, w, 16));
    EXPECT_EQ(label.swatchFrame().size(), QSizeF(0, 0)) << "no colour, no swatch";

    label.show(QStringLiteral("#1E1E1E"), QColor(30, 30, 30), QRectF(100, 100, 200, 50), bounds);
    const double hexWidth = label.textFrame().width();
    // The swatch pushes the text to the right: 6 margin + 14 swatch + 6 gap = 26, and 8 points
    // follow the text.
    EXPECT_EQ(label.frame().size(), QSizeF(26 + hexWidth + 8, 22));
    EXPECT_EQ(label.swatchFrame(), QRectF(6, 4, 14, 14));
    EXPECT_EQ(label.textFrame(), QRectF(26, 3, hexWidth, 16));

    label.show(QStringLiteral("16:9 · 3840 × 2160"), std::nullopt, QRectF(100, 100, 200, 50), bounds);
    EXPECT_GT(label.textFrame().width(), w) << "a longer text makes a wider label";
}

TEST(LabelLayerTest, StaysUnderItsRectangleAndInsideTheBounds)
{
    LabelLayer label;
    // The width of the label for this text, measured once.
    label.show(QStringLiteral("640 × 480"), std::nullopt, QRectF(), bounds);
    // The text width depends on the font, so the expected positions are written in terms of W
    // instead of fixed numbers.
    const double W = label.frame().width();
    const struct {
        QRectF below;
        QRectF bounds;
        QPointF expected;
        const char* what;
    } cases[] = {
        {{100, 100, 200, 50}, bounds, {200 - W / 2, 156}, "centred 6 points under the rectangle"},
        {{100, 500, 200, 100}, bounds, {200 - W / 2, 572}, "rectangle on the bottom edge: inside, 6 above it"},
        {{100, 100, 200, 468}, bounds, {200 - W / 2, 574}, "ending exactly 4 points above the bottom still fits"},
        {{100, 100, 200, 468.5}, bounds, {200 - W / 2, 540.5}, "half a point lower does not"},
        {{0, 100, 10, 10}, bounds, {4, 116}, "left edge: 4 points in"},
        {{790, 100, 10, 10}, bounds, {800 - W - 4, 116}, "right edge: 4 points in"},
        {{0, 100, 10, 10}, {0, 0, W, 600}, {-4, 116}, "no room at all: the right edge wins"},
    };
    // The label's top is the rectangle's bottom + 6, as long as its 22 points end at least 4 above
    // the bottom of the bounds: 568 + 6 + 22 = 596 fits under 600. From 568.5 it would end at
    // 596.5, so it goes inside, at 568.5 - 6 - 22 = 540.5. In bounds just W wide, both side
    // margins cannot hold, and the right one gives W - W - 4 = -4.
    for (const auto& c : cases) {
        label.show(QStringLiteral("640 × 480"), std::nullopt, c.below, c.bounds);
        EXPECT_DOUBLE_EQ(label.frame().x(), c.expected.x()) << c.what;
        EXPECT_DOUBLE_EQ(label.frame().y(), c.expected.y()) << c.what;
        EXPECT_FALSE(label.isHidden()) << c.what;
    }
}

TEST(LabelLayerTest, PaintsAPillWithSwatchAndWhiteText)
{
    LabelLayer label;
    label.show(QStringLiteral("#FF0000"), QColor(255, 0, 0), QRectF(300, 100, 200, 50), bounds);
    const QImage canvas = painted(label);
    const QPointF pill = label.frame().topLeft();

    // The pill: black at 75 % over white.
    const QColor inside = canvas.pixelColor((pill + QPointF(label.frame().width() - 4, 2)).toPoint());
    // A quarter of the white is left: 255 × 0.25 = 63.75. The tolerance covers rounding.
    EXPECT_NEAR(inside.red(), 64, 2);
    EXPECT_EQ(inside.red(), inside.blue());
    // The swatch in its colour, with a light border.
    const QRectF swatch = label.swatchFrame().translated(pill);
    EXPECT_EQ(canvas.pixelColor(swatch.center().toPoint()), QColor(255, 0, 0));
    // This is the top pixel row of the swatch. Pure red has no green in it, so green found here
    // comes from the border.
    const QColor border = canvas.pixelColor(QPoint(int(swatch.center().x()), int(swatch.top())));
    EXPECT_GT(border.green(), 150) << "white border over the red";
    // Bright text pixels inside the text frame, none in the pill's margin.
    const QRect text = label.textFrame().translated(pill).toAlignedRect();
    // The pill behind the text has a green of about 64, so a value above 200 comes from the
    // glyphs.
    int bright = 0;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x)
            bright += canvas.pixelColor(x, y).green() > 200 ? 1 : 0;
    }
    EXPECT_GT(bright, 10);
    // Outside the pill, nothing was painted.
    EXPECT_EQ(canvas.pixelColor((pill + QPointF(-3, 11)).toPoint()), QColor(Qt::white));
    // The pill is 22 points high, so 25 lies 3 points below it.
    EXPECT_EQ(canvas.pixelColor((pill + QPointF(10, 25)).toPoint()), QColor(Qt::white));

    label.setHidden(true);
    EXPECT_EQ(painted(label).pixelColor(swatch.center().toPoint()), QColor(Qt::white));
}

TEST(LabelLayerTest, MovingRepaintsWhereItWasAndWhereItGoes)
{
    PaintRecorder host;
    host.resize(bounds.size().toSize());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    LabelLayer label;
    label.install(&host);
    label.show(QStringLiteral("100 × 100"), std::nullopt, QRectF(100, 100, 100, 100), bounds);
    const QRect first = label.frame().toAlignedRect();
    // Lets the first paint arrive before the record is cleared. Arriving later, it could pass for
    // the repaint of the old place that is checked below.
    QApplication::processEvents();
    host.painted = QRegion();

    label.show(QStringLiteral("100 × 100"), std::nullopt, QRectF(500, 300, 100, 100), bounds);
    const QRect second = label.frame().toAlignedRect();
    // QRegion::contains with a rectangle is true as soon as the two overlap, so this asks for some
    // repaint there, not for full coverage. For the untouched square below, the same rule makes
    // the check strict: not one of its pixels may be painted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.painted.contains(second); }, 5000));
    EXPECT_TRUE(host.painted.contains(first)) << "the old place is cleared";
    EXPECT_FALSE(host.painted.contains(QRect(0, 500, 50, 50))) << "only the label's areas";

    host.painted = QRegion();
    // Hiding must cause a repaint as well, or the label's last picture would stay on the host.
    label.setHidden(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.painted.contains(second); }, 5000));
}
