/*
 * Paints one mark according to the kind of its shape. draw() sets up pen and brush, then sends
 * arrows, lines, rectangles, ellipses, freehand strokes and counter discs through shadowed(),
 * while highlighters, text labels and magnifier rings go straight to the painter. Helpers that use
 * the painter's pen or brush need setUp() to have run on the very painter they receive. In the
 * pencil line style, arrows, lines and freehand strokes are filled as ink, with an ordinary stroke
 * as the fallback. Spotlights work apart from marks: a path of canvas and holes is built, then
 * filled.
 */
#include "Tarnwick/EditorModel/Rendering/ShapeDrawing.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/HandDrawn.h"
#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"
#include "Tarnwick/EditorModel/Geometry/MagnifierGeometry.h"
#include "Tarnwick/EditorModel/Geometry/PathSmoothing.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"
#include "Tarnwick/EditorModel/Rendering/MarkShadow.h"
#include "Tarnwick/EditorModel/Rendering/OutlineDrawing.h"
#include "Tarnwick/EditorModel/Rendering/PointerDrawing.h"
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace tarnwick {

namespace {

// The pen and brush every mark starts from: its colour, its width, round caps and joins.
void setUp(const Annotation& mark, QPainter& painter)
{
    const QColor color = mark.color.color();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, mark.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
}

// Any style but dashed gets its pen back unchanged. A dash entry of 2 on a pen 4 wide comes out 8
// pixels long.
QPen dashedIf(const Annotation& mark, QPen pen)
{
    if (mark.lineStyle == LineStyle::dashed) {
        // QPen counts dashes in line widths.
        const auto dash = ShapePaths::dashPattern(1);
        pen.setDashPattern({dash[0], dash[1]});
    }
    return pen;
}

void fill(const VectorPath& path, QPainter& painter)
{
    painter.fillPath(path.toPainterPath(Qt::WindingFill), painter.brush());
}

// The ink of the hand-drawn style filled; false when the mark has none.
bool fillInk(const Annotation& mark, QPainter& painter)
{
    const PathCache::Shared ink = InkStrokes::path(mark);
    if (!ink)
        return false;
    fill(*ink, painter);
    return true;
}

// A stroke with the painter's pen. A path of one point is a dot under round caps, which
// QPainterPath would drop as empty.
void stroke(const VectorPath& path, const QPen& pen, QPainter& painter)
{
    const Rect box = path.boundingBox();
    // The box is also empty when several points share one place. A pen 10 wide then gives a disc
    // of radius 5, in the pen's own brush.
    if (!path.isEmpty() && box.width == 0 && box.height == 0 && pen.capStyle() == Qt::RoundCap) {
        VectorPath dot;
        dot.addEllipse(Rect::circleAround(box.origin(), pen.widthF() / 2));
        painter.fillPath(dot.toPainterPath(Qt::WindingFill), pen.brush());
        return;
    }
    painter.strokePath(path.toPainterPath(), pen);
}

void line(const Annotation& mark, const Shape::Line& l, QPainter& painter)
{
    // Ink replaces the stroke altogether. Without ink the mark falls through to the pen, which
    // stays solid because the style is not dashed.
    if (mark.lineStyle == LineStyle::pencil && fillInk(mark, painter))
        return;
    VectorPath segment;
    segment.moveTo(l.from);
    segment.lineTo(l.to);
    stroke(segment, dashedIf(mark, painter.pen()), painter);
}

void pencil(const Annotation& mark, const Shape::Pencil& p, QPainter& painter)
{
    if (mark.lineStyle == LineStyle::pencil && fillInk(mark, painter))
        return;
    stroke(mark.strokePath(p.points), dashedIf(mark, painter.pen()), painter);
}

void filledRectangle(const Annotation& mark, const Rect& rect, QPainter& painter)
{
    VectorPath path;
    path.addRoundedRect(rect, ShapeDrawing::fillRadius(mark, rect, mark.lineWidth));
    fill(HandDrawn::shape(path, mark), painter);
}

void counterDisc(const Annotation& mark, const Shape::Counter& counter, QPainter& painter)
{
    // The pointer goes first so that the disc covers the part of it that runs under the disc.
    PointerDrawing::draw(mark, painter);
    VectorPath disc;
    disc.addEllipse(Rect::circleAround(counter.center, ShapePaths::counterRadius(mark.lineWidth)));
    fill(HandDrawn::shape(disc, mark), painter);
}

void counterNumber(const Annotation& mark, const Shape::Counter& counter, QPainter& painter)
{
    const double r = ShapePaths::counterRadius(mark.lineWidth);
    const QString number = QString::number(counter.number);
    // Longer numbers get smaller type: with r = 20, "7" is set at 23 and "12" at 19. The count is
    // of characters, so three digits are as large as two.
    const double fontSize = number.size() == 1 ? 1.15 * r : 0.95 * r;
    const Size size = TextLayout::size(number, fontSize, TextStyle::plain);
    // The size includes the padding that TextLayout::draw() adds again on placing the glyphs, so
    // centring the box centres the digits too.
    const Point origin{counter.center.x - size.width / 2, counter.center.y - size.height / 2};
    TextLayout::draw({number, origin, fontSize, TextStyle::plain, mark.color.contrastingText(), std::nullopt,
                      std::nullopt},
                     painter);
}

void textLabel(const Annotation& mark, const Shape::Text& text, QPainter& painter)
{
    PointerDrawing::draw(mark, painter);
    // The mark's id seeds the plate's wobble, which keeps its form from one repaint to the next.
    const std::optional<QUuid> handDrawn =
        mark.lineStyle == LineStyle::pencil ? std::optional<QUuid>(mark.id) : std::nullopt;
    TextLayout::draw({text.string, text.origin, text.fontSize, text.style, mark.color, handDrawn,
                      PointerDrawing::plateTail(mark)},
                     painter);
}

void magnifierRings(const Annotation& mark, const Shape::Magnifier& m, QPainter& painter)
{
    const double w = mark.lineWidth;
    QPen pen = painter.pen();
    // Drawn before the rings, so that these lie on top of the connecting lines; without tangents
    // only the two rings appear.
    if (const auto tangents = MagnifierGeometry::tangents(m.source, m.lens)) {
        QPen faint = pen;
        // The lower bound keeps thin marks visible: w = 4 gives 2, but w = 2 gives 1.2 instead of
        // 1.
        faint.setWidthF(std::max(0.5 * w, 1.2));
        faint.setColor(mark.color.withAlpha(0.85).color());
        VectorPath segments;
        for (const auto& segment : {tangents->first, tangents->second}) {
            segments.moveTo(segment.from);
            segments.lineTo(segment.to);
        }
        painter.strokePath(segments.toPainterPath(), faint);
    }
    VectorPath source;
    source.addEllipse(m.source);
    pen.setWidthF(std::max(0.6 * w, 1.5));
    painter.strokePath(source.toPainterPath(), pen);
    VectorPath lens;
    // A stroke spreads half its width to either side, so the ellipse is drawn in by w / 2 to keep
    // the ring inside the lens. With w = 4 its centre line runs 2 pixels within the edge.
    lens.addEllipse(rects::grown(m.lens.standardized(), -w / 2));
    pen.setWidthF(w);
    painter.strokePath(lens.toPainterPath(), pen);
}

// Everything a mark could paint, with room for caps, pointers and hand-drawn wobble.
Rect paintBounds(const Annotation& mark)
{
    // A width of 1 counts as 2 and gives a margin of 8; a width of 10 gives 24.
    return rects::grown(AnnotationGeometry::bounds(mark), 2 * std::max(mark.lineWidth, 2.0) + 4);
}

// The layer's painter needs its own setUp(), since the paint callbacks read their pen and brush
// from the painter they are handed.
void shadowed(const Annotation& mark, QPainter& painter, const std::function<void(QPainter&)>& paint)
{
    MarkShadow::of(mark.lineWidth).draw(painter, paintBounds(mark), [&](QPainter& onLayer) {
        setUp(mark, onLayer);
        paint(onLayer);
    });
}

} // namespace

void ShapeDrawing::draw(const Annotation& mark, QPainter& painter)
{
    painter.save();
    setUp(mark, painter);
    // There is no catch-all case, so a new kind of shape does not compile until it is handled
    // here.
    std::visit(Overloaded{
                   [&](const Shape::Arrow&) { shadowed(mark, painter, [&](QPainter& p) { arrow(mark, p); }); },
                   [&](const Shape::Line& l) { shadowed(mark, painter, [&](QPainter& p) { line(mark, l, p); }); },
                   [&](const Shape::Rectangle& r) {
                       shadowed(mark, painter, [&](QPainter& p) {
                           if (r.filled)
                               filledRectangle(mark, r.rect, p);
                           else
                               OutlineDrawing::draw(mark, p);
                       });
                   },
                   [&](const Shape::Ellipse&) {
                       shadowed(mark, painter, [&](QPainter& p) { OutlineDrawing::draw(mark, p); });
                   },
                   [&](const Shape::Pencil& p) {
                       shadowed(mark, painter, [&](QPainter& onLayer) { pencil(mark, p, onLayer); });
                   },
                   [&](const Shape::Highlighter& h) { highlighter(h.points, mark, painter); },
                   [&](const Shape::Text& t) { textLabel(mark, t, painter); },
                   [&](const Shape::Counter& c) {
                       shadowed(mark, painter, [&](QPainter& p) { counterDisc(mark, c, p); });
                       // Painted after the shadowed disc and outside its layer, so the digits lie
                       // on top and add nothing to the disc's shadow.
                       counterNumber(mark, c, painter);
                   },
                   [](const Shape::Redact&) {},
                   [](const Shape::Spotlight&) {},
                   [&](const Shape::Magnifier& m) { magnifierRings(mark, m, painter); },
               },
               mark.shape.value());
    painter.restore();
}

// The pen's width and colour come from the painter, but the geometry of shaft and head from the
// mark's line width; a caller from outside has to set a matching pen first.
void ShapeDrawing::arrow(const Annotation& mark, QPainter& painter)
{
    const auto* a = mark.shape.as<Shape::Arrow>();
    if (!a)
        return;
    if (mark.lineStyle == LineStyle::pencil && fillInk(mark, painter))
        return;
    const double w = mark.lineWidth;
    stroke(ShapePaths::arrowShaft(a->from, a->to, a->control, w), dashedIf(mark, painter.pen()), painter);
    // The head points along the last leg: from the control point when there is one.
    const ShapePaths::ArrowHead head = ShapePaths::arrowHead(a->to, a->control.value_or(a->from), w);
    // The head is filled, not stroked, so it stays solid when the shaft is dashed.
    VectorPath triangle;
    triangle.addPolygon({a->to, head.left, head.right});
    painter.fillPath(triangle.toPainterPath(Qt::WindingFill), painter.pen().color());
}

void ShapeDrawing::highlighter(const QList<Point>& points, const Annotation& mark, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplying only darkens: yellow at 0.45 over white lowers blue from 255 to about 140, while
    // black text beneath stays black. One strokePath() call for the whole path keeps places where
    // the stroke crosses itself from darkening twice.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    const QPen pen(mark.color.withAlpha(0.45).color(), ShapePaths::highlighterWidth(mark.lineWidth), Qt::SolidLine,
                   Qt::SquareCap, Qt::RoundJoin);
    const VectorPath path =
        PathSmoothing::path(points, mark.smoothing.value_or(StrokeSmoothing::normal), mark.lineWidth);
    painter.strokePath(path.toPainterPath(), pen);
    painter.restore();
}

double ShapeDrawing::fillRadius(const Annotation& mark, const Rect& rect, double lineWidth)
{
    if (mark.lineStyle != LineStyle::pencil)
        return lineWidth;
    const Rect s = rect.standardized();
    // Line width 4 on a 100 by 40 rectangle gives 1.5; on a 10 by 10 one the tenth of the shorter
    // side wins and gives 1. Standardizing first keeps a negative width or height from making the
    // radius negative.
    return std::min(0.1 * std::min(s.width, s.height), std::max(0.3 * lineWidth, 1.5));
}

void ShapeDrawing::spotlight(const QList<Rect>& rects, const Rect& canvas, QPainter& painter)
{
    fillSpotlight(spotlightPath(rects, canvas), painter);
}

QPainterPath ShapeDrawing::spotlightPath(const QList<Rect>& rects, const Rect& canvas)
{
    QPainterPath holes;
    holes.setFillRule(Qt::WindingFill);
    // The holes are united because of the even-odd rule: a point in the canvas and two separate
    // overlapping holes would be counted three times and be dimmed again. United, it counts twice
    // and stays clear. With no rects the whole canvas is dimmed.
    for (const Rect& r : rects) {
        VectorPath hole;
        hole.addRoundedRect(r, spotlightRadius);
        holes = holes.united(hole.toPainterPath(Qt::WindingFill));
    }
    QPainterPath dimmed;
    dimmed.addRect(rects::toQt(canvas));
    dimmed.addPath(holes);
    dimmed.setFillRule(Qt::OddEvenFill);
    return dimmed;
}

void ShapeDrawing::fillSpotlight(const QPainterPath& dimmed, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Black at 0.55 leaves 45 percent of what lies beneath, so a channel of 200 becomes 90.
    painter.fillPath(dimmed, QColor::fromRgbF(0, 0, 0, float(spotlightDimming)));
    painter.restore();
}

} // namespace tarnwick
