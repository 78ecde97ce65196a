#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"

namespace tarnwick {

// Drags held to 45-degree directions or to squares.
struct Constraints {
    Constraints() = delete;

    // `to` turned about `from` to the nearest multiple of 45°, at the same distance.
    static Point snapAngle(Point from, Point to);
    // The square from `from` toward `to` whose side is the larger of the two distances.
    static Rect square(Point from, Point to);
    static Rect rect(Point from, Point to, bool square);
    // The nearest multiple of 45° of the direction (dx, dy), halves away from zero.
    static double snappedDirection(double dx, double dy);
};

} // namespace tarnwick
