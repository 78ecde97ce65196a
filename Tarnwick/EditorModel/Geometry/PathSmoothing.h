#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/StrokeSmoothing.h"

#include <QList>

namespace tarnwick {

// From raw pointer points to the curved path of a freehand stroke.
struct PathSmoothing {
    PathSmoothing() = delete;

    // The editor drops pointer points closer than this to the previous one.
    static constexpr double minPointDistance = 1.5;

    // The first point, every later one at least minDistance from the last kept, and the last.
    static QList<Point> simplify(const QList<Point>& points, double minDistance);
    // Ramer–Douglas–Peucker with the given tolerance, without recursion.
    static QList<Point> simplified(const QList<Point>& points, double tolerance);
    // One corner-cutting pass: n points become 2n.
    static QList<Point> chaikin(const QList<Point>& points);
    // Quadratic curves through the midpoints, with the points as controls.
    static VectorPath path(const QList<Point>& points);
    // The path of a stroke of the given width and smoothing.
    static VectorPath path(const QList<Point>& points, StrokeSmoothing smoothing, double width);
};

} // namespace tarnwick
