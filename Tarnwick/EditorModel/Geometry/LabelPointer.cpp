/*
 * Works out where a label's or counter's pointer line starts and where the handle for pulling out
 * a new pointer sits. line() takes the label's bounds and picks the start: a counter's centre, a
 * point just inside a plate, or a point just outside bare text. For plates, exitPoint() finds
 * where the way to the tip crosses the plain box, and boundary() pulls that point back to the
 * rounded outline.
 */
#include "Tarnwick/EditorModel/Geometry/LabelPointer.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// The start of a pointer from a plate: 3 pixels inside the plate's edge on the way to the tip.
Point plateStart(const Annotation& mark, const Shape::Text& text, const Rect& box, Point tip)
{
    const double f = text.fontSize;
    const double k = std::max(1.5, 0.08 * f);
    double radius = 0;
    if (text.style == TextStyle::pill)
        radius = box.height / 2;
    else if (mark.lineStyle == LineStyle::pencil)
        radius = std::min(0.1 * box.height, std::max(1.5, 0.3 * k));
    else
        radius = std::min(box.height / 2, 0.5 * f);
    const Rect plateRect = text.style == TextStyle::framed ? rects::grown(box, -k / 2) : box;
    VectorPath plate;
    if (!rects::isNull(plateRect))
        plate.addRoundedRect(plateRect, radius);

    const Point c = box.center();
    const Point q = LabelPointer::boundary(plate, c, LabelPointer::exitPoint(box, tip));
    const double u = std::hypot(q.x - c.x, q.y - c.y);
    // The distance is zero when the tip sits on the centre or no tested point lies inside the
    // plate; scaling would then divide by zero.
    if (!(u > 0))
        return c;
    // Moves 3 pixels back toward the centre but not beyond it: at u = 20 the scale is 0.85, and
    // below 3 it is 0.
    const double scale = std::max(u - 3, 0.0) / u;
    return {c.x + (q.x - c.x) * scale, c.y + (q.y - c.y) * scale};
}

} // namespace

Point LabelPointer::exitPoint(const Rect& rect, Point p)
{
    const Rect r = rect.standardized();
    const Point c = r.center();
    const Point d = p - c;
    if (d.x == 0 && d.y == 0)
        return c;
    // The side reached first has the smaller factor. For a 100 by 40 box centred on the origin and
    // p at (200, 40), kx is 0.25 and ky is 0.5, so the exit is (50, 10). A point inside the box is
    // pushed outward to the edge.
    const double kx = d.x != 0 ? (r.width / 2) / std::abs(d.x) : std::numeric_limits<double>::infinity();
    if (d.y == 0)
        return {c.x + kx * d.x, c.y + kx * d.y};
    const double ky = (r.height / 2) / std::abs(d.y);
    const double k = std::min(kx, ky);
    return {c.x + k * d.x, c.y + k * d.y};
}

Point LabelPointer::boundary(const VectorPath& path, Point a, Point b)
{
    if (path.contains(b, Qt::WindingFill))
        return b;
    double lo = 0;
    double hi = 1;
    // `lo` moves only to points found inside, so the result never lies beyond a tested inside
    // point; 24 halvings narrow the interval to about a 17-millionth of the segment. If no tested
    // point is inside, the result is a.
    for (int i = 0; i < 24; ++i) {
        const double m = (lo + hi) / 2;
        if (path.contains({a.x + (b.x - a.x) * m, a.y + (b.y - a.y) * m}, Qt::WindingFill))
            lo = m;
        else
            hi = m;
    }
    return {a.x + (b.x - a.x) * lo, a.y + (b.y - a.y) * lo};
}

std::optional<LabelPointer::Line> LabelPointer::line(const Annotation& mark)
{
    if (!mark.canPoint() || !mark.pointer)
        return std::nullopt;
    const Point tip = mark.pointer->tip;
    const Rect box = AnnotationGeometry::labelBounds(mark);
    if (box.contains(tip))
        return std::nullopt;
    if (mark.isCounter())
        return Line{box.center(), tip};
    // The dereference relies on canPoint() holding for text and counters alone, as counters have
    // already returned.
    const auto& text = *mark.shape.as<Shape::Text>();
    if (hasPlate(text.style))
        return Line{plateStart(mark, text, box, tip), tip};
    return Line{exitPoint(rects::grown(box, 2), tip), tip};
}

std::optional<Point> LabelPointer::pullHandle(const Annotation& mark)
{
    if (!mark.canPoint())
        return std::nullopt;
    const Rect box = AnnotationGeometry::labelBounds(mark).standardized();
    const double g = std::max(6.0, 1.5 * mark.lineWidth);
    if (mark.isCounter()) {
        // Places the handle diagonally down and to the right, g beyond the disc's edge. A counter
        // 24 wide with line width 2 has g = 6, so d is 18 * 0.7071, about 12.7.
        const double d = (g + box.width / 2) * 0.7071067811865476;
        return Point{box.midX() + d, box.midY() + d};
    }
    return Point{box.maxX() + g, box.midY()};
}

std::optional<Rect> LabelPointer::anchor(const Annotation& mark)
{
    if (!mark.canPoint())
        return std::nullopt;
    return AnnotationGeometry::labelBounds(mark);
}

} // namespace tarnwick
