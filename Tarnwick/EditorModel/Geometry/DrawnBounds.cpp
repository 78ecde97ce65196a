#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"
#include "Tarnwick/EditorModel/Geometry/LabelPointer.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <algorithm>

namespace tarnwick {

namespace {

// A stroke with round caps and joins reaches half its width beyond its path.
Rect strokedBox(const QList<Point>& points, double width)
{
    return rects::grown(AnnotationGeometry::boundingBox(points), width / 2);
}

Rect headBox(Point tip, Point tail, double width)
{
    const ShapePaths::ArrowHead head = ShapePaths::arrowHead(tip, tail, width);
    return AnnotationGeometry::boundingBox({tip, head.left, head.right});
}

// The hand-drawn style paints its filled ink in place of the stroke.
std::optional<Rect> handDrawnInk(const Annotation& mark)
{
    if (mark.lineStyle != LineStyle::pencil)
        return std::nullopt;
    const Rect ink = AnnotationGeometry::inkBounds(mark, 0);
    return rects::isNull(ink) ? std::nullopt : std::optional(ink);
}

Rect arrowDrawn(const Annotation& mark, const Shape::Arrow& arrow)
{
    if (const auto ink = handDrawnInk(mark))
        return *ink;
    const double w = mark.lineWidth;
    const VectorPath shaft = ShapePaths::arrowShaft(arrow.from, arrow.to, arrow.control, w);
    return rects::united(rects::grown(shaft.boundingBox(), w / 2), headBox(arrow.to, arrow.control.value_or(arrow.from), w));
}

// The pointer's line (at least 2 wide), with the arrow head or the dot at its tip; a tail
// stays between the label and the tip.
Rect pointerDrawn(const Annotation& mark)
{
    if (!mark.canPoint() || !mark.pointer)
        return rects::null();
    const std::optional<LabelPointer::Line> line = LabelPointer::line(mark);
    if (!line)
        return rects::null();
    const double w = std::max(mark.lineWidth, 2.0);
    const Rect stroke = strokedBox({line->from, line->to}, w);
    switch (mark.pointer->kind) {
    case PointerKind::arrow: return rects::united(stroke, headBox(line->to, line->from, w));
    case PointerKind::line: return rects::united(stroke, Rect::circleAround(line->to, 1.1 * w + 1));
    case PointerKind::tail: break;
    }
    return stroke;
}

} // namespace

Rect AnnotationGeometry::drawnBounds(const Annotation& mark)
{
    const double w = mark.lineWidth;
    const Rect drawn = std::visit(
        Overloaded{
            [&](const Shape::Arrow& a) { return arrowDrawn(mark, a); },
            [&](const Shape::Line& l) { return handDrawnInk(mark).value_or(strokedBox({l.from, l.to}, w)); },
            [&](const Shape::Pencil& p) { return handDrawnInk(mark).value_or(strokedBox(p.points, w)); },
            [&](const auto&) { return labelBounds(mark); },
        },
        mark.shape.value());
    return rects::united(drawn, pointerDrawn(mark));
}

} // namespace tarnwick
