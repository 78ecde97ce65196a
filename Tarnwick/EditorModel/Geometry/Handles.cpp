/*
 * Places the drag handles of a mark and computes the mark that results from dragging one.
 * handles() and apply() both branch on the shape and have to agree: moving the spot where a handle
 * sits means changing how its drag is read. Box shapes share rectHandles() and resize(), while the
 * other shapes have rules of their own. apply() edits a copy and leaves its argument untouched.
 */
#include "Tarnwick/EditorModel/Geometry/Handles.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Geometry/Constraints.h"
#include "Tarnwick/EditorModel/Geometry/LabelPointer.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// The moving end snapped about the fixed one to 45°, at its distance.
Point snappedEnd(Point fixed, Point p, bool square)
{
    return square ? Constraints::snapAngle(fixed, p) : p;
}

Rect squareAround(Point center, double half)
{
    return {center.x - half, center.y - half, 2 * half, 2 * half};
}

// Rebuilds one of the two squares about its own centre. The right handle sizes the lens, never
// below the source's width; every other handle sizes the source, at least 8 wide. With a source 40
// wide and p 10 from the lens centre, half is max(10, 20) = 20, so the lens becomes 40 wide.
Shape::Magnifier dragMagnifier(Shape::Magnifier m, Handle handle, Point p)
{
    if (handle == Handle::right) {
        const Point c = m.lens.center();
        const double half = std::max(std::hypot(p.x - c.x, p.y - c.y), m.source.standardized().width / 2);
        m.lens = squareAround(c, half);
    } else {
        const Point c = m.source.center();
        m.source = squareAround(c, std::max({4.0, std::abs(p.x - c.x), std::abs(p.y - c.y)}));
    }
    return m;
}

} // namespace

QList<Handles::Placed> Handles::rectHandles(const Rect& rect)
{
    // Standardized first, so that topLeft has the smaller coordinates even when width or height is
    // negative. The magnifier case in handles() picks its corners by index from the order below.
    const Rect r = rect.standardized();
    return {
        {Handle::topLeft, {r.minX(), r.minY()}},     {Handle::top, {r.midX(), r.minY()}},
        {Handle::topRight, {r.maxX(), r.minY()}},    {Handle::right, {r.maxX(), r.midY()}},
        {Handle::bottomRight, {r.maxX(), r.maxY()}}, {Handle::bottom, {r.midX(), r.maxY()}},
        {Handle::bottomLeft, {r.minX(), r.maxY()}},  {Handle::left, {r.minX(), r.midY()}},
    };
}

QList<Handles::Placed> Handles::handles(const Annotation& mark)
{
    const auto label = [&mark]() -> QList<Placed> {
        if (mark.pointer)
            return {{Handle::end, mark.pointer->tip}};
        // pullHandle() is empty only when canPoint() is false, so this dereference relies on text
        // and counter marks being able to point.
        return {{Handle::end, *LabelPointer::pullHandle(mark)}};
    };
    return std::visit(
        Overloaded{
            [](const Shape::Arrow& a) -> QList<Placed> {
                // Weights of 0.25, 0.5 and 0.25 give the halfway point of a quadratic Bézier
                // curve, so the handle lies on the curve and not on its control point.
                const Point middle = a.control
                    ? Point{0.25 * a.from.x + 0.5 * a.control->x + 0.25 * a.to.x,
                            0.25 * a.from.y + 0.5 * a.control->y + 0.25 * a.to.y}
                    : Point{(a.from.x + a.to.x) / 2, (a.from.y + a.to.y) / 2};
                return {{Handle::start, a.from}, {Handle::end, a.to}, {Handle::control, middle}};
            },
            [](const Shape::Line& l) -> QList<Placed> { return {{Handle::start, l.from}, {Handle::end, l.to}}; },
            [](const Shape::Rectangle& r) { return rectHandles(r.rect); },
            [](const Shape::Ellipse& e) { return rectHandles(e.rect); },
            [](const Shape::Redact& r) { return rectHandles(r.rect); },
            [](const Shape::Spotlight& s) { return rectHandles(s.rect); },
            [](const Shape::Pencil&) { return QList<Placed>(); },
            [](const Shape::Highlighter&) { return QList<Placed>(); },
            [&](const Shape::Text&) { return label(); },
            [&](const Shape::Counter&) { return label(); },
            [](const Shape::Magnifier& m) -> QList<Placed> {
                const QList<Placed> corners = rectHandles(m.source);
                const Rect lens = m.lens.standardized();
                return {corners[0], corners[2], corners[4], corners[6], {Handle::right, {lens.maxX(), lens.midY()}}};
            },
        },
        mark.shape.value());
}

Rect Handles::resize(const Rect& rect, Handle handle, Point p, bool square)
{
    const Rect r = rect.standardized();
    const auto corner = [&](Point fixed) {
        if (!square)
            return Rect(fixed.x, fixed.y, p.x - fixed.x, p.y - fixed.y).standardized();
        // The longer distance sets the side, and the position of p decides which way the square
        // extends. With the fixed corner at (10, 10) and p at (40, -5), the side is 30 and the
        // result is (10, -20, 30, 30).
        const double side = std::max(std::abs(p.x - fixed.x), std::abs(p.y - fixed.y));
        return Rect(p.x < fixed.x ? fixed.x - side : fixed.x, p.y < fixed.y ? fixed.y - side : fixed.y, side, side);
    };
    switch (handle) {
    case Handle::topLeft: return corner({r.maxX(), r.maxY()});
    case Handle::topRight: return corner({r.minX(), r.maxY()});
    case Handle::bottomRight: return corner({r.minX(), r.minY()});
    case Handle::bottomLeft: return corner({r.maxX(), r.minY()});
    // In the edge cases min and abs keep the size non-negative once an edge passes its opposite: a
    // right edge pulled to x = 4 with the left at 10 gives x 4 and width 6.
    case Handle::top: return {r.minX(), std::min(r.maxY(), p.y), r.width, std::abs(r.maxY() - p.y)};
    case Handle::bottom: return {r.minX(), std::min(r.minY(), p.y), r.width, std::abs(p.y - r.minY())};
    case Handle::right: return {std::min(r.minX(), p.x), r.minY(), std::abs(p.x - r.minX()), r.height};
    case Handle::left: return {std::min(r.maxX(), p.x), r.minY(), std::abs(r.maxX() - p.x), r.height};
    case Handle::start:
    case Handle::end:
    case Handle::control: break;
    }
    return rect;
}

Annotation Handles::apply(Handle handle, Point p, const Annotation& mark, bool square)
{
    Annotation copy = mark;
    std::visit(
        Overloaded{
            [&](Shape::Arrow& a) {
                // Solves the midpoint formula of handles() for the control point, so the curve
                // passes through p. From (0, 0) to (100, 0) with p at (50, 30) the control is (50,
                // 60), and half of 60 gives 30 back.
                if (handle == Handle::control)
                    a.control = Point{2 * p.x - (a.from.x + a.to.x) / 2, 2 * p.y - (a.from.y + a.to.y) / 2};
                else if (handle == Handle::end)
                    a.to = snappedEnd(a.from, p, square);
                else if (handle == Handle::start)
                    a.from = snappedEnd(a.to, p, square);
            },
            [&](Shape::Line& l) {
                if (handle == Handle::end)
                    l.to = snappedEnd(l.from, p, square);
                else if (handle == Handle::start)
                    l.from = snappedEnd(l.to, p, square);
            },
            [&](Shape::Rectangle& r) { r.rect = resize(r.rect, handle, p, square); },
            [&](Shape::Ellipse& e) { e.rect = resize(e.rect, handle, p, square); },
            [&](Shape::Redact& r) { r.rect = resize(r.rect, handle, p, square); },
            [&](Shape::Spotlight& s) { s.rect = resize(s.rect, handle, p, square); },
            [](Shape::Pencil&) {},
            [](Shape::Highlighter&) {},
            [&](Shape::Text&) {
                // Pulling the handle of a label without a pointer creates an arrow; an existing
                // pointer keeps its kind. `square` has no effect here.
                if (handle == Handle::end)
                    copy.pointer = Pointer{p, mark.pointer ? mark.pointer->kind : PointerKind::arrow};
            },
            [&](Shape::Counter&) {
                if (handle == Handle::end)
                    copy.pointer = Pointer{p, mark.pointer ? mark.pointer->kind : PointerKind::arrow};
            },
            [&](Shape::Magnifier& m) { m = dragMagnifier(m, handle, p); },
        },
        copy.shape.value());
    return copy;
}

} // namespace tarnwick
