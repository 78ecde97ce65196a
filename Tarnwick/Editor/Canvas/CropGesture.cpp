/*
 * Turns the pointer positions of a crop drag into the pending crop rectangle. A caller collects
 * the limits, ratio and snap lines with cropRules, lets begin choose one of three states from the
 * press, then passes later positions to update. The pointer is first clamped to the image;
 * snapping and the ratio come next, and the result is held to the bounds. A new rectangle and a
 * grip drag are worked out afresh from what the press stored, while a move goes on from its own
 * previous result, so for a move the order of calls matters.
 */
#include "Tarnwick/Editor/Canvas/CropGesture.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/Editor/Canvas/ScreenDistance.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Handles.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// The line closest to v within the tolerance; the earlier line wins a tie.
std::optional<double> nearest(double v, const QList<double>& lines, double tolerance)
{
    std::optional<double> best;
    double bestDistance = 0;
    for (double line : lines) {
        const double distance = std::abs(line - v);
        if (distance > tolerance)
            continue;
        if (!best || distance < bestDistance) {
            best = line;
            bestDistance = distance;
        }
    }
    return best;
}

// The axes are independent: a point near a vertical line only has its x replaced and keeps its own
// y.
Point snappedPoint(Point p, const CropRules& rules)
{
    return {nearest(p.x, rules.snapX, rules.tolerance).value_or(p.x),
            nearest(p.y, rules.snapY, rules.tolerance).value_or(p.y)};
}

// The rectangle from s towards e; with a ratio it grows along the relatively larger side of
// the drag so that it covers e.
Rect keep(std::optional<double> ratio, Point s, Point e)
{
    double dx = e.x - s.x;
    double dy = e.y - s.y;
    // Without a positive ratio the drag is used as it is, so its two corners are s and e.
    if (ratio && *ratio > 0) {
        double w = std::abs(dx);
        double h = 0;
        // Testing dy first avoids a division by zero on a level drag. With ratio 2, a drag of
        // (100, -20) is relatively wide (5 > 2) and becomes 100 by 50; a drag of (30, -40) is
        // relatively tall (0.75) and becomes 80 by 40.
        if (dy == 0 || *ratio < w / std::abs(dy)) {
            h = w / *ratio;
        } else {
            h = std::abs(dy);
            w = h * *ratio;
        }
        // The sizes were worked out unsigned, so the direction of the drag is put back here. An
        // axis with no movement grows to the right or downwards.
        dx = dx < 0 ? -w : w;
        dy = dy < 0 ? -h : h;
    }
    return Rect(s.x, s.y, dx, dy).standardized();
}

// A grip drag that keeps the ratio: a corner against the opposite corner; an edge keeps the
// opposite edge and the centre line across it.
Rect resize(const Rect& rect, Handle handle, Point p, double ratio)
{
    // Ordered first, so that the min and max sides used below really are the ones opposite the
    // grip.
    const Rect r = rect.standardized();
    switch (handle) {
    case Handle::topLeft: return keep(ratio, {r.maxX(), r.maxY()}, p);
    case Handle::topRight: return keep(ratio, {r.minX(), r.maxY()}, p);
    case Handle::bottomRight: return keep(ratio, {r.minX(), r.minY()}, p);
    case Handle::bottomLeft: return keep(ratio, {r.maxX(), r.minY()}, p);
    // With ratio 2, a crop from y 100 to 300 centred on x 200 and the pointer at y 150, h is 150,
    // w is 300 and the left edge lands at 50. The std::min lets the pointer cross the bottom edge:
    // at y 340 the crop runs from 300 to 340.
    case Handle::top: {
        const double h = std::abs(r.maxY() - p.y);
        const double w = ratio * h;
        return {r.midX() - w / 2, std::min(r.maxY(), p.y), w, h};
    }
    case Handle::bottom: {
        const double h = std::abs(p.y - r.minY());
        const double w = ratio * h;
        return {r.midX() - w / 2, r.minY(), w, h};
    }
    // Here the width leads and the height follows, hence the division. The left side is the
    // smaller of pointer and right edge, so the crop may also turn over past that edge.
    case Handle::left: {
        const double w = std::abs(r.maxX() - p.x);
        const double h = w / ratio;
        return {std::min(r.maxX(), p.x), r.midY() - h / 2, w, h};
    }
    case Handle::right: {
        const double w = std::abs(p.x - r.minX());
        const double h = w / ratio;
        return {r.minX(), r.midY() - h / 2, w, h};
    }
    // These handles are neither corners nor edges of a rectangle, so the crop is returned as it
    // came in.
    case Handle::start:
    case Handle::end:
    case Handle::control: break;
    }
    return rect;
}

// A moved crop drawn to the nearest lines, but only where that keeps it inside the bounds.
Rect snapped(const Rect& rect, const CropRules& rules)
{
    const auto axis = [&](double min, double max, double size, const QList<double>& lines) {
        if (const auto line = nearest(min, lines, rules.tolerance))
            return *line;
        // Subtracting the size puts the max edge on the line and leaves the size unchanged.
        if (const auto line = nearest(max, lines, rules.tolerance))
            return *line - size;
        return min;
    };
    const Rect r = rect.standardized();
    const Rect result(axis(r.minX(), r.maxX(), r.width, rules.snapX), axis(r.minY(), r.maxY(), r.height, rules.snapY),
                      r.width, r.height);
    const Rect b = rules.bounds.standardized();
    // Both axes are judged together, so a snap that leaves the bounds on one axis also drops the
    // snap on the other. In an image 100 wide, a crop 98 wide at x 2 would be drawn to a mark's
    // edge at 3 and end at 101, so it stays at 2.
    const bool inside = result.minX() >= b.minX() && result.maxX() <= b.maxX() && result.minY() >= b.minY()
        && result.maxY() <= b.maxY();
    return inside ? result : rect;
}

// The part of r inside the bounds, edges included: a zero-size rectangle stays one.
Rect clipped(const Rect& r, const Rect& bounds)
{
    const Rect s = r.standardized();
    const Rect b = bounds.standardized();
    const double left = std::max(s.minX(), b.minX());
    const double right = std::min(s.maxX(), b.maxX());
    const double top = std::max(s.minY(), b.minY());
    const double bottom = std::min(s.maxY(), b.maxY());
    // The strict comparison lets rectangles that merely touch give a zero-width or zero-height
    // result; only truly separate ones give the default Rect.
    if (right < left || bottom < top)
        return {};
    return {left, top, right - left, bottom - top};
}

} // namespace

// The result holds its own values, so later changes to the document, its marks or the chosen ratio
// don't reach it; rules must be built again to pick them up.
CropRules cropRules(const EditorSession& session, bool square)
{
    const AnnotationDocument& document = session.document();
    CropRules rules;
    rules.bounds = Rect({0, 0}, document.imageSize);
    rules.square = square;
    rules.ratio = cropRatios::value(session.cropRatio(), document.imageSize);
    rules.snapX = {0, document.imageSize.width};
    rules.snapY = {0, document.imageSize.height};
    for (const Annotation& mark : document.annotations) {
        const Rect bounds = AnnotationGeometry::bounds(mark).standardized();
        rules.snapX << bounds.minX() << bounds.maxX();
        rules.snapY << bounds.minY() << bounds.maxY();
    }
    rules.tolerance = screenDistance(session, 6);
    return rules;
}

CropGesture CropGesture::begin(Point at, const std::optional<Rect>& crop, double tolerance)
{
    if (crop) {
        // Grips are tried before the inside, so where a grip's reach overlaps the crop a press
        // resizes instead of moving.
        for (const Handles::Placed& grip : Handles::rectHandles(*crop)) {
            if (std::hypot(grip.point.x - at.x, grip.point.y - at.y) <= tolerance)
                return CropGesture(Grip{grip.handle, *crop});
        }
        if (crop->contains(at))
            return CropGesture(Move{at, *crop});
    }
    return CropGesture(New{at});
}

Rect CropGesture::update(Point to, const CropRules& rules)
{
    // Ordered bounds also meet std::clamp's condition that the lower limit is not above the upper
    // one.
    const Rect bounds = rules.bounds.standardized();
    const Point p{std::clamp(to.x, bounds.minX(), bounds.maxX()), std::clamp(to.y, bounds.minY(), bounds.maxY())};
    const std::optional<double> ratio = rules.square ? std::optional<double>(1.0) : rules.ratio;

    return std::visit(Overloaded{
                          [&](const New& gesture) {
                              // Growing to the ratio can overshoot the image, and the bounds then
                              // win over the ratio. In a 100 by 100 image with ratio 2, a drag
                              // from (40, 10) to (60, 60) grows to 100 by 50 and is clipped to 60
                              // by 50.
                              return clipped(keep(ratio, gesture.start, snappedPoint(p, rules)), bounds);
                          },
                          [&](const Grip& gesture) {
                              const Point q = snappedPoint(p, rules);
                              const Rect rect = ratio ? resize(gesture.original, gesture.handle, q, *ratio)
                                                      : Handles::resize(gesture.original, gesture.handle, q, false);
                              return clipped(rect, bounds);
                          },
                          [&](const Move& gesture) {
                              const Rect moved =
                                  gesture.rect.standardized().offsetBy(p.x - gesture.last.x, p.y - gesture.last.y);
                              // The upper limit is applied last: a crop 30 wide pushed to x 85 in
                              // an image 100 wide stops at 70. std::clamp wouldn't do, because for
                              // a crop larger than the image the upper limit lies below the lower
                              // one, which it doesn't allow.
                              const double x =
                                  std::min(std::max(moved.minX(), bounds.minX()), bounds.maxX() - moved.width);
                              const double y =
                                  std::min(std::max(moved.minY(), bounds.minY()), bounds.maxY() - moved.height);
                              const Rect result = snapped({x, y, moved.width, moved.height}, rules);
                              // gesture refers into m_state, so the result has to be complete
                              // before this assignment; anything read through gesture afterwards
                              // would be the new step's values.
                              m_state = Move{p, result};
                              return result;
                          },
                      },
                      m_state);
}

// The strings are literals, so callers needn't free or copy them. A state added to the variant
// won't compile until it has a branch here and in update.
const char* CropGesture::caseName() const
{
    return std::visit(Overloaded{
                          [](const New&) { return "new"; },
                          [](const Grip&) { return "grip"; },
                          [](const Move&) { return "move"; },
                      },
                      m_state);
}

} // namespace tarnwick
