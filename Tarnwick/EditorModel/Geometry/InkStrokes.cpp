/*
 * Turns arrows, lines and pencil strokes into ink outlines that look hand-drawn. Points are
 * resampled at even distances, bent by hand() for lines and arrow shafts, and passed to
 * PencilPaths::ink; freehand strokes are smoothed instead of bent. path() goes through the cache
 * and make() builds afresh. One generator, seeded from the mark's id, runs through a whole build,
 * so adding, dropping or reordering a draw changes the ink that follows it.
 */
#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Geometry/PathSmoothing.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

constexpr double strokeTremble = 0.4;
// In pixels. The factor 3 in hand(), which turns a count of gaps back into a length, has to match
// it.
constexpr double spacing = 3;

std::optional<VectorPath> lineInk(Point from, Point to, double width, SeededRandom& random)
{
    return PencilPaths::ink(InkStrokes::hand({from, to}, width, random), width, strokeTremble, random);
}

} // namespace

PathCache::Shared InkStrokes::path(const Annotation& mark)
{
    // Rectangles and ellipses keep their hand-drawn ring under the same cache key.
    const bool hasInk = mark.shape.is<Shape::Arrow>() || mark.shape.is<Shape::Line>() || mark.shape.is<Shape::Pencil>();
    if (mark.lineStyle != LineStyle::pencil || !hasInk)
        return nullptr;
    return PathCache::path(mark, [&mark] { return make(mark); });
}

std::optional<VectorPath> InkStrokes::make(const Annotation& mark)
{
    SeededRandom random(mark.id);
    const double w = mark.lineWidth;
    return std::visit(
        Overloaded{
            [&](const Shape::Arrow& a) { return arrow(a.from, a.to, a.control, w, random); },
            [&](const Shape::Line& l) { return lineInk(l.from, l.to, w, random); },
            [&](const Shape::Pencil& p) {
                const VectorPath smooth =
                    PathSmoothing::path(p.points, mark.smoothing.value_or(StrokeSmoothing::normal), w);
                return PencilPaths::ink(samples(flattened(smooth)), w, strokeTremble, random);
            },
            [](const auto&) { return std::optional<VectorPath>(); },
        },
        mark.shape.value());
}

std::vector<Point> InkStrokes::flattened(const VectorPath& path)
{
    std::vector<Point> joined;
    // Pieces are joined end to end, so samples() treats a gap between two subpaths as one more
    // segment to walk along.
    for (const auto& piece : path.flattenedPieces())
        joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
}

std::vector<PencilPaths::Sample> InkStrokes::samples(const std::vector<Point>& points)
{
    std::vector<Point> at;
    double carry = 0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const Point a = points[k - 1];
        const Point b = points[k];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // Skipping near-duplicate points avoids dividing by a zero length below. If all points
        // coincide, nothing is sampled and the result is empty.
        if (length <= 0.01)
            continue;
        if (at.empty())
            at.push_back(a);
        // `carry` is the distance walked since the last sample, which keeps the spacing even
        // across corners. For x = 0, 4, 10 on a straight line, the first segment yields 0 and 3
        // and carries 1; the second starts at h = 2 and yields 6 and 9. The end point 10 is then
        // added because it is more than 0.5 away.
        double h = spacing - carry;
        for (; h <= length; h += spacing)
            at.push_back({a.x + (b.x - a.x) * h / length, a.y + (b.y - a.y) * h / length});
        carry = length - (h - spacing);
    }
    if (at.empty())
        return {};
    const Point last = points.back();
    if (std::hypot(last.x - at.back().x, last.y - at.back().y) > 0.5)
        at.push_back(last);

    const std::size_t m = at.size();
    std::vector<PencilPaths::Sample> result;
    result.reserve(m);
    for (std::size_t k = 0; k < m; ++k) {
        // The direction runs from the previous to the next sample, which softens the normals at
        // corners; the two ends use their single neighbour. A lone sample has no direction, and
        // the tiny lower bound on the length then gives it a zero normal instead of a division by
        // zero.
        const Point d = k == 0 ? at[std::min<std::size_t>(1, m - 1)] - at[0] : at[std::min(k + 1, m - 1)] - at[k - 1];
        const double length = std::max(std::hypot(d.x, d.y), 0x1.0p-52);
        result.push_back({at[k], {-d.y / length, d.x / length}});
    }
    return result;
}

std::vector<PencilPaths::Sample> InkStrokes::hand(const std::vector<Point>& points, double width,
                                                  SeededRandom& random)
{
    std::vector<PencilPaths::Sample> result = samples(points);
    const auto n = double(result.size());
    const double c = std::max(n - 1, 1.0);
    // The bow is zero at both ends and strongest in the middle, while the wave can also shift the
    // ends. A 300 pixel line has about 100 gaps, so the bow reaches at most 3.6 pixels, and at
    // width 4 the wave reaches 0.24 + 0.9 = 1.14.
    const double bow = std::min(3 * c * 0.012, 4.0) * random.in(-1, 1);
    const double phase = random.angle();
    const double frequency = random.in(1.2, 2.2);
    const double wave = 0.06 * width + std::min(3 * c * 0.003, 1.0);
    for (std::size_t k = 0; k < result.size(); ++k) {
        const double alpha = double(k) / c * std::numbers::pi;
        const double offset = bow * std::sin(alpha) + wave * std::sin(phase + frequency * 2 * alpha);
        PencilPaths::Sample& s = result[k];
        s.point = {s.point.x + s.normal.x * offset, s.point.y + s.normal.y * offset};
    }
    return result;
}

std::optional<VectorPath> InkStrokes::arrow(Point from, Point to, std::optional<Point> control, double width,
                                            SeededRandom& random)
{
    std::vector<Point> shaftPoints;
    shaftPoints.reserve(65);
    for (int i = 0; i <= 64; ++i)
        shaftPoints.push_back(ShapePaths::curvePoint(from, to, control, i / 64.0));
    std::optional<VectorPath> result = PencilPaths::ink(hand(shaftPoints, width, random), width, strokeTremble, random);
    if (!result)
        return std::nullopt;

    // A quadratic curve arrives at its tip along the line from the control point, so the head
    // follows that direction; a straight arrow uses its start instead.
    const Point q = control.value_or(from);
    const double a = std::atan2(to.y - q.y, to.x - q.x);
    const double length = ShapePaths::arrowHeadLength(width);
    for (const double turn : {-ShapePaths::headAngle, ShapePaths::headAngle}) {
        // Each barb gets its own length, 85 to 105 percent of the regular one. A barb that yields
        // no ink is left out and the rest of the arrow stays.
        const double k = random.in(0.85, 1.05);
        const Point back{to.x - length * std::cos(a + turn), to.y - length * std::sin(a + turn)};
        const Point end{to.x + (back.x - to.x) * k, to.y + (back.y - to.y) * k};
        if (const auto barb = PencilPaths::ink(samples({to, end}), width, strokeTremble, random))
            result->addPath(*barb);
    }
    return result;
}

} // namespace tarnwick
