#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <optional>

namespace tarnwick {

// The line from a text label or a counter to its pointer tip, and the handle that pulls a
// new pointer out of a label.
struct LabelPointer {
    LabelPointer() = delete;

    struct Line {
        Point from;
        Point to;
        friend bool operator==(const Line&, const Line&) = default;
    };

    // None unless the mark is a label or counter with a pointer whose tip lies outside its box.
    static std::optional<Line> line(const Annotation& mark);
    static std::optional<Point> pullHandle(const Annotation& mark);
    static std::optional<Rect> anchor(const Annotation& mark);
    // Where the ray from the rectangle's centre toward p leaves the rectangle.
    static Point exitPoint(const Rect& rect, Point p);
    // The last point of the segment from a toward b found inside the path by bisection; b
    // itself when the path holds it.
    static Point boundary(const VectorPath& path, Point a, Point b);
};

} // namespace tarnwick
