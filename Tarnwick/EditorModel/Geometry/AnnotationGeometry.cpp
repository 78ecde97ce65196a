/*
 * Answers where a mark lies, whether a point touches it and what a moved or scaled copy looks
 * like, by visiting the variant in the mark's shape. Bounds start from the geometry that defines
 * the shape and add room for line width and for hand-drawn ink, which can stray from it. Hit
 * testing reuses those bounds for box-like marks and measures distance or tests paths for lines
 * and outlines. Picking the topmost mark runs the hit test over the list, and moving a mark is a
 * transform with an unchanged size.
 */
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"

#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"
#include "Tarnwick/EditorModel/Geometry/LabelPointer.h"
#include "Tarnwick/EditorModel/Geometry/OutlinePaths.h"
#include "Tarnwick/EditorModel/Geometry/PathSmoothing.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Projects p onto the line through a and b and clamps the result to the segment, so past an end
// the distance is to that end. For p (5, 3), a (0, 0), b (4, 0), t is 1.25, clamped to 1, and the
// result is 1 + 9 = 10. Staying squared saves callers a root.
double segmentDistanceSquared(Point p, Point a, Point b)
{
    const Point ab = b - a;
    const Point ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    // A segment whose ends coincide would divide by zero; t = 0 measures the distance to a
    // instead.
    const double t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0;
    const double dx = ap.x - ab.x * t;
    const double dy = ap.y - ab.y * t;
    return dx * dx + dy * dy;
}

// p in the stroke (round caps) of the segment with the given width.
bool onSegment(Point p, Point a, Point b, double width)
{
    // The squared distance is compared with the squared half width. Squaring would hide a negative
    // width, hence the check first.
    return width > 0 && segmentDistanceSquared(p, a, b) <= width * width / 4;
}

// p in the stroke of the freehand path, checked against the points' box first: the smoothed
// path never leaves the points' convex hull.
bool onStroke(const Annotation& mark, const QList<Point>& points, Point p, double width)
{
    // Written as a negation so that a NaN width is rejected too.
    if (!(width > 0) || points.isEmpty())
        return false;
    // The cheap box test comes first, so points far from the mark never cause its smoothed path to
    // be fetched.
    if (!rects::containsClosed(rects::grown(AnnotationGeometry::boundingBox(points), width / 2), p))
        return false;
    return mark.strokePath(points).strokeContains(p, width);
}

// Scales the offset from the centre by the radii, which turns the ellipse into a unit circle. In a
// 100 by 50 rectangle at the origin, (75, 25) gives 0.25 and is inside, while the corner (100, 50)
// gives 2 and is outside.
bool inEllipse(const Rect& rect, Point p)
{
    if (rects::isNull(rect))
        return false;
    const Rect r = rect.standardized();
    const double rx = r.width / 2;
    const double ry = r.height / 2;
    // A flat ellipse has no inside, and its zero radius must not reach the divisions below.
    if (!(rx > 0) || !(ry > 0))
        return false;
    const double dx = (p.x - r.midX()) / rx;
    const double dy = (p.y - r.midY()) / ry;
    return dx * dx + dy * dy <= 1;
}

bool inBox(const Rect& rect, Point p)
{
    return !rects::isNull(rect) && rects::containsClosed(rect, p);
}

// Covers both the exact rectangle and the outline path, if there is one, each grown by h, half the
// line width. The union can only enlarge the box, so an outline that wobbles inwards doesn't
// shrink it.
Rect outlineBounds(const Annotation& mark, const Rect& rect, double h)
{
    Rect box = rects::grown(rect, h);
    if (const auto outline = OutlinePaths::shape(mark))
        box = rects::united(box, rects::grown(outline->path->boundingBox(), h));
    return box;
}

} // namespace

// Starts from the first point, not from zero, so the origin isn't drawn into the box: (3, 4) and
// (1, 9) give {1, 4, 2, 5}.
Rect AnnotationGeometry::boundingBox(const QList<Point>& points)
{
    if (points.isEmpty())
        return {};
    double left = points.front().x, right = left;
    double top = points.front().y, bottom = top;
    for (const Point& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

Rect AnnotationGeometry::inkBounds(const Annotation& mark, double pad)
{
    if (const auto ink = InkStrokes::path(mark))
        return rects::grown(ink->boundingBox(), pad);
    // labelBounds passes this straight to rects::united, so a null rectangle has to count there as
    // adding nothing.
    return rects::null();
}

Rect AnnotationGeometry::labelBounds(const Annotation& mark)
{
    const double w = mark.lineWidth;
    const double h = w / 2;
    return std::visit(
        Overloaded{
            [&](const Shape::Arrow& a) {
                // A quadratic curve stays inside the triangle of its ends and control point, so
                // including the control point covers the bend, though the box may be larger than
                // the curve.
                QList<Point> points{a.from, a.to};
                if (a.control)
                    points.append(*a.control);
                return rects::united(rects::grown(boundingBox(points), ShapePaths::arrowHeadLength(w)),
                                     inkBounds(mark, h));
            },
            [&](const Shape::Line& l) {
                return rects::united(rects::grown(boundingBox({l.from, l.to}), h), inkBounds(mark, h));
            },
            [&](const Shape::Rectangle& r) { return outlineBounds(mark, r.rect, h); },
            [&](const Shape::Ellipse& e) { return outlineBounds(mark, e.rect, h); },
            [&](const Shape::Pencil& p) {
                return rects::united(rects::grown(boundingBox(p.points), h), inkBounds(mark, h));
            },
            [&](const Shape::Highlighter& p) {
                return rects::grown(boundingBox(p.points), ShapePaths::highlighterWidth(w) / 2);
            },
            [&](const Shape::Text& t) { return Rect(t.origin, TextLayout::size(t.string, t.fontSize, t.style)); },
            [&](const Shape::Counter& c) { return Rect::circleAround(c.center, ShapePaths::counterRadius(w)); },
            [&](const Shape::Redact& r) { return rects::grown(r.rect, h); },
            [&](const Shape::Spotlight& s) { return rects::grown(s.rect, h); },
            [&](const Shape::Magnifier& m) { return rects::grown(rects::united(m.source, m.lens), h); },
        },
        mark.shape.value());
}

Rect AnnotationGeometry::bounds(const Annotation& mark)
{
    const Rect label = labelBounds(mark);
    // A pointer stored on a mark that can't point is ignored.
    if (!mark.canPoint() || !mark.pointer)
        return label;
    // The tip gets room in proportion to the line: at width 6 the box reaches 18 beyond it on each
    // side.
    return rects::united(label, rects::grown(rects::at(mark.pointer->tip), 3 * mark.lineWidth));
}

bool AnnotationGeometry::hitOutline(const Annotation& mark, Point p, double tolerance)
{
    const auto outline = OutlinePaths::shape(mark);
    if (!outline)
        return false;
    // Stroke tests take a full width, so the tolerance counts twice. Tolerance 4 and line width 6
    // give 14, or 7 to each side of the line.
    const double t2 = 2 * tolerance;
    if (!outline->fill)
        return outline->path->strokeContains(p, t2 + mark.lineWidth);
    // With a fill rule the path already encloses the painted ring, so the line width isn't added;
    // the stroke only extends the ring's edges by the tolerance.
    return outline->path->contains(p, *outline->fill) || outline->path->strokeContains(p, t2);
}

bool AnnotationGeometry::hitTest(const Annotation& mark, Point p, double tolerance)
{
    const double t = tolerance;
    const double w = mark.lineWidth;
    // The pointer is tried first, and a miss falls through to the mark itself. Its line counts as
    // at least 2 wide, so a thin one can still be picked.
    if (const auto pointer = LabelPointer::line(mark)) {
        if (onSegment(p, pointer->from, pointer->to, 2 * t + std::max(w, 2.0)))
            return true;
    }
    return std::visit(
        Overloaded{
            [&](const Shape::Arrow& a) {
                if (!a.control)
                    return onSegment(p, a.from, a.to, 2 * t + w);
                VectorPath shaft;
                shaft.moveTo(a.from);
                shaft.quadTo(*a.control, a.to);
                return shaft.strokeContains(p, 2 * t + w);
            },
            [&](const Shape::Line& l) { return onSegment(p, l.from, l.to, 2 * t + w); },
            [&](const Shape::Rectangle& r) {
                // An unfilled rectangle is hit only on its outline, so a point in its middle
                // reaches the marks beneath.
                return r.filled ? inBox(rects::grown(r.rect, t), p) : hitOutline(mark, p, t);
            },
            [&](const Shape::Ellipse&) { return hitOutline(mark, p, t); },
            [&](const Shape::Pencil& s) { return onStroke(mark, s.points, p, 2 * t + w); },
            [&](const Shape::Highlighter& s) {
                return onStroke(mark, s.points, p, 2 * t + ShapePaths::highlighterWidth(w));
            },
            [&](const Shape::Text&) { return inBox(rects::grown(labelBounds(mark), t), p); },
            [&](const Shape::Counter& c) {
                return std::hypot(p.x - c.center.x, p.y - c.center.y) <= t + ShapePaths::counterRadius(w);
            },
            [&](const Shape::Redact&) { return inBox(rects::grown(labelBounds(mark), t), p); },
            [&](const Shape::Spotlight&) { return inBox(rects::grown(labelBounds(mark), t), p); },
            [&](const Shape::Magnifier& m) {
                // Lens and source are tested apart: the gap between them lies within the mark's
                // bounds but doesn't hit.
                return inEllipse(rects::grown(m.lens, t), p) || inEllipse(rects::grown(m.source, t), p);
            },
        },
        mark.shape.value());
}

std::optional<Annotation> AnnotationGeometry::topmost(const QList<Annotation>& marks, Point p, double tolerance)
{
    // Two passes let a counter win over a mark later in the list: with a counter first and a
    // rectangle last, both under p, the counter is returned.
    for (const bool counters : {true, false}) {
        // The index is tested before it is decremented, so the loop runs from the last mark to 0
        // and skips an empty list.
        for (qsizetype i = marks.size(); i-- > 0;) {
            const Annotation& mark = marks[i];
            if (mark.isCounter() == counters && hitTest(mark, p, tolerance))
                return mark;
        }
    }
    return std::nullopt;
}

std::optional<Annotation> AnnotationGeometry::topmost(const AnnotationDocument& document, Point p, double tolerance)
{
    return topmost(document.annotations, p, tolerance);
}

Annotation AnnotationGeometry::translated(const Annotation& mark, double dx, double dy)
{
    return transformed(mark, QTransform::fromTranslate(dx, dy), 1);
}

// The size factor isn't derived from the transform, so a caller that scales must pass the matching
// value: with a doubling transform and factor 2, a line of width 6 becomes 12, with factor 1 it
// stays 6.
Annotation AnnotationGeometry::transformed(const Annotation& mark, const QTransform& transform, double sizeFactor)
{
    const auto map = [&transform](Point p) { return rects::mapped(p, transform); };
    const auto mapRect = [&transform](const Rect& r) { return rects::mapped(r, transform); };
    const auto mapAll = [&map](QList<Point> points) {
        for (Point& p : points)
            p = map(p);
        return points;
    };
    // Starting from a copy keeps whatever isn't mapped below, the identifier and colour included.
    Annotation copy = mark;
    copy.lineWidth = mark.lineWidth * sizeFactor;
    // The tip is stored in the same coordinates as the shape; left unmapped, it would stay behind
    // when the label moves.
    if (copy.pointer)
        copy.pointer->tip = map(copy.pointer->tip);
    copy.shape = std::visit(
        Overloaded{
            [&](const Shape::Arrow& a) {
                return Shape(Shape::Arrow{map(a.from), map(a.to), a.control ? std::optional(map(*a.control)) : std::nullopt});
            },
            [&](const Shape::Line& l) { return Shape(Shape::Line{map(l.from), map(l.to)}); },
            [&](const Shape::Rectangle& r) { return Shape(Shape::Rectangle{mapRect(r.rect), r.filled}); },
            [&](const Shape::Ellipse& e) { return Shape(Shape::Ellipse{mapRect(e.rect)}); },
            [&](const Shape::Pencil& s) { return Shape(Shape::Pencil{mapAll(s.points)}); },
            [&](const Shape::Highlighter& s) { return Shape(Shape::Highlighter{mapAll(s.points)}); },
            [&](const Shape::Text& t) {
                // Only the origin is mapped, so a rotation moves the text without turning it.
                return Shape(Shape::Text{map(t.origin), t.string, t.fontSize * sizeFactor, t.style});
            },
            [&](const Shape::Counter& c) { return Shape(Shape::Counter{map(c.center), c.number}); },
            [&](const Shape::Redact& r) { return Shape(Shape::Redact{mapRect(r.rect), r.mode}); },
            [&](const Shape::Spotlight& s) { return Shape(Shape::Spotlight{mapRect(s.rect)}); },
            [&](const Shape::Magnifier& m) { return Shape(Shape::Magnifier{mapRect(m.source), mapRect(m.lens)}); },
        },
        mark.shape.value());
    return copy;
}

} // namespace tarnwick
