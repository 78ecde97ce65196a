/*
 * Draws annotations through QPainter onto small images and checks single pixels, counts of
 * matching pixels, ink bounds and stored golden images. Tests that look for shadows or ink use a
 * transparent canvas, where alpha shows what was painted; those about colour use an opaque ground.
 * Plain marks go through ShapeDrawing, pointers through PointerDrawing and redactions through
 * RedactionDrawing, which also needs the base picture and a shared effects object. Several tests
 * close the painter, by scope or by end(), before they read pixels.
 */
#include "tests/support/GoldenImage.h"
#include "MarkScenes.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/PointerDrawing.h"
#include "Tarnwick/EditorModel/Rendering/RedactionDrawing.h"
#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"
#include "Tarnwick/EditorModel/Rendering/ShapeDrawing.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarnwick;
using scenes::mark;

namespace {

// Marks keep their own coordinates at every zoom: the painter is scaled, and the canvas is told
// both the size and the zoom.
QImage drawn(const QList<Annotation>& marks, QSize size, double zoom = 1, QColor ground = QColor(236, 238, 240))
{
    QImage image = scenes::canvas(size, zoom, ground);
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    for (const Annotation& m : marks)
        ShapeDrawing::draw(m, painter);
    return image;
}

QImage transparent(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Each true result adds one to the count.
int countWhere(const QImage& image, const std::function<bool(QColor)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

bool faintGrey(QColor c)
{
    // Dark and translucent pixels count as shadow. The anti-aliased rim of a blue mark does not,
    // since pixelColor gives the colour with alpha divided out and its blue channel stays high.
    return c.alpha() > 0 && c.alpha() < 90 && c.red() < 30 && c.green() < 30 && c.blue() < 30;
}

} // namespace

TEST(ShapeDrawing, MarksWithAShadowCastItAndTheOthersDoNot)
{
    // On a transparent canvas a shadow shows as faint black pixels around the mark.
    const struct {
        Shape shape;
        bool shadow;
    } cases[] = {
        {Shape::Arrow{{20, 50}, {150, 50}, std::nullopt}, true},
        {Shape::Line{{20, 50}, {150, 50}}, true},
        {Shape::Rectangle{{30, 20, 110, 60}, true}, true},
        {Shape::Rectangle{{30, 20, 110, 60}, false}, true},
        {Shape::Ellipse{{30, 20, 110, 60}}, true},
        {Shape::Pencil{{{20, 40}, {80, 60}, {150, 40}}}, true},
        {Shape::Counter{{80, 50}, 4}, true},
        {Shape::Highlighter{{{20, 50}, {150, 50}}}, false},
        {Shape::Text{{20, 30}, QStringLiteral("Text"), 24, TextStyle::background}, false},
        {Shape::Magnifier{{20, 30, 30, 30}, {90, 10, 70, 70}}, false},
    };
    // The text case has a plate style. Plain text casts a soft shadow of its own, so it would not
    // fit the expectation here.
    for (const auto& c : cases) {
        QImage image = transparent({180, 100});
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            ShapeDrawing::draw(mark(1, c.shape, rgba::blue, 4), painter);
        }
        // More than 20 pixels are asked for, so a few stray edge pixels do not pass for a shadow.
        EXPECT_EQ(countWhere(image, faintGrey) > 20, c.shadow) << c.shape.caseName().data();
    }
}

TEST(ShapeDrawing, TheShadowRisesAboveTheMark)
{
    // A filled rectangle's shadow shows more above it than below (raised by 0.3 line widths).
    QImage image = transparent({120, 120});
    {
        QPainter painter(&image);
        ShapeDrawing::draw(mark(1, Shape::Rectangle{{30, 30, 60, 60}, true}, rgba::blue, 10), painter);
    }
    // The rectangle spans y = 30 to 90. The pixel centres 27.5 and 92.5 both lie 2.5 outside it,
    // so the difference in alpha comes from the shadow's shift, 0.3 × 10 = 3 pixels upwards.
    EXPECT_GT(image.pixelColor(60, 27).alpha(), image.pixelColor(60, 92).alpha() + 10);
}

TEST(ShapeDrawing, DrawingLeavesThePainterAsItWas)
{
    QImage image = transparent({100, 100});
    QPainter painter(&image);
    // Pen, brush and composition mode all differ from a new painter's defaults, so resetting them
    // instead of restoring them would be noticed.
    const QPen pen(Qt::green, 7, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::cyan);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    // One painter serves all the marks in turn, so a state left behind by any of them lasts until
    // the checks at the end, unless a later mark overwrites it.
    for (const Annotation& m : scenes::strokes(LineStyle::dashed) + scenes::labels(LineStyle::pencil))
        ShapeDrawing::draw(m, painter);
    ShapeDrawing::spotlight({{10, 10, 20, 20}}, {0, 0, 100, 100}, painter);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush(), QBrush(Qt::cyan));
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Plus);
}

TEST(ShapeDrawing, TheHighlighterMultipliesWhatLiesBeneath)
{
    const Annotation highlight = mark(1, Shape::Highlighter{{{10, 20}, {90, 20}}}, rgba::red, 4);
    const QImage onWhite = drawn({highlight}, {100, 40}, 1, Qt::white);
    const QImage onBlack = drawn({highlight}, {100, 40}, 1, Qt::black);
    // White × red at 0.45: (1, 0.45 × 0.231 + 0.55, 0.45 × 0.188 + 0.55).
    const QColor tinted = onWhite.pixelColor(50, 20);
    EXPECT_EQ(tinted.red(), 255);
    // Red's green channel is 59 / 255 ≈ 0.231, so the result is 0.654 × 255 ≈ 167. The blue
    // channel comes to 0.635 × 255 ≈ 162 in the same way.
    EXPECT_NEAR(tinted.green(), 167, 1);
    EXPECT_NEAR(tinted.blue(), 162, 1);
    // Multiplying leaves black as it is, whereas ordinary blending would tint it red.
    EXPECT_EQ(onBlack.pixelColor(50, 20), QColor(Qt::black));
    // Square caps reach 2.5 line widths (10 pixels) beyond the end points.
    EXPECT_NE(onWhite.pixelColor(2, 20), QColor(Qt::white));
    // The stroke is 5 × 4 = 20 wide around y = 20 and so begins at y = 10. Row 9 ends exactly
    // there and must stay untouched.
    EXPECT_EQ(onWhite.pixelColor(2, 9), QColor(Qt::white)) << "a width of 5 line widths";
}

TEST(ShapeDrawing, DashedLinesHaveGaps)
{
    const auto along = [](LineStyle style) {
        const QImage image = drawn({mark(1, Shape::Line{{10, 20}, {190, 20}}, rgba::black, 3, style)}, {200, 40});
        int dark = 0;
        // Samples 160 pixels along the middle of the line, keeping 10 away from both ends so that
        // the caps play no part.
        for (int x = 20; x < 180; ++x)
            dark += image.pixelColor(x, 20).red() < 100;
        return dark;
    };
    EXPECT_EQ(along(LineStyle::solid), 160);
    // The limits are loose on purpose of the pattern's exact lengths: some of the 160 pixels must
    // be gaps, and a good share must still be ink.
    EXPECT_LT(along(LineStyle::dashed), 150);
    EXPECT_GT(along(LineStyle::dashed), 60);
}

TEST(ShapeDrawing, PencilMarksAreInkedTheSameOnEveryRedraw)
{
    const QList<Annotation> pencil = scenes::strokes(LineStyle::pencil);
    const QImage once = drawn(pencil, {360, 220});
    // The irregular strokes have to come out identically for the same marks, or a drawing would
    // flicker whenever it is repainted.
    EXPECT_EQ(once, drawn(pencil, {360, 220}));
    // Without this check, a pencil style that was drawn as a plain solid line would pass as well.
    EXPECT_NE(once, drawn(scenes::strokes(LineStyle::solid), {360, 220}));
}

TEST(ShapeDrawing, ASinglePointPencilStrokeIsADot)
{
    const QImage image = drawn({mark(1, Shape::Pencil{{{20, 20}}}, rgba::black, 8)}, {40, 40});
    EXPECT_LT(image.pixelColor(20, 20).red(), 10);
    // This pixel's centre is about 3.5 from the point, just within half the line width of 4. The
    // higher limit leaves room for a soft edge.
    EXPECT_LT(image.pixelColor(23, 20).red(), 60);
}

TEST(ShapeDrawing, CounterNumbersContrastWithTheDisc)
{
    const auto numberPixels = [](RGBA color, QColor ink) {
        const QImage image = drawn({mark(1, Shape::Counter{{30, 30}, 7}, color, 6)}, {60, 60});
        return countWhere(image, [&](QColor c) {
            // Each channel may be off by up to 39, which takes in slightly blended glyph pixels.
            return std::abs(c.red() - ink.red()) < 40 && std::abs(c.green() - ink.green()) < 40
                && std::abs(c.blue() - ink.blue()) < 40;
        });
    };
    // Inside the disc of radius 25 only the number differs from the disc colour.
    EXPECT_GT(numberPixels(rgba::yellow, Qt::black), 40);
    EXPECT_GT(numberPixels(rgba::blue, Qt::white), 40);
    // The blue disc is itself far from black, so a dark number would show up in this count.
    EXPECT_LT(numberPixels(rgba::blue, Qt::black), 5);
}

TEST(ShapeDrawing, OverlappingSpotlightsLeaveOneClearArea)
{
    QImage image = scenes::canvas({200, 100}, 1, Qt::white);
    {
        QPainter painter(&image);
        // The two areas share x = 80 to 100 and y = 30 to 80.
        ShapeDrawing::spotlight({{20, 20, 80, 60}, {80, 30, 80, 60}}, {0, 0, 200, 100}, painter);
    }
    // If the holes were combined by the odd-even rule, the overlap would be dimmed again.
    EXPECT_EQ(image.pixelColor(90, 50), QColor(Qt::white)) << "where both overlap";
    EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::white));
    // This pixel lies in the second area only, the one before in the first only.
    EXPECT_EQ(image.pixelColor(150, 80), QColor(Qt::white));
    // Outside: white under black at 0.55.
    EXPECT_NEAR(image.pixelColor(180, 10).red(), 115, 1);
    // Below the first area and left of the second: the clear parts are the two rectangles, not the
    // box around both. White under the dimming is 0.45 × 255 ≈ 115.
    EXPECT_NEAR(image.pixelColor(40, 90).red(), 115, 1);
}

TEST(PointerDrawing, ATailOnAPlateIsThePlatesToDraw)
{
    const auto pointerOnly = [](TextStyle style) {
        Annotation label = mark(1, Shape::Text{{10, 10}, QStringLiteral("Tail"), 20, style}, rgba::red, 3);
        label.pointer = Pointer{{150, 90}, PointerKind::tail};
        QImage image = transparent({160, 100});
        QPainter painter(&image);
        PointerDrawing::draw(label, painter);
        // Painting has to be finished before the pixels are counted.
        painter.end();
        return std::pair{countWhere(image, [](QColor c) { return c.alpha() > 128; }),
                         PointerDrawing::plateTail(label).has_value()};
    };
    // For styles with a plate, draw paints nothing and plateTail returns the tail, so that plate
    // and tail can be filled as one outline. Painting it here as well would draw it twice.
    for (const TextStyle style : {TextStyle::background, TextStyle::pill, TextStyle::light, TextStyle::framed})
        EXPECT_EQ(pointerOnly(style), std::pair(0, true));
    // Without a plate there is nothing to merge with, so the pointer is drawn here and plateTail
    // is empty.
    for (const TextStyle style : {TextStyle::plain, TextStyle::outlined}) {
        const auto [inked, plate] = pointerOnly(style);
        EXPECT_GT(inked, 200);
        EXPECT_FALSE(plate);
    }
}

TEST(PointerDrawing, ATextTailStartsInsideItsPlate)
{
    const Rect box{10, 10, 100, 30};
    VectorPath plate;
    // Radius 15 is half the height, so both ends are half circles and the box's corners lie
    // outside the plate.
    plate.addRoundedRect(box, 15);
    // The tips lie far to the lower right, straight below, to the left, and close below the
    // rounded right end.
    for (const Point tip : {Point{200, 100}, Point{60, 150}, Point{-80, 25}, Point{108, 60}}) {
        const VectorPath tail = PointerDrawing::textTail(box, tip, plate);
        ASSERT_EQ(tail.points().size(), 4u);
        // The points run corner, tip, corner, base.
        const auto& p = tail.points();
        EXPECT_EQ(p[1], tip);
        EXPECT_TRUE(plate.contains(p[3], Qt::WindingFill)) << "the base";
        // The corners are pulled onto the plate (within a bisection step of its outline).
        for (const Point corner : {p[0], p[2]})
            EXPECT_TRUE(plate.contains(corner, Qt::WindingFill) || plate.strokeContains(corner, 0.01));
    }
    // A tip in the middle of the box leaves no tail to draw, which gives an empty path.
    EXPECT_TRUE(PointerDrawing::textTail(box, box.center(), plate).isEmpty());
}

TEST(PointerDrawing, ThinPointersAreDrawnTwoPixelsWide)
{
    // Line width 1: the pointer is 2 wide, its line max(1.2, 1.5) = 1.5 and its dot 3.2 in radius.
    Annotation counter = mark(1, Shape::Counter{{20, 20}, 1}, rgba::black, 1);
    counter.pointer = Pointer{{100, 20}, PointerKind::line};
    QImage image = transparent({120, 40});
    {
        QPainter painter(&image);
        PointerDrawing::draw(counter, painter);
    }
    // The pixel's centre is about 2.5 from the dot's centre, inside the radius of 3.2. Row 24
    // begins 4 below the centre and stays empty.
    EXPECT_GT(image.pixelColor(100, 22).alpha(), 200);
    EXPECT_EQ(image.pixelColor(100, 24).alpha(), 0);
    EXPECT_LT(image.pixelColor(70, 21).alpha(), 200) << "the line is thinner than the dot";
}

// The parameter is the zoom.
class MarkGoldens : public ::testing::TestWithParam<int> {};

TEST_P(MarkGoldens, Strokes)
{
    const int zoom = GetParam();
    for (const auto& [style, name] : {std::pair{LineStyle::solid, "solid"}, std::pair{LineStyle::dashed, "dashed"},
                                      std::pair{LineStyle::pencil, "pencil"}}) {
        // Zoom and style are part of the image's name, as in strokes-dashed-2x, so each
        // combination has its own golden.
        golden::expectMatches(drawn(scenes::strokes(style), {360, 220}, zoom),
                              QStringLiteral("strokes-%1-%2x").arg(QLatin1StringView(name)).arg(zoom));
    }
}

TEST_P(MarkGoldens, Labels)
{
    const int zoom = GetParam();
    golden::expectMatches(drawn(scenes::labels(std::nullopt), {380, 240}, zoom),
                          QStringLiteral("labels-%1x").arg(zoom));
    golden::expectMatches(drawn(scenes::labels(LineStyle::pencil), {380, 240}, zoom),
                          QStringLiteral("labels-pencil-%1x").arg(zoom));
}

TEST_P(MarkGoldens, RedactionsAndSpotlight)
{
    // Pixelate, blur and blackout over a synthetic screenshot with a fixed noise seed, a
    // spotlight dimming all of it but one area.
    const int zoom = GetParam();
    const QImage base = scenes::screenshot({300, 180});
    // One effects object serves all four redactions. Its seed is fixed because the noise has to be
    // the same in every run to match a stored image.
    RedactionEffects effects({20260101, {}});
    QImage image = scenes::canvas({300, 180}, zoom);
    {
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        painter.drawImage(QPoint(), base);
        // The last redaction reaches to (330, 210), past the 300 × 180 picture, so clipping at the
        // border is covered too.
        const QList<Annotation> redactions{
            mark(40, Shape::Redact{{10, 10, 120, 60}, RedactMode::pixelate}, rgba::black, 4),
            mark(41, Shape::Redact{{150, 20, 130, 70}, RedactMode::blur}, rgba::white, 4),
            mark(42, Shape::Redact{{20, 100, 90, 30}, RedactMode::blackout}, rgba::black, 4),
            mark(43, Shape::Redact{{250, 150, 80, 60}, RedactMode::pixelate}, rgba::blue, 4),
        };
        // The filters are given the unscaled base picture, not the canvas that has been painted so
        // far.
        for (const Annotation& r : redactions)
            RedactionDrawing::draw(r, base, effects, painter);
        // The spotlight comes last, so it dims the redactions along with the picture.
        ShapeDrawing::spotlight({{140, 95, 100, 60}}, {0, 0, 300, 180}, painter);
    }
    golden::expectMatches(image, QStringLiteral("redactions-%1x").arg(zoom));
}

INSTANTIATE_TEST_SUITE_P(Scales, MarkGoldens, ::testing::Values(1, 2),
                         [](const auto& info) { return QStringLiteral("x%1").arg(info.param).toStdString(); });

// The drawn bounds are where a mark's ink lies, to about a pixel: it never paints outside
// them (the canvas would cut it off), and around straight strokes and outlines they keep no
// room beside it (the canvas would grow for nothing). The faint shadow is not ink.
TEST(ShapeDrawing, DrawnBoundsHoldTheInkAndNoMore)
{
    QList<Annotation> marks;
    for (const LineStyle style : {LineStyle::solid, LineStyle::dashed, LineStyle::pencil}) {
        marks += scenes::strokes(style);
        marks += scenes::labels(style);
    }
    marks.append(mark(40, Shape::Arrow{{25, 25}, {175, 125}, std::nullopt}, rgba::red, 12));
    marks.append(mark(41, Shape::Arrow{{200, 40}, {30, 40}, std::nullopt}, rgba::blue, 2));
    // The shift leaves room on the left and above, so ink at negative coordinates is found and not
    // cut off by the image.
    const QPoint shift(80, 80);
    for (const Annotation& m : marks) {
        if (m.shape.is<Shape::Highlighter>())
            continue;
        QImage image = transparent(QSize(560, 420));
        QPainter painter(&image);
        painter.translate(shift);
        ShapeDrawing::draw(m, painter);
        painter.end();
        // Starts as a null rectangle, which a union ignores, and grows by each pixel with alpha
        // above 100. That threshold leaves the shadow out.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 100)
                    ink |= QRect(x, y, 1, 1);
        // Shifted back into the mark's own coordinates, to be comparable with the bounds.
        const QRectF inked = QRectF(ink.translated(-shift));
        const QRectF drawn = rects::toQt(AnnotationGeometry::drawnBounds(m));
        // The mark as JSON tells which one failed.
        const std::string what = QJsonDocument(m.toJson().value()).toJson(QJsonDocument::Compact).toStdString();
        // The first half of the contract: ink stays within the bounds, give or take 1.5 pixels. A
        // mark that left no ink fails too, since a null rectangle is not contained in anything.
        EXPECT_TRUE(drawn.adjusted(-1.5, -1.5, 1.5, 1.5).contains(inked)) << what;
        // Curves, freehand strokes, glyphs and tails lie within their boxes without filling them.
        const auto* arrow = m.shape.as<Shape::Arrow>();
        const bool boxed = m.shape.is<Shape::Text>() || m.shape.is<Shape::Pencil>() || (arrow && arrow->control)
            || (m.pointer && m.pointer->kind == PointerKind::tail);
        if (!boxed) {
            // The other half: the bounds may exceed the ink by at most 2.5 pixels on each side.
            EXPECT_TRUE(inked.adjusted(-2.5, -2.5, 2.5, 2.5).contains(drawn)) << what;
        }
    }
}
