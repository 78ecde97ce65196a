#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"

#include <array>
#include <optional>

namespace tarnwick {

// The size formulas of arrows, highlighters and counters, and the arrow's shaft and head,
// shared by the geometry, the hand-drawn ink and the drawing. w is the mark's line width.
struct ShapePaths {
    ShapePaths() = delete;

    struct ArrowHead {
        Point left;
        Point right;
        friend bool operator==(const ArrowHead&, const ArrowHead&) = default;
    };

    // 4.5 w when that is more than 12, else 12.
    static double arrowHeadLength(double w) { return 4.5 * w > 12 ? 4.5 * w : 12; }
    static double highlighterWidth(double w) { return 5 * w; }
    static double counterRadius(double w) { return 2.5 * w + 10; }
    // A rectangle outline's corners are rounded by the line width.
    static double cornerRadius(double w) { return w; }
    static std::array<double, 2> dashPattern(double w) { return {2.3 * w, 1.8 * w}; }

    // The straight point at t, or the quadratic curve's with a control point.
    static Point curvePoint(Point from, Point to, std::optional<Point> control, double t);
    // The two back corners of the head whose tip is `tip`, pointing away from `tail`.
    static ArrowHead arrowHead(Point tip, Point tail, double width);
    // The shaft, ended inside the head (0.6 head lengths short of the tip) unless it is not
    // longer than 0.9 head lengths.
    static VectorPath arrowShaft(Point from, Point to, std::optional<Point> control, double width);

    static constexpr double headAngle = 0.4487989505128276; // π / 7
};

} // namespace tarnwick
