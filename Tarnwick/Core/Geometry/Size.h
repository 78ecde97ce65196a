/*
 * Holds a width and a height, compared exactly and hashed together from both sides.
 */
#pragma once

#include "Tarnwick/Core/Geometry/Point.h"

namespace tarnwick {

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

inline size_t qHash(const Size& s, size_t seed = 0)
{
    return hashCoordinate(s.height, hashCoordinate(s.width, seed));
}

} // namespace tarnwick
