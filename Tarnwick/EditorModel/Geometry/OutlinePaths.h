#pragma once

#include "Tarnwick/EditorModel/Geometry/PathCache.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <Qt>

#include <optional>

namespace tarnwick {

// The outline of an unfilled rectangle or an ellipse: stroked (solid or dashed), or in the
// hand-drawn style a ring of ink to be filled.
struct OutlineShape {
    PathCache::Shared path;
    // Absent when the outline is to be stroked.
    std::optional<Qt::FillRule> fill;
    bool dashed = false;
};

struct OutlinePaths {
    OutlinePaths() = delete;

    // None for every other mark, filled rectangles included.
    static std::optional<OutlineShape> shape(const Annotation& mark);
    // The hand-drawn ring of an ellipse or unfilled rectangle built from scratch (the path
    // cache's maker for such marks).
    static std::optional<VectorPath> makeRing(const Annotation& mark);
};

} // namespace tarnwick
