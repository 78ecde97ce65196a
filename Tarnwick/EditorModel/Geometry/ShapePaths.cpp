/*
 * Computes points on an arrow's line or curve, the corners of its head, and a shaft that stops
 * short of the tip.
 */
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <cmath>

namespace tarnwick {

Point ShapePaths::curvePoint(Point from, Point to, std::optional<Point> control, double t)
{
    if (!control)
        return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
    const Point c = *control;
    const double u = 1 - t;
    return {u * u * from.x + 2 * t * u * c.x + t * t * to.x, u * u * from.y + 2 * t * u * c.y + t * t * to.y};
}

ShapePaths::ArrowHead ShapePaths::arrowHead(Point tip, Point tail, double width)
{
    // When tip and tail coincide the angle is 0, so the head points along positive x.
    const double a = std::atan2(tip.y - tail.y, tip.x - tail.x);
    const double l = arrowHeadLength(width);
    return {
        {tip.x - l * std::cos(a - headAngle), tip.y - l * std::sin(a - headAngle)},
        {tip.x - l * std::cos(a + headAngle), tip.y - l * std::sin(a + headAngle)},
    };
}

VectorPath ShapePaths::arrowShaft(Point from, Point to, std::optional<Point> control, double width)
{
    // Towards the control point the shaft is shortened along the curve's final direction.
    const Point v = control.value_or(from) - to;
    const double d = std::hypot(v.x, v.y);
    const double s = 0.6 * arrowHeadLength(width);
    // At width 4 the head is 18 long, so the shaft ends 10.8 before the tip if d exceeds 16.2. The
    // test also keeps a zero d out of the division.
    const Point end = d > 1.5 * s ? Point{to.x + s * v.x / d, to.y + s * v.y / d} : to;
    VectorPath path;
    path.moveTo(from);
    if (control)
        path.quadTo(*control, end);
    else
        path.lineTo(end);
    return path;
}

} // namespace tarnwick
