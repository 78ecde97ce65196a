/*
 * Keeps a path as a list of verbs and a separate list of points, and builds, measures, hit-tests
 * and converts it. Move and line use one point, quad two, cubic three and close none; code that
 * reads the lists must advance its point index by exactly that much or later verbs get wrong
 * points. Both hit tests go through walk(), which feeds them straight segments and lets them
 * decide from a curve's control box how much work the curve deserves.
 */
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"

#include "Tarnwick/EditorModel/Geometry/Rects.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// The cubic arcs of a quarter circle put their controls this far along the tangents.
constexpr double kappa = 0.5522847498307936;
constexpr double flatness = 0.01;
constexpr int maxCurveSteps = 1024;

Point quadAt(Point p0, Point c, Point e, double t)
{
    const double u = 1 - t;
    return {u * u * p0.x + 2 * t * u * c.x + t * t * e.x, u * u * p0.y + 2 * t * u * c.y + t * t * e.y};
}

Point cubicAt(Point p0, Point c1, Point c2, Point e, double t)
{
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * t * u * u;
    const double c = 3 * t * t * u;
    const double d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * e.x, a * p0.y + b * c1.y + c * c2.y + d * e.y};
}

double length(Point v)
{
    return std::hypot(v.x, v.y);
}

// Steps that keep a curve within `flatness` of its chords, from the size of its second
// differences (the chord error of a step h is at most h² / 8 × |B''|).
int steps(double secondDifference, double factor)
{
    // With steps of 1/n the bound gives n = √(|B''| / (8 × flatness)), where |B''| is factor ×
    // secondDifference. A quadratic with a second difference of 100 needs √(200 / 0.08) = 50
    // steps.
    const double n = std::ceil(std::sqrt(factor * secondDifference / (8 * flatness)));
    return std::clamp(std::isfinite(n) ? int(n) : maxCurveSteps, 1, maxCurveSteps);
}

// Left squared so that the stroke test can compare it with a squared reach and skip a root per
// segment.
double segmentDistanceSquared(Point p, Point a, Point b)
{
    const Point ab = b - a;
    const Point ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    double t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = ap.x - ab.x * t;
    const double dy = ap.y - ab.y * t;
    return dx * dx + dy * dy;
}

// The signed crossings of an upward or downward edge to the right of p.
int winding(Point p, Point a, Point b)
{
    // An edge counts from its smaller y up to, but not including, its larger y. A vertex shared by
    // two edges is thus not counted twice when the path passes through it, and horizontal edges
    // count for nothing. The cross product's sign tells whether the crossing lies to the right of
    // p.
    if (a.y <= p.y) {
        if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0)
            return 1;
    } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
        return -1;
    }
    return 0;
}

} // namespace

void VectorPath::moveTo(Point p)
{
    m_verbs.push_back(Verb::move);
    m_points.push_back(p);
}

void VectorPath::lineTo(Point p)
{
    // A path that starts with a drawing verb gets a move to the origin first, so the point before
    // a segment is defined.
    if (m_verbs.empty())
        moveTo({});
    m_verbs.push_back(Verb::line);
    m_points.push_back(p);
}

void VectorPath::quadTo(Point control, Point end)
{
    if (m_verbs.empty())
        moveTo({});
    m_verbs.push_back(Verb::quad);
    m_points.push_back(control);
    m_points.push_back(end);
}

void VectorPath::cubicTo(Point control1, Point control2, Point end)
{
    if (m_verbs.empty())
        moveTo({});
    m_verbs.push_back(Verb::cubic);
    m_points.push_back(control1);
    m_points.push_back(control2);
    m_points.push_back(end);
}

void VectorPath::closeSubpath()
{
    // Closing an empty path or closing twice in a row adds nothing.
    if (!m_verbs.empty() && m_verbs.back() != Verb::close)
        m_verbs.push_back(Verb::close);
}

void VectorPath::addPolygon(const std::vector<Point>& polygon)
{
    if (polygon.empty())
        return;
    m_verbs.reserve(m_verbs.size() + polygon.size() + 1);
    m_points.reserve(m_points.size() + polygon.size());
    moveTo(polygon.front());
    for (std::size_t i = 1; i < polygon.size(); ++i)
        lineTo(polygon[i]);
    closeSubpath();
}

void VectorPath::addRoundedRect(const Rect& rect, double radius)
{
    const Rect r = rect.standardized();
    // Half the shorter side is the limit, where two arcs meet: a 40 × 20 rectangle with radius 15
    // gets 10.
    const double rr = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
    // Written as a negation so that a NaN radius also ends up with plain corners.
    if (!(rr > 0)) {
        addPolygon({{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}});
        return;
    }
    // Distance of the arc controls from the corner itself, not from the arc's end: a radius of 10
    // gives about 4.48.
    const double k = rr * (1 - kappa);
    const double l = r.minX(), t = r.minY(), rt = r.maxX(), b = r.maxY();
    moveTo({l + rr, t});
    lineTo({rt - rr, t});
    cubicTo({rt - k, t}, {rt, t + k}, {rt, t + rr});
    lineTo({rt, b - rr});
    cubicTo({rt, b - k}, {rt - k, b}, {rt - rr, b});
    lineTo({l + rr, b});
    cubicTo({l + k, b}, {l, b - k}, {l, b - rr});
    lineTo({l, t + rr});
    cubicTo({l, t + k}, {l + k, t}, {l + rr, t});
    closeSubpath();
}

void VectorPath::addEllipse(const Rect& rect)
{
    const Rect r = rect.standardized();
    const double cx = r.midX(), cy = r.midY();
    const double rx = r.width / 2, ry = r.height / 2;
    const double kx = rx * kappa, ky = ry * kappa;
    moveTo({cx + rx, cy});
    cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closeSubpath();
}

void VectorPath::addPath(const VectorPath& other)
{
    // The appended verbs find their points in the same order, so neither list needs adjusting.
    m_verbs.insert(m_verbs.end(), other.m_verbs.begin(), other.m_verbs.end());
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
}

Rect VectorPath::boundingBox() const
{
    if (m_points.empty())
        return rects::null();
    double left = m_points.front().x, right = left;
    double top = m_points.front().y, bottom = top;
    // Control points count too, so the box holds the whole curve but can be larger than it. A
    // quadratic from (0, 0) to (10, 0) with control (5, 10) gets height 10, though the curve rises
    // only to 5.
    for (const Point& p : m_points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

std::vector<std::vector<Point>> VectorPath::flattenedPieces() const
{
    std::vector<std::vector<Point>> pieces;
    std::vector<Point> piece;
    std::size_t i = 0;
    const auto last = [&piece] { return piece.empty() ? Point{} : piece.back(); };
    for (const Verb verb : m_verbs) {
        switch (verb) {
        case Verb::move:
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            piece = {m_points[i++]};
            break;
        case Verb::line: piece.push_back(m_points[i++]); break;
        case Verb::quad: {
            const Point p0 = last();
            // Eight steps whatever the curve's size, unlike walk(), which adapts them. The last
            // step has t = 1 and lands exactly on the end point.
            for (int step = 1; step <= 8; ++step)
                piece.push_back(quadAt(p0, m_points[i], m_points[i + 1], step / 8.0));
            i += 2;
            break;
        }
        case Verb::cubic: {
            const Point p0 = last();
            for (int step = 1; step <= 8; ++step)
                piece.push_back(cubicAt(p0, m_points[i], m_points[i + 1], m_points[i + 2], step / 8.0));
            i += 3;
            break;
        }
        // The closing edge adds no point, so a piece does not tell whether its subpath was closed.
        case Verb::close: break;
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

// Passes the path to segment() as straight pieces in drawing order and returns true as soon as one
// call does. closeAll also joins open subpaths back to their start, as filling does; stroking
// leaves them open. curveUse() gets the box of a curve's points and picks how the curve is passed
// on.
template <typename Segment, typename CurveUseOf>
bool VectorPath::walk(bool closeAll, Segment&& segment, CurveUseOf&& curveUse) const
{
    Point start;
    Point at;
    bool open = false; // the subpath has a segment that a close would join up
    const auto close = [&] {
        // Only a subpath with a segment gets a closing edge, so a bare move or a repeated close
        // produces none. Drawing then continues from the subpath's start.
        const bool stop = open && segment(at, start);
        open = false;
        at = start;
        return stop;
    };
    std::size_t i = 0;
    for (const Verb verb : m_verbs) {
        switch (verb) {
        case Verb::move:
            // A new move ends the previous subpath, so its implied edge must be sent before start
            // is overwritten. The return after the loop does the same for the last subpath.
            if (closeAll && close())
                return true;
            start = at = m_points[i++];
            open = false;
            break;
        case Verb::line:
            if (segment(at, m_points[i]))
                return true;
            at = m_points[i++];
            open = true;
            break;
        case Verb::quad:
        case Verb::cubic: {
            const bool quad = verb == Verb::quad;
            const Point* c = &m_points[i];
            const Point end = quad ? c[1] : c[2];
            // A Bézier curve lies within the box of its start, controls and end, so the choice can
            // be made before a point on it is computed.
            Rect box = rects::at(at);
            for (int k = 0; k < (quad ? 2 : 3); ++k)
                box = rects::united(box, rects::at(c[k]));
            switch (curveUse(box)) {
            case CurveUse::skip: break;
            case CurveUse::chord:
                if (segment(at, end))
                    return true;
                break;
            case CurveUse::flatten: {
                // The second derivative of a cubic runs linearly between its two second
                // differences, so the larger one bounds it. The factors 2 and 6 below turn the
                // differences into derivatives.
                const double dd = quad ? length(at - c[0] - c[0] + c[1])
                                       : std::max(length(at - c[0] - c[0] + c[1]), length(c[0] - c[1] - c[1] + c[2]));
                const int n = steps(dd, quad ? 2 : 6);
                Point previous = at;
                for (int step = 1; step <= n; ++step) {
                    const double t = double(step) / n;
                    const Point next = quad ? quadAt(at, c[0], c[1], t) : cubicAt(at, c[0], c[1], c[2], t);
                    if (segment(previous, next))
                        return true;
                    previous = next;
                }
                break;
            }
            }
            // Done for skipped curves too, because the next segment and the closing edge start
            // from this end.
            at = end;
            open = true;
            i += quad ? 2 : 3;
            break;
        }
        case Verb::close:
            if (close())
                return true;
            break;
        }
    }
    return closeAll && close();
}

bool VectorPath::contains(Point p, Qt::FillRule rule) const
{
    int windingNumber = 0;
    int crossings = 0;
    walk(
        true,
        [&](Point a, Point b) {
            const int w = winding(p, a, b);
            windingNumber += w;
            crossings += w != 0;
            // Keeps the walk going, since the count is right only after the whole path.
            return false;
        },
        [&p](const Rect& box) {
            // A curve that stays above, below or left of p crosses the ray to its right as
            // often as it ever will: not at all; one wholly to its right as its chord does.
            if (box.maxY() < p.y || box.minY() > p.y || box.maxX() < p.x)
                return CurveUse::skip;
            // With the box entirely to the right, extra crossings cancel in pairs: a curve
            // crossing +1, −1, +1 has the same winding and parity as its chord's single +1. If p
            // lies within the box, the curve may pass on either side of it, so it has to be
            // flattened.
            return box.minX() > p.x ? CurveUse::chord : CurveUse::flatten;
        });
    return rule == Qt::WindingFill ? windingNumber != 0 : (crossings % 2) != 0;
}

bool VectorPath::strokeContains(Point p, double width) const
{
    // Also turns away a NaN width.
    if (!(width > 0))
        return false;
    const double half = width / 2;
    const double reach = half * half;
    // Open subpaths stay open here, so a point in the gap between their ends does not hit.
    return walk(
        false, [&](Point a, Point b) { return segmentDistanceSquared(p, a, b) <= reach; },
        [&](const Rect& box) {
            // A point outside the box grown by half the width is farther than that from the curve,
            // so flattening it could not produce a hit.
            return rects::containsClosed(rects::grown(box, half), p) ? CurveUse::flatten : CurveUse::skip;
        });
}

QPainterPath VectorPath::toPainterPath(Qt::FillRule rule) const
{
    QPainterPath path;
    path.setFillRule(rule);
    std::size_t i = 0;
    const auto q = [this](std::size_t index) { return QPointF(m_points[index].x, m_points[index].y); };
    for (const Verb verb : m_verbs) {
        switch (verb) {
        case Verb::move: path.moveTo(q(i++)); break;
        case Verb::line: path.lineTo(q(i++)); break;
        case Verb::quad:
            path.quadTo(q(i), q(i + 1));
            i += 2;
            break;
        case Verb::cubic:
            path.cubicTo(q(i), q(i + 1), q(i + 2));
            i += 3;
            break;
        case Verb::close: path.closeSubpath(); break;
        }
    }
    return path;
}

VectorPath VectorPath::fromPainterPath(const QPainterPath& path)
{
    // Qt closes a subpath with a line back to its start and keeps no close element; a subpath
    // that ends where it began is taken as closed.
    VectorPath result;
    std::size_t subpathVerb = 0;
    Point subpathStart;
    const auto closeIfBack = [&result, &subpathVerb, &subpathStart] {
        // The subpath needs its move and at least one more verb. This also covers the call before
        // the first move, when there is no last point to read.
        if (result.m_verbs.size() < subpathVerb + 2 || result.m_points.back() != subpathStart)
            return;
        // A final line back to the start is dropped because the close draws that edge: a triangle
        // stored as a move and three lines becomes a move, two lines and a close. A curve that
        // ends at the start has to stay.
        if (result.m_verbs.back() == Verb::line) {
            result.m_verbs.pop_back();
            result.m_points.pop_back();
        }
        result.closeSubpath();
    };
    const auto point = [](const QPainterPath::Element& e) { return Point{e.x, e.y}; };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            closeIfBack();
            subpathVerb = result.m_verbs.size();
            subpathStart = point(e);
            result.moveTo(subpathStart);
            break;
        case QPainterPath::LineToElement: result.lineTo(point(e)); break;
        case QPainterPath::CurveToElement:
            // Qt stores a cubic as three elements, the first control under this type and the other
            // two points as data elements. They are consumed together, and a curve cut short at
            // the end of the list is left out.
            if (i + 2 < path.elementCount()) {
                result.cubicTo(point(e), point(path.elementAt(i + 1)), point(path.elementAt(i + 2)));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
    // No move follows the last subpath, so it is checked here.
    closeIfBack();
    return result;
}

} // namespace tarnwick
