#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"

#include <optional>
#include <utility>

namespace tarnwick {

// The two lines that join a magnifier's source circle to its lens circle.
struct MagnifierGeometry {
    MagnifierGeometry() = delete;

    struct Segment {
        Point from;
        Point to;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // The outer tangents of the circles whose diameters are the rectangles' widths; none when
    // one circle lies inside the other or nearly touches it from inside.
    static std::optional<std::pair<Segment, Segment>> tangents(const Rect& source, const Rect& lens);
};

} // namespace tarnwick
