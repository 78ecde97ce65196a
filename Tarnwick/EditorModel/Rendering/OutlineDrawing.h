#pragma once

#include "Tarnwick/EditorModel/Model/Annotation.h"

class QPainter;

namespace tarnwick {

// The outline of an unfilled rectangle or an ellipse: stroked with the painter's pen
// (dashed when the mark is), or in the hand-drawn style its ring of ink filled with the
// pen's colour. Nothing for other marks.
class OutlineDrawing {
public:
    OutlineDrawing() = delete;

    static void draw(const Annotation& mark, QPainter& painter);
};

} // namespace tarnwick
