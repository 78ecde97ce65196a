/*
 * Finds the outer tangent segments of two circles, each running from the source circle to the lens
 * circle.
 */
#include "Tarnwick/EditorModel/Geometry/MagnifierGeometry.h"

#include <cmath>

namespace tarnwick {

std::optional<std::pair<MagnifierGeometry::Segment, MagnifierGeometry::Segment>>
MagnifierGeometry::tangents(const Rect& source, const Rect& lens)
{
    const Point c1 = source.center();
    const Point c2 = lens.center();
    const double r1 = source.standardized().width / 2;
    const double r2 = lens.standardized().width / 2;
    const double d = std::hypot(c2.x - c1.x, c2.y - c1.y);
    if (!(d > std::abs(r2 - r1) + 1))
        return std::nullopt;
    const double a = std::atan2(c2.y - c1.y, c2.x - c1.x);
    // The radii to both touching points are parallel, at angle b from the line of centres. With r1
    // = 10, r2 = 30 and d = 40, b is acos(-0.5) = 120°. The check above keeps the ratio strictly
    // between -1 and 1, where acos is defined.
    const double b = std::acos((r1 - r2) / d);
    const auto segment = [&](double angle) {
        const Point u{std::cos(angle), std::sin(angle)};
        return Segment{{c1.x + r1 * u.x, c1.y + r1 * u.y}, {c2.x + r2 * u.x, c2.y + r2 * u.y}};
    };
    return std::pair{segment(a + b), segment(a - b)};
}

} // namespace tarnwick
