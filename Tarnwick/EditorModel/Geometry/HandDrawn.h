#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <optional>
#include <vector>

namespace tarnwick {

// Rough, gently wobbling edges for filled shapes of the hand-drawn line style: label plates,
// filled rectangles, counter discs and pointer tails.
struct HandDrawn {
    HandDrawn() = delete;

    // One closed polygon wobbled along its normals; none when it is too small to sample
    // (and then nothing is drawn from the generator).
    static std::optional<std::vector<Point>> edge(const std::vector<Point>& polygon, SeededRandom& random);
    // Every subpath roughened; the path unchanged when any of them cannot be.
    static VectorPath shape(const VectorPath& path, SeededRandom& random);
    // Roughened with the mark's own seed in the `pencil` line style, else unchanged.
    static VectorPath shape(const VectorPath& path, const Annotation& mark);
};

} // namespace tarnwick
