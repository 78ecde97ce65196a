/*
 * Implements the Rect operations that work on standardised edges, so a rectangle with negative
 * sides behaves like the same area written with positive ones.
 */
#include "Tarnwick/Core/Geometry/Rect.h"

#include <algorithm>

namespace tarnwick {

Rect Rect::standardized() const
{
    return {minX(), minY(), width < 0 ? -width : width, height < 0 ? -height : height};
}

bool Rect::contains(Point p) const
{
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

std::optional<Rect> Rect::intersection(const Rect& other) const
{
    const double left = std::max(minX(), other.minX());
    const double right = std::min(maxX(), other.maxX());
    const double top = std::max(minY(), other.minY());
    const double bottom = std::min(maxY(), other.maxY());
    if (!(right > left) || !(bottom > top))
        return std::nullopt;
    return Rect(left, top, right - left, bottom - top);
}

bool operator==(const Rect& a, const Rect& b)
{
    const Rect l = a.standardized();
    const Rect r = b.standardized();
    return l.x == r.x && l.y == r.y && l.width == r.width && l.height == r.height;
}

size_t qHash(const Rect& r, size_t seed)
{
    const Rect s = r.standardized();
    // Equality compares standardised forms, so the hash must too: (10, 0, -4, 2) and (6, 0, 4, 2)
    // are equal and have to hash alike.
    return hashCoordinate(s.height, hashCoordinate(s.width, hashCoordinate(s.y, hashCoordinate(s.x, seed))));
}

} // namespace tarnwick
