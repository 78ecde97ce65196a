/*
 * Brings geometry read from stored data into a bounded range and reports which fields had to
 * change. Points, rectangles and whole shapes break down into single numbers, and these all end in
 * one helper that clamps the number and records the field name. The caller owns the name list and
 * passes it through a whole read, so a list still empty afterwards means nothing was altered.
 */
#include "Tarnwick/EditorModel/Model/DrawableRange.h"

#include "Tarnwick/Core/Overloaded.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

double limited(double value, double limit, QLatin1StringView field, QStringList& clamped)
{
    // The NaN test comes first because std::clamp cannot order a NaN. Infinities need no test:
    // with a limit of 10,000, minus infinity becomes -10,000.
    const double result = std::isnan(value) ? 0 : std::clamp(value, -limit, limit);
    // A NaN compares unequal even to its replacement 0, so it is recorded too. The contains()
    // check lists a name once, however many numbers under it change.
    if (!(result == value) && !clamped.contains(field))
        clamped.append(field);
    return result;
}

} // namespace

double DrawableRange::coordinate(double value, QLatin1StringView field, QStringList& clamped)
{
    return limited(value, coordinateLimit, field, clamped);
}

double DrawableRange::size(double value, QLatin1StringView field, QStringList& clamped)
{
    return limited(value, sizeLimit, field, clamped);
}

Point DrawableRange::point(Point p, QLatin1StringView field, QStringList& clamped)
{
    return {coordinate(p.x, field, clamped), coordinate(p.y, field, clamped)};
}

Rect DrawableRange::rect(const Rect& r, QLatin1StringView field, QStringList& clamped)
{
    // Width and height take the coordinate limit, not the size limit, so a right edge can lie as
    // far out as 1,000,000 + 1,000,000.
    return {coordinate(r.x, field, clamped), coordinate(r.y, field, clamped), coordinate(r.width, field, clamped),
            coordinate(r.height, field, clamped)};
}

Shape DrawableRange::shape(Shape shape, QStringList& clamped)
{
    using L = QLatin1StringView;
    const auto points = [&clamped](QList<Point>& list) {
        for (Point& p : list)
            p = point(p, L("points"), clamped);
    };
    // The shape came in by value, so the handlers edit this copy in place. With no catch-all among
    // them, a new shape case fails to compile until it gets a handler here.
    std::visit(Overloaded{
                   [&](Shape::Arrow& a) {
                       a.from = point(a.from, L("from"), clamped);
                       a.to = point(a.to, L("to"), clamped);
                       if (a.control)
                           a.control = point(*a.control, L("control"), clamped);
                   },
                   [&](Shape::Line& l) {
                       l.from = point(l.from, L("from"), clamped);
                       l.to = point(l.to, L("to"), clamped);
                   },
                   [&](Shape::Rectangle& r) { r.rect = rect(r.rect, L("rect"), clamped); },
                   [&](Shape::Ellipse& e) { e.rect = rect(e.rect, L("rect"), clamped); },
                   [&](Shape::Pencil& p) { points(p.points); },
                   [&](Shape::Highlighter& h) { points(h.points); },
                   [&](Shape::Text& t) {
                       t.origin = point(t.origin, L("origin"), clamped);
                       t.fontSize = size(t.fontSize, L("fontSize"), clamped);
                   },
                   [&](Shape::Counter& c) { c.center = point(c.center, L("center"), clamped); },
                   [&](Shape::Redact& r) { r.rect = rect(r.rect, L("rect"), clamped); },
                   [&](Shape::Spotlight& s) { s.rect = rect(s.rect, L("rect"), clamped); },
                   [&](Shape::Magnifier& m) {
                       m.source = rect(m.source, L("source"), clamped);
                       m.lens = rect(m.lens, L("lens"), clamped);
                   },
               },
               shape.value());
    return shape;
}

} // namespace tarnwick
