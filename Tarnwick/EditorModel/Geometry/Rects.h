#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"

#include <QRectF>
#include <QTransform>

namespace tarnwick::rects {

// The rectangle arithmetic of the mark geometry on top of Rect (negative sizes allowed, read
// in standardised form), with the null rectangle: the empty rectangle that is the identity
// of union. A zero-size rectangle at a point is not null.
Rect null();
bool isNull(const Rect& r);

// The common bounding box; union with the null rectangle gives the other operand.
Rect united(const Rect& a, const Rect& b);
// d added on all four sides of the standardised rectangle (d may be negative); a size that
// would become negative gives the null rectangle, and null stays null.
Rect grown(const Rect& r, double d);
// The zero-size rectangle at p.
inline Rect at(Point p)
{
    return {p.x, p.y, 0, 0};
}
// Edges included.
bool containsClosed(const Rect& r, Point p);
// The bounding box of the four mapped corners.
Rect mapped(const Rect& r, const QTransform& transform);

inline Point mapped(Point p, const QTransform& transform)
{
    const QPointF q = transform.map(QPointF(p.x, p.y));
    return {q.x(), q.y()};
}

inline QRectF toQt(const Rect& r)
{
    const Rect s = r.standardized();
    return {s.x, s.y, s.width, s.height};
}

} // namespace tarnwick::rects
