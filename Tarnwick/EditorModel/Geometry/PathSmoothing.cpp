/*
 * Turns a polyline into a path in stages. The smoothing level and stroke width set a tolerance,
 * simplified() drops points that deviate no more than that, two or three chaikin() passes round
 * the corners left over, and the one-argument path() joins the result with quadratic curves.
 * Without smoothing the points are joined by straight lines. simplify() is a separate thinning by
 * spacing and takes no part in those stages.
 */
#include "Tarnwick/EditorModel/Geometry/PathSmoothing.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

// From p to the nearest point of the segment; to a when the segment has no length. This runs
// for every point of a stroke on every hit test, so the plain square root rather than hypot().
double segmentDistance(Point p, Point a, Point b)
{
    const Point ab = b - a;
    const Point ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    // Clamping keeps the foot point on the segment. For a (0, 0), b (10, 0) and p (13, 4), t would
    // be 1.3; held at 1 it gives a distance of 5, not the 4 to the endless line.
    const double t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0;
    const double dx = ap.x - ab.x * t;
    const double dy = ap.y - ab.y * t;
    return std::sqrt(dx * dx + dy * dy);
}

Point mix(Point a, Point b, double wa, double wb)
{
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y};
}

} // namespace

QList<Point> PathSmoothing::simplify(const QList<Point>& points, double minDistance)
{
    if (points.isEmpty())
        return {};
    QList<Point> kept{points.front()};
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (distance(points[i], kept.back()) >= minDistance)
            kept.append(points[i]);
    }
    // The end of the stroke is kept even when it lies closer than minDistance to the point before
    // it.
    if (points.back() != kept.back())
        kept.append(points.back());
    return kept;
}

QList<Point> PathSmoothing::simplified(const QList<Point>& points, double tolerance)
{
    if (points.size() < 3)
        return points;
    std::vector<bool> keep(std::size_t(points.size()), false);
    keep.front() = keep.back() = true;
    // Spans still to be examined; both ends of a span are already marked as kept.
    std::vector<std::pair<qsizetype, qsizetype>> stack{{0, points.size() - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        if (j - i <= 1)
            continue;
        qsizetype farthest = i + 1;
        double greatest = -1;
        for (qsizetype k = i + 1; k < j; ++k) {
            const double d = segmentDistance(points[k], points[i], points[j]);
            if (d > greatest) {
                greatest = d;
                farthest = k;
            }
        }
        // The split point lies strictly between i and j, so both new spans are shorter and the
        // loop ends.
        if (greatest > tolerance) {
            keep[std::size_t(farthest)] = true;
            stack.emplace_back(i, farthest);
            stack.emplace_back(farthest, j);
        }
    }
    QList<Point> result;
    for (qsizetype k = 0; k < points.size(); ++k) {
        if (keep[std::size_t(k)])
            result.append(points[k]);
    }
    return result;
}

QList<Point> PathSmoothing::chaikin(const QList<Point>& points)
{
    if (points.size() < 3)
        return points;
    QList<Point> result;
    result.reserve(2 * points.size());
    result.append(points.front());
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        result.append(mix(points[i], points[i + 1], 0.75, 0.25));
        result.append(mix(points[i], points[i + 1], 0.25, 0.75));
    }
    result.append(points.back());
    return result;
}

VectorPath PathSmoothing::path(const QList<Point>& points)
{
    VectorPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.front());
    // A single point still gets zero-length lines, so the path has a segment that a stroke hit
    // test can measure.
    if (points.size() < 3) {
        path.lineTo(points.back());
        if (points.size() == 1)
            path.lineTo(points.front());
        return path;
    }
    // Each curve ends halfway to the next point, where the following one starts in the same
    // direction, so the joins have no corner. The closing line runs from the last midpoint to the
    // last point.
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], mix(points[i], points[i + 1], 0.5, 0.5));
    path.lineTo(points.back());
    return path;
}

VectorPath PathSmoothing::path(const QList<Point>& points, StrokeSmoothing smoothing, double width)
{
    switch (smoothing) {
    case StrokeSmoothing::none: {
        VectorPath path;
        if (points.isEmpty())
            return path;
        path.moveTo(points.front());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        if (points.size() == 1)
            path.lineTo(points.front());
        return path;
    }
    case StrokeSmoothing::normal: {
        // The floor of 4 rules thin strokes: width 4 gives 3.6 and so 4, width 10 gives 9.
        const double tolerance = 0.9 * width > 4 ? 0.9 * width : 4;
        return path(chaikin(chaikin(simplified(points, tolerance))));
    }
    case StrokeSmoothing::strong: {
        const double tolerance = 2.2 * width > 10 ? 2.2 * width : 10;
        return path(chaikin(chaikin(chaikin(simplified(points, tolerance)))));
    }
    }
    return {};
}

} // namespace tarnwick
