/*
 * Roughens the edges of filled paths by pushing evenly spaced samples of each subpath in and out
 * along their normals. The overload that takes a mark seeds a generator from the mark's id and
 * hands it to the other overload, which passes it through the subpaths in turn. A subpath that
 * succeeds uses up four random values, so the order of subpaths and of draws decides the result.
 */
#include "Tarnwick/EditorModel/Geometry/HandDrawn.h"

#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

std::optional<std::vector<Point>> HandDrawn::edge(const std::vector<Point>& polygon, SeededRandom& random)
{
    if (polygon.size() < 3)
        return std::nullopt;
    std::vector<Point> ring = polygon;
    ring.push_back(polygon.front());
    std::vector<PencilPaths::Sample> samples = InkStrokes::samples(ring);
    if (samples.size() < 2)
        return std::nullopt;
    // The ring ends where it began, so its last sample lies within half a pixel of the first and
    // would double that point in the outline.
    samples.pop_back();
    if (samples.size() < 4)
        return std::nullopt;

    const auto [left, right] = std::minmax_element(polygon.begin(), polygon.end(),
                                                   [](Point a, Point b) { return a.x < b.x; });
    const auto [top, bottom] = std::minmax_element(polygon.begin(), polygon.end(),
                                                   [](Point a, Point b) { return a.y < b.y; });
    const double size = std::min(right->x - left->x, bottom->y - top->y);
    const double a1 = std::clamp(0.002 * size, 0.15, 0.4);
    const double a2 = std::clamp(0.01 * size, 0.4, 1.5);

    const double ph0 = random.angle();
    const double ph1 = random.angle();
    const double ph2 = random.angle();
    // Whole-number frequencies bring each sine back to its starting value after one turn, so the
    // outline closes without a step. With 100 samples f2 is round(300 / 23) = 13 and f3 is
    // round(300 / 14) = 21.
    const double f1 = std::floor(random.in(2, 3.99));
    const auto m = double(samples.size());
    const double f2 = std::max(1.0, std::round(3 * m / 23));
    const double f3 = std::max(1.0, std::round(3 * m / 14));

    std::vector<Point> moved;
    moved.reserve(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double theta = 6.283185307179586 * double(k) / m;
        const double offset = a2 * std::sin(ph0 + f1 * theta) + a1 * std::sin(ph1 + f2 * theta)
            + 0.6 * a1 * std::sin(ph2 + f3 * theta);
        const PencilPaths::Sample& s = samples[k];
        moved.push_back({s.point.x + s.normal.x * offset, s.point.y + s.normal.y * offset});
    }
    return moved;
}

VectorPath HandDrawn::shape(const VectorPath& path, SeededRandom& random)
{
    VectorPath rough;
    for (const auto& piece : path.flattenedPieces()) {
        const auto wobbled = edge(piece, random);
        if (!wobbled)
            return path;
        rough.addPolygon(*wobbled);
    }
    return rough.isEmpty() ? path : rough;
}

VectorPath HandDrawn::shape(const VectorPath& path, const Annotation& mark)
{
    if (mark.lineStyle != LineStyle::pencil)
        return path;
    SeededRandom random(mark.id);
    return shape(path, random);
}

} // namespace tarnwick
