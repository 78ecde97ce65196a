#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/EditorModel/Geometry/PathCache.h"
#include "Tarnwick/EditorModel/Geometry/PencilPaths.h"
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <optional>
#include <vector>

namespace tarnwick {

// The ink that lines, arrows and pencil strokes of the hand-drawn line style are filled
// with, seeded from the mark's id.
struct InkStrokes {
    InkStrokes() = delete;

    // The mark's ink from the path cache; none unless the line style is `pencil` and the shape
    // is an arrow, a line or a pencil stroke.
    static PathCache::Shared path(const Annotation& mark);
    // The ink built from scratch: the path cache's maker.
    static std::optional<VectorPath> make(const Annotation& mark);

    static std::vector<Point> flattened(const VectorPath& path);
    // Samples every 3 pixels along the polyline, with their normals.
    static std::vector<PencilPaths::Sample> samples(const std::vector<Point>& points);
    // Samples of a straight line bent by a bow and a wave; three draws even without samples.
    static std::vector<PencilPaths::Sample> hand(const std::vector<Point>& points, double width,
                                                 SeededRandom& random);
    // Shaft and two barbs; none when the shaft has no ink.
    static std::optional<VectorPath> arrow(Point from, Point to, std::optional<Point> control, double width,
                                           SeededRandom& random);
};

} // namespace tarnwick
