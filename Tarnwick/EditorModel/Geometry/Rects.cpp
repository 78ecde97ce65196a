/*
 * Computes bounding boxes, with the null rectangle marked by an infinite position. The union and
 * growing functions test for it before they use coordinates, because infinity would spread into
 * the result.
 */
#include "Tarnwick/EditorModel/Geometry/Rects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick::rects {

Rect null()
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return {infinity, infinity, 0, 0};
}

bool isNull(const Rect& r)
{
    return std::isinf(r.x) || std::isinf(r.y);
}

Rect united(const Rect& a, const Rect& b)
{
    // Without these branches the infinite far edge of null would make the union infinitely large.
    if (isNull(a))
        return isNull(b) ? null() : b.standardized();
    if (isNull(b))
        return a.standardized();
    const double left = std::min(a.minX(), b.minX());
    const double top = std::min(a.minY(), b.minY());
    return {left, top, std::max(a.maxX(), b.maxX()) - left, std::max(a.maxY(), b.maxY()) - top};
}

Rect grown(const Rect& r, double d)
{
    if (isNull(r))
        return r;
    const Rect s = r.standardized();
    const Rect result(s.x - d, s.y - d, s.width + 2 * d, s.height + 2 * d);
    // A width of 10 grown by −5 leaves a zero width, which is not null; grown by −6 it would be −2
    // and gives null.
    if (result.width < 0 || result.height < 0)
        return null();
    return result;
}

bool containsClosed(const Rect& r, Point p)
{
    return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

Rect mapped(const Rect& r, const QTransform& transform)
{
    const Point corners[] = {
        mapped(Point{r.minX(), r.minY()}, transform),
        mapped(Point{r.maxX(), r.minY()}, transform),
        mapped(Point{r.maxX(), r.maxY()}, transform),
        mapped(Point{r.minX(), r.maxY()}, transform),
    };
    Rect box = at(corners[0]);
    for (const Point& c : corners)
        box = united(box, at(c));
    return box;
}

} // namespace tarnwick::rects
