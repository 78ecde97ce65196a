#pragma once

// Whether values read from edit data lie within the range the editor draws.

#include "Tarnwick/EditorModel/Model/DrawableRange.h"

#include <cmath>

namespace brackwen::fuzz {

inline bool within(double value, double limit)
{
    return std::isfinite(value) && std::abs(value) <= limit;
}

inline bool drawable(tarnwick::Point p)
{
    using tarnwick::DrawableRange;
    return within(p.x, DrawableRange::coordinateLimit) && within(p.y, DrawableRange::coordinateLimit);
}

inline bool drawable(const tarnwick::Rect& r)
{
    return drawable(r.origin()) && drawable(tarnwick::Point{r.width, r.height});
}

} // namespace brackwen::fuzz
