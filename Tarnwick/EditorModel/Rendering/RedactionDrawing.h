#pragma once

#include "Tarnwick/EditorModel/Model/Annotation.h"

class QImage;
class QPainter;

namespace tarnwick {

class RedactionEffects;

// One redaction laid over the picture: a blackout fills its rect with the mark colour;
// pixelate and blur draw their patch with a tint of the mark colour over it. A patch that
// cannot be made leaves an opaque fill instead, so that what was hidden never shows.
class RedactionDrawing {
public:
    RedactionDrawing() = delete;

    static constexpr double tint = 0.35;

    // The rect is cut to the picture; nothing for other marks.
    static void draw(const Annotation& mark, const QImage& picture, RedactionEffects& effects, QPainter& painter);
};

} // namespace tarnwick
