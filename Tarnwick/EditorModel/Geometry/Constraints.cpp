/*
 * Turns a drag between two points into a line at a multiple of 45 degrees, a square or a plain
 * rectangle, with the starting point held fixed.
 */
#include "Tarnwick/EditorModel/Geometry/Constraints.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

constexpr double quarterPi = 0.7853981633974483;

} // namespace

double Constraints::snappedDirection(double dx, double dy)
{
    return std::round(std::atan2(dy, dx) / quarterPi) * quarterPi;
}

Point Constraints::snapAngle(Point from, Point to)
{
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // Only the direction is rounded: from (0, 0) to (10, 1), about 6 degrees, theta is 0 and the
    // length stays.
    const double theta = snappedDirection(to.x - from.x, to.y - from.y);
    return {from.x + length * std::cos(theta), from.y + length * std::sin(theta)};
}

Rect Constraints::square(Point from, Point to)
{
    const double side = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    // The square extends towards the pointer: from (10, 10) to (4, 12) the side is 6 and the
    // result {4, 10, 6, 6}.
    return {to.x < from.x ? from.x - side : from.x, to.y < from.y ? from.y - side : from.y, side, side};
}

Rect Constraints::rect(Point from, Point to, bool square)
{
    if (square)
        return Constraints::square(from, to);
    return Rect(from.x, from.y, to.x - from.x, to.y - from.y).standardized();
}

} // namespace tarnwick
