#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <optional>

class QPainter;

namespace tarnwick {

// The pointer from a text label or a counter to its tip: an arrow, a line with a dot, or a
// filled tail. Picture pixels, y down.
class PointerDrawing {
public:
    PointerDrawing() = delete;

    // Nothing for other marks, for a pointer without a line, and for a tail that the label's
    // plate draws itself. Leaves the painter's state as it found it.
    static void draw(const Annotation& mark, QPainter& painter);
    // The tail a label plate takes in: a tail pointer on a plate style; none otherwise.
    static std::optional<VectorPath> plateTail(const Annotation& mark);
    // The filled tail from a label's box (or a counter's disc) to the tip.
    static VectorPath tail(const Annotation& mark, const Rect& box, Point tip);
    // A text label's tail, its base drawn into the plate so that the two merge.
    static VectorPath textTail(const Rect& box, Point tip, const VectorPath& plate);
};

} // namespace tarnwick
