#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QList>
#include <QTransform>

#include <optional>

namespace tarnwick {

struct AnnotationDocument;

// The geometric questions the editor and the drawing ask about a mark: the area it covers,
// whether a point hits it, and copies of it moved or transformed. Pure functions; only
// hand-drawn paths come from the path cache.
struct AnnotationGeometry {
    AnnotationGeometry() = delete;

    // The area the mark covers, a label's pointer included.
    static Rect bounds(const Annotation& mark);
    // The area of the mark itself, without its pointer.
    static Rect labelBounds(const Annotation& mark);
    // The area the mark really paints, its pointer included: strokes, heads and fills, without
    // the room bounds() keeps for picking and the soft edge of its shadow.
    static Rect drawnBounds(const Annotation& mark);
    // The bounds of the mark's hand-drawn ink grown by pad; null without ink.
    static Rect inkBounds(const Annotation& mark, double pad);
    // The zero rectangle for no points.
    static Rect boundingBox(const QList<Point>& points);

    // Whether p lies on the mark, with the tolerance t reaching beyond each side of its lines.
    static bool hitTest(const Annotation& mark, Point p, double tolerance);
    // For unfilled rectangles and ellipses: on the outline or in the hand-drawn ring.
    static bool hitOutline(const Annotation& mark, Point p, double tolerance);
    // The mark on top at p: counters (drawn above everything) first, then the other marks,
    // each group from the last in the list to the first.
    static std::optional<Annotation> topmost(const QList<Annotation>& marks, Point p, double tolerance);
    static std::optional<Annotation> topmost(const AnnotationDocument& document, Point p, double tolerance);

    static Annotation translated(const Annotation& mark, double dx, double dy);
    // Points mapped, rectangles to the box of their mapped corners, the line width and a
    // label's font size multiplied by sizeFactor.
    static Annotation transformed(const Annotation& mark, const QTransform& transform, double sizeFactor);
};

} // namespace tarnwick
