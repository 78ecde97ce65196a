/*
 * Builds filled ink outlines from centre-line samples. rectangleLine() and ellipseLine() lay
 * samples round a shape and send them through drawn() for the wobble; closedInk() then offsets
 * them to both sides into a ring, while ink() turns an open line into a row of polygons with round
 * ends. InkWidth supplies the offsets as a function of arc length. One generator runs through
 * these steps by reference, so adding, dropping or reordering a draw changes the ink that follows.
 */
#include "Tarnwick/EditorModel/Geometry/PencilPaths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double epsilon = 0x1.0p-52;

// The direction made unit; a vector too short to divide is scaled up instead.
Point unit(Point v)
{
    const double length = std::hypot(v.x, v.y);
    if (length <= epsilon)
        return {v.x * 0x1.0p52, v.y * 0x1.0p52};
    return {v.x / length, v.y / length};
}

Point along(Point p, Point direction, double amount)
{
    return {p.x + direction.x * amount, p.y + direction.y * amount};
}

// Seven points of a half circle round a stroke's end.
void addCap(std::vector<Point>& polygon, Point center, double radius, Point normal, Point direction, bool atEnd)
{
    // Angles of k·π/8 leave out 0 and π, because those two points are the edge points already in
    // the polygon. At the end the arc runs from the outer edge to the inner one, at the start from
    // inner to outer.
    for (int k = 1; k <= 7; ++k) {
        const double phi = k * std::numbers::pi / 8;
        const double c = std::cos(phi);
        const double s = std::sin(phi);
        const Point offset = atEnd ? Point{normal.x * c + direction.x * s, normal.y * c + direction.y * s}
                                   : Point{direction.x * s - normal.x * c, direction.y * s - normal.y * c};
        polygon.push_back({center.x + offset.x * radius, center.y + offset.y * radius});
    }
}

Point midpoint(Point a, Point b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

} // namespace

PencilPaths::InkWidth::InkWidth(double w, double trembleAmount, SeededRandom& random)
    : width(w)
    , tremble(trembleAmount)
{
    // The slow swell has a period of at least 120 before its random scale: width 4 gives 120,
    // width 10 gives 250.
    const double slow = 25 * w > 120 ? 25 * w : 120;
    const double p0 = slow * random.in(0.8, 1.2);
    const double fast = 2.5 * w > 14 ? 2.5 * w : 14;
    const double p2 = fast * random.in(0.8, 1.2);
    for (double& phase : phases)
        phase = random.angle();
    // The second period of each pair is no simple fraction of the first, so the slow pattern does
    // not repeat with every swell.
    periods = {p0, 0.37 * p0, p2, 0.61 * p2};
}

std::pair<double, double> PencilPaths::InkWidth::halves(double s) const
{
    const double a = twoPi * s;
    double sines[4];
    for (int k = 0; k < 4; ++k)
        sines[k] = std::sin(a / periods[k] + phases[k]);
    // Both sides share the slow swell and each gets its own tremble. At width 10 the base stays
    // between 3.575 and 6.425, and the tremble adds at most 0.22 when its amount is 1.
    const double base = width * 0.5 * (1 + 0.19 * sines[0] + 0.095 * sines[1]);
    const double jitter = 0.022 * width * tremble;
    return {base + jitter * sines[2], base + jitter * sines[3]};
}

PencilPaths::InkWidth PencilPaths::InkWidth::fit(double loop) const
{
    InkWidth fitted = *this;
    for (double& period : fitted.periods) {
        // At least one whole cycle is kept, so a period longer than the loop shrinks to the loop.
        // For a loop of 500, a period of 120 gives 4.17, rounded to 4 cycles of 125.
        const double k = period > 0 ? std::max(1.0, std::round(loop / period)) : 1;
        period = loop / k;
    }
    return fitted;
}

PencilPaths::Edges PencilPaths::edges(const std::vector<Sample>& samples, const InkWidth& width)
{
    Edges result;
    result.outer.reserve(samples.size());
    result.inner.reserve(samples.size());
    // Arc length so far, measured along the chords between samples. Both edges get one point per
    // sample, which ink() needs to index them together.
    double s = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        if (k > 0)
            s += distance(samples[k - 1].point, samples[k].point);
        const auto [outer, inner] = width.halves(s);
        result.outer.push_back(along(samples[k].point, samples[k].normal, outer));
        result.inner.push_back(along(samples[k].point, samples[k].normal, -inner));
    }
    return result;
}

std::optional<VectorPath> PencilPaths::ink(const std::vector<Sample>& samples, double width, double tremble,
                                           SeededRandom& random)
{
    if (samples.size() < 4)
        return std::nullopt;
    const InkWidth inkWidth(width, tremble, random);
    const Edges e = edges(samples, inkWidth);
    const std::size_t count = samples.size();

    std::vector<Point> endCap;
    // The cap's diameter is the gap between the two edges, so it meets them both. The direction
    // points out of the stroke, hence last minus previous here and first minus second for the
    // start.
    addCap(endCap, midpoint(e.outer.back(), e.inner.back()), distance(e.outer.back(), e.inner.back()) / 2,
           samples.back().normal, unit(samples[count - 1].point - samples[count - 2].point), true);
    std::vector<Point> startCap;
    addCap(startCap, midpoint(e.outer.front(), e.inner.front()), distance(e.outer.front(), e.inner.front()) / 2,
           samples.front().normal, unit(samples[0].point - samples[1].point), false);

    VectorPath path;
    // Neighbouring chunks share their boundary sample, so no gap opens between them. With 100
    // samples they cover 0–40, 40–80 and 80–99.
    for (std::size_t i = 0; i < count - 1; i += 40) {
        const std::size_t j = std::min(i + 40, count - 1);
        std::vector<Point> polygon(e.outer.begin() + std::ptrdiff_t(i), e.outer.begin() + std::ptrdiff_t(j) + 1);
        // The end cap must come between the outer edge and the returning inner edge, or the
        // outline would cross itself.
        if (i + 40 >= count - 1)
            polygon.insert(polygon.end(), endCap.begin(), endCap.end());
        // Walks from j down to i inclusive; k is compared before it is lowered, so the unsigned
        // index also works for i = 0.
        for (std::size_t k = j + 1; k-- > i;)
            polygon.push_back(e.inner[k]);
        if (i == 0)
            polygon.insert(polygon.end(), startCap.begin(), startCap.end());
        path.addPolygon(polygon);
    }
    return path;
}

std::vector<PencilPaths::Sample> PencilPaths::perimeter(const Rect& rect, const std::array<double, 4>& r)
{
    const Rect box = rect.standardized();
    const std::array<Point, 4> centers{
        Point{box.maxX() - r[0], box.minY() + r[0]},
        Point{box.maxX() - r[1], box.maxY() - r[1]},
        Point{box.minX() + r[2], box.maxY() - r[2]},
        Point{box.minX() + r[3], box.minY() + r[3]},
    };
    std::vector<Sample> samples;
    for (int i = 0; i < 4; ++i) {
        const double beta = i * std::numbers::pi / 2 - std::numbers::pi / 2;
        // One step for about 3 units of arc, but at least four: radius 20 gives 10 steps, and a
        // tiny radius still gets five samples.
        const int m = std::max(4, int(std::trunc(r[i] * std::numbers::pi * 0.5 / 3)));
        for (int j = 0; j <= m; ++j) {
            const double angle = beta + (double(j) / m) * (std::numbers::pi / 2);
            const Point d{std::cos(angle), std::sin(angle)};
            samples.push_back({along(centers[i], d, r[i]), d});
        }
        const int next = (i + 1) % 4;
        const double sideAngle = beta + std::numbers::pi / 2;
        const Point e{std::cos(sideAngle), std::sin(sideAngle)};
        const Point start = along(centers[i], e, r[i]);
        const Point end = along(centers[next], e, r[next]);
        const int n = std::max(2, int(std::trunc(distance(start, end) / 3)));
        // Both ends are left out because the arcs already supply them. The last side stops short
        // of the first sample, so the loop holds no repeated closing point.
        for (int l = 1; l < n; ++l)
            samples.push_back({{start.x + (end.x - start.x) * l / n, start.y + (end.y - start.y) * l / n}, e});
    }
    return samples;
}

std::vector<PencilPaths::Sample> PencilPaths::rectangleLine(const Rect& rect, double width, SeededRandom& random)
{
    const Rect box = rect.standardized();
    const double shorter = std::min(box.width, box.height);
    // For a 100 × 40 box at width 10 the base is min(4, 3) = 3 and the radii lie between 1.65 and
    // 4.2. A radius stays within 0.14 of the shorter side, so two corners cannot overlap.
    const double base = std::min(0.1 * shorter, std::max(1.5, 0.3 * width));
    std::array<double, 4> radii{};
    for (double& radius : radii)
        radius = base * random.in(0.55, 1.4);
    std::vector<Sample> samples = perimeter(box, radii);
    // perimeter() ends with the top side, so moving its last three quarters to the front starts
    // the line a quarter along it. With 300 units between the corners, 75 samples move.
    const auto extra = std::ptrdiff_t(std::trunc(std::max(box.width - radii[3] - radii[0], 0.0) * 0.75 / 3));
    const std::ptrdiff_t first = std::max(std::ptrdiff_t(samples.size()) - extra, std::ptrdiff_t(0));
    std::rotate(samples.begin(), samples.begin() + first, samples.end());
    return drawn(samples, shorter, width, random);
}

std::vector<PencilPaths::Sample> PencilPaths::ellipseLine(const Rect& rect, double width, SeededRandom& random)
{
    const Rect box = rect.standardized();
    const double start = -2.5132741228718345 + random.in(-0.1, 0.1);
    // A 200 × 100 box gives 157 samples; small ones get 48. The starting point is not repeated at
    // the end.
    const int n = std::max(48, int(std::trunc((box.width + box.height) * std::numbers::pi * 0.5 / 3)));
    std::vector<Sample> samples;
    samples.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const double theta = start + i * twoPi / n;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // Dividing cosine and sine by the box sizes gives the true normal of an ellipse, which the
        // direction from the centre is not. The floor of 1 prevents division by zero for a flat
        // box.
        const Point normal{c / std::max(box.width, 1.0), s / std::max(box.height, 1.0)};
        const double length = std::max(std::hypot(normal.x, normal.y), epsilon);
        samples.push_back({{box.midX() + box.width * c * 0.5, box.midY() + s * box.height * 0.5},
                           {normal.x / length, normal.y / length}});
    }
    return drawn(samples, std::min(box.width, box.height), width, random);
}

std::vector<PencilPaths::Sample> PencilPaths::drawn(const std::vector<Sample>& samples, double shorter, double width,
                                                    SeededRandom& random)
{
    const double a = random.angle();
    const double b = random.angle();
    // Comes out as 2 or 3. It must be whole, since the two waves then make f and f + 1 full turns
    // over the list and the wobble meets itself at the seam.
    const double f = std::floor(random.in(2, 3.99));
    if (samples.empty())
        return {};
    // The weights 0.85 and 0.15 add up to 1, so this is the largest shift. Width 4 and a shorter
    // side of 200 give 0.16 + 1 = 1.16.
    const double amplitude = 0.04 * width + std::clamp(0.005 * shorter, 0.4, 1.6);
    const auto m = double(samples.size());
    std::vector<Sample> moved;
    moved.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / m * std::numbers::pi;
        const double offset = amplitude * (0.85 * std::sin(a + f * 2 * t) + 0.15 * std::sin(b + (f + 1) * 2 * t));
        moved.push_back({along(samples[i].point, samples[i].normal, offset), samples[i].normal});
    }
    return moved;
}

double PencilPaths::length(const std::vector<Sample>& samples, bool closed)
{
    double total = 0;
    for (std::size_t k = 1; k < samples.size(); ++k)
        total += distance(samples[k - 1].point, samples[k].point);
    if (closed && !samples.empty())
        total += distance(samples.back().point, samples.front().point);
    return total;
}

std::optional<VectorPath> PencilPaths::closedInk(const std::vector<Sample>& samples, double width,
                                                 SeededRandom& random)
{
    if (samples.size() < 4)
        return std::nullopt;
    // The loop length includes the chord from the last sample back to the first, so the width
    // waves also match at the seam.
    const InkWidth inkWidth = InkWidth(width, 1, random).fit(length(samples, true));
    Edges e = edges(samples, inkWidth);
    VectorPath path;
    path.addPolygon(e.outer);
    // Reversed, the inner loop winds against the outer one, so the middle stays a hole under the
    // winding rule as well as the odd-even rule.
    std::reverse(e.inner.begin(), e.inner.end());
    path.addPolygon(e.inner);
    return path;
}

} // namespace tarnwick
