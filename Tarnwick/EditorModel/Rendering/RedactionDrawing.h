#pragma once

#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

class QPainter;

namespace tarnwick {

class RedactionEffects;

// One redaction laid over the picture: a blackout fills its rect with the mark colour;
// pixelate and blur draw their patch with a tint of the mark colour over it. A patch that
// cannot be made leaves an opaque fill instead, so that what was hidden never shows.
class RedactionDrawing {
public:
    static constexpr double tint = 0.35;

    // What to paint, worked out with the effects (which are not thread-safe); painting it
    // afterwards touches no shared state, so several painters may do so at once.
    static std::optional<RedactionDrawing> prepare(const Annotation& mark, const QImage& picture,
                                                   RedactionEffects& effects);
    // prepare() and paint() in one; nothing for other marks or a rect outside the picture.
    static void draw(const Annotation& mark, const QImage& picture, RedactionEffects& effects, QPainter& painter);

    void paint(QPainter& painter) const;

    // The rect cut to the picture.
    QRect rect;
    // Absent for blackout and for a patch that could not be made.
    std::optional<QImage> patch;
    // Over the patch, or over the whole rect without one.
    QColor fill;
};

} // namespace tarnwick
