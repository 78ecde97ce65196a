/*
 * Paints the link between a label or counter and the spot it points at. draw() gets the line from
 * LabelPointer, sets the pen and brush, then branches on the pointer's kind. A tail that the plate
 * takes in goes through plateTail() instead; both entry points test plateDrawsTail(), so such a
 * tail is not painted a second time here. Either way tail() builds the outline: for a text it
 * rebuilds the plate and hands it to textTail(), for a counter it makes a wedge from the disc.
 */
#include "Tarnwick/EditorModel/Rendering/PointerDrawing.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/HandDrawn.h"
#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"
#include "Tarnwick/EditorModel/Geometry/LabelPointer.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// A tail on a counter, or on a text whose style has no plate, answers false and is filled by
// draw() itself.
bool plateDrawsTail(const Annotation& mark)
{
    const auto* text = mark.shape.as<Shape::Text>();
    return mark.pointer && mark.pointer->kind == PointerKind::tail && text && hasPlate(text->style);
}

// t = 0 gives from and t = 1 gives to; textTail() bisects on t.
Point along(Point from, Point to, double t)
{
    return {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
}

// Strokes the plain shaft with the painter's current pen, so draw() must have set colour and width
// before the call.
void arrowPointer(const Annotation& mark, const LabelPointer::Line& line, double w, QPainter& painter)
{
    const QColor color = mark.color.color();
    if (mark.lineStyle == LineStyle::pencil) {
        // Seeding with the mark's id gives the same strokes on each redraw; a fresh seed would
        // make the arrow jitter.
        SeededRandom random(mark.id);
        if (const auto ink = InkStrokes::arrow(line.from, line.to, std::nullopt, w, random))
            painter.fillPath(ink->toPainterPath(Qt::WindingFill), color);
        return;
    }
    painter.strokePath(ShapePaths::arrowShaft(line.from, line.to, std::nullopt, w).toPainterPath(), painter.pen());
    // The tip comes first here, the reverse of arrowShaft().
    const ShapePaths::ArrowHead head = ShapePaths::arrowHead(line.to, line.from, w);
    VectorPath triangle;
    triangle.addPolygon({line.to, head.left, head.right});
    painter.fillPath(triangle.toPainterPath(Qt::WindingFill), color);
}

} // namespace

void PointerDrawing::draw(const Annotation& mark, QPainter& painter)
{
    if (!mark.canPoint() || plateDrawsTail(mark))
        return;
    const std::optional<LabelPointer::Line> line = LabelPointer::line(mark);
    if (!line)
        return;
    // A line width of 1 is drawn as 2, so that a pointer stays visible.
    const double w = std::max(mark.lineWidth, 2.0);
    const QColor color = mark.color.color();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
    switch (mark.pointer->kind) {
    case PointerKind::tail: {
        // The tail is built in exact geometry first and given its hand-drawn look afterwards, from
        // the mark.
        const VectorPath shape = HandDrawn::shape(tail(mark, AnnotationGeometry::labelBounds(mark), line->to), mark);
        painter.fillPath(shape.toPainterPath(Qt::WindingFill), color);
        break;
    }
    case PointerKind::line: {
        QPen thin = painter.pen();
        // Thinner than the other kinds: w = 5 gives a line of 3 and a dot of radius 6.5, while w =
        // 2 gives 1.2, raised to 1.5.
        thin.setWidthF(std::max(0.6 * w, 1.5));
        VectorPath segment;
        segment.moveTo(line->from);
        segment.lineTo(line->to);
        painter.strokePath(segment.toPainterPath(), thin);
        VectorPath dot;
        dot.addEllipse(Rect::circleAround(line->to, 1.1 * w + 1));
        painter.fillPath(dot.toPainterPath(Qt::WindingFill), color);
        break;
    }
    case PointerKind::arrow: arrowPointer(mark, *line, w, painter); break;
    }
    painter.restore();
}

std::optional<VectorPath> PointerDrawing::plateTail(const Annotation& mark)
{
    if (!plateDrawsTail(mark))
        return std::nullopt;
    const std::optional<LabelPointer::Line> line = LabelPointer::line(mark);
    if (!line)
        return std::nullopt;
    return tail(mark, AnnotationGeometry::labelBounds(mark), line->to);
}

VectorPath PointerDrawing::tail(const Annotation& mark, const Rect& box, Point tip)
{
    if (const auto* text = mark.shape.as<Shape::Text>()) {
        const double fontSize = text->fontSize;
        const double pw = std::max(0.08 * fontSize, 1.5);
        // For a box 40 high and a font size of 30, a pill gets 20, a pencil plate min(4, max(0.72,
        // 1.5)) = 1.5, and the rest min(20, 15) = 15.
        double radius = 0;
        if (text->style == TextStyle::pill)
            radius = box.height / 2;
        else if (mark.lineStyle == LineStyle::pencil)
            radius = std::min(0.1 * box.height, std::max(0.3 * pw, 1.5));
        else
            radius = std::min(box.height / 2, fontSize / 2);
        // A framed plate is drawn in by half of pw; at font size 40 pw is 3.2, so by 1.6.
        const Rect plateRect = text->style == TextStyle::framed ? rects::grown(box, -pw / 2) : box;
        VectorPath plate;
        if (!rects::isNull(plateRect))
            plate.addRoundedRect(plateRect, radius);
        return textTail(box, tip, plate);
    }
    VectorPath path;
    if (mark.isCounter()) {
        const Point c = box.center();
        // The wedge leaves the disc 0.62 radians to either side of the tip's direction. With h =
        // 10 and the tip straight to the right, the corners lie at about (8.1, ±5.8) from the
        // centre, which is the fourth point.
        const double angle = std::atan2(tip.y - c.y, tip.x - c.x);
        const double h = box.width / 2;
        path.addPolygon({
            {c.x + h * std::cos(angle - 0.62), c.y + h * std::sin(angle - 0.62)},
            tip,
            {c.x + h * std::cos(angle + 0.62), c.y + h * std::sin(angle + 0.62)},
            c,
        });
    }
    return path;
}

// Finds where the ray from the centre to the exit point leaves the plate, moves that base inwards,
// and spreads two corners across it. Corners that stick out of the plate are pulled back in.
VectorPath PointerDrawing::textTail(const Rect& box, Point tip, const VectorPath& plate)
{
    const Point c = box.center();
    const Point exit = LabelPointer::exitPoint(box, tip);
    Point base = LabelPointer::boundary(plate, c, exit);
    // Sink the base into the plate, so the tail's root hides under it.
    const double d = distance(base, c);
    // With d = 60 and a box 40 high the base sinks min(30, 18) = 18. Half of d is the most it
    // moves, so it cannot pass the centre.
    const double sink = std::min(d / 2, 0.45 * box.height);
    // When the base is already the centre, d and sink are 0 and this floor keeps the division
    // defined.
    const double norm = std::max(d, std::numeric_limits<double>::epsilon());
    base = {base.x + sink * (c.x - base.x) / norm, base.y + sink * (c.y - base.y) / norm};

    const double reach = distance(base, tip);
    // A tip within a pixel of the base gets no tail, which also keeps the divisions by reach below
    // away from zero.
    if (reach <= 1)
        return {};
    const double half = 0.4 * box.height;
    // The unit normal to base → tip, so the root spans 0.8 of the box height before trimming.
    const Point n{-(tip.y - base.y) / reach, (tip.x - base.x) / reach};
    Point corners[] = {{base.x + half * n.x, base.y + half * n.y}, {base.x - half * n.x, base.y - half * n.y}};
    for (Point& corner : corners) {
        if (plate.contains(corner, Qt::WindingFill))
            continue;
        // The corner pulled back along base → corner to the plate's outline.
        double lo = 0;
        double hi = 1;
        // lo moves up to each probe found inside the plate and hi down to each one outside. 24
        // halvings leave a gap of 2^-24 of the corner's distance, and taking lo keeps the corner
        // on the inner side.
        for (int step = 0; step < 24; ++step) {
            const double mid = (lo + hi) / 2;
            (plate.contains(along(base, corner, mid), Qt::WindingFill) ? lo : hi) = mid;
        }
        corner = along(base, corner, lo);
    }
    VectorPath path;
    path.addPolygon({corners[0], tip, corners[1], base});
    return path;
}

} // namespace tarnwick
