#pragma once

// Readable failure messages for the plain geometry values.

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"

#include <ostream>

namespace tarnwick {

inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

inline void PrintTo(const Point& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

} // namespace tarnwick
