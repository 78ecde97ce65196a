#pragma once

#include <QHashFunctions>

#include <cmath>
#include <functional>

namespace tarnwick {

// Adding 0.0 turns -0 into +0, so that equal values (0 == -0) hash alike.
inline size_t hashCoordinate(double value, size_t seed = 0)
{
    return ::qHash(value + 0.0, seed);
}

// A plain point in whichever coordinate system the caller works in (display-local, view).
struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

inline double distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

inline size_t qHash(const Point& p, size_t seed = 0)
{
    return hashCoordinate(p.y, hashCoordinate(p.x, seed));
}

} // namespace tarnwick
