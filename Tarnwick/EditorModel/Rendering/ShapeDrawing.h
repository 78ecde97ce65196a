#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QList>
#include <QPainterPath>

class QPainter;

namespace tarnwick {

// Paints one vector mark, its pointer and label included, into a painter whose units are
// picture pixels (y down): strokes and fills by kind, the drop shadow of the marks that cast
// one, the hand-drawn ink of the pencil line style. Redactions, spotlights and the lens
// images of magnifiers are the renderer's.
class ShapeDrawing {
public:
    ShapeDrawing() = delete;

    // Leaves the painter's state as it found it. Redact and spotlight marks draw nothing.
    static void draw(const Annotation& mark, QPainter& painter);
    // Shaft and head of an arrow mark with the painter's pen; nothing for other marks.
    static void arrow(const Annotation& mark, QPainter& painter);
    // The highlighter stroke through the points, multiplied onto what lies beneath.
    static void highlighter(const QList<Point>& points, const Annotation& mark, QPainter& painter);
    // A filled rectangle's corner radius: the line width, smaller in the hand-drawn style.
    static double fillRadius(const Annotation& mark, const Rect& rect, double lineWidth);
    // Dims the canvas outside all the rects at once; overlapping rects make one hole.
    static void spotlight(const QList<Rect>& rects, const Rect& canvas, QPainter& painter);
    // The same in two steps, for painters that share one dimmed area: the canvas less the
    // united rounded holes (even-odd), and its fill.
    static QPainterPath spotlightPath(const QList<Rect>& rects, const Rect& canvas);
    static void fillSpotlight(const QPainterPath& dimmed, QPainter& painter);

    static constexpr double spotlightRadius = 6;
    static constexpr double spotlightDimming = 0.55;
};

} // namespace tarnwick
