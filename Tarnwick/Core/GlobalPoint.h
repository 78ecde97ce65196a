#pragma once

#include "Tarnwick/Core/Point.h"

namespace tarnwick {

// A point in global display coordinates: origin at the top-left corner of the primary
// display, y growing downward, in points.
struct GlobalPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const GlobalPoint&, const GlobalPoint&) = default;
};

inline size_t qHash(const GlobalPoint& p, size_t seed = 0)
{
    return hashCoordinate(p.y, hashCoordinate(p.x, seed));
}

} // namespace tarnwick
