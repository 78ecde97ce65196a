#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"

#include <optional>

namespace tarnwick {

// A point and a rectangle tagged with the coordinate system they live in, so that global
// (y down) and window-system (y up) values cannot be mixed up by accident.
template <typename Space>
struct SpacePoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const SpacePoint&, const SpacePoint&) = default;
};

template <typename Space>
size_t qHash(const SpacePoint<Space>& p, size_t seed = 0)
{
    return hashCoordinate(p.y, hashCoordinate(p.x, seed));
}

template <typename Space>
struct SpaceRect {
    Rect rect;

    SpaceRect() = default;
    explicit SpaceRect(const Rect& r) : rect(r) { }
    SpaceRect(double x, double y, double width, double height) : rect(x, y, width, height) { }

    double minX() const { return rect.minX(); }
    double maxX() const { return rect.maxX(); }
    double minY() const { return rect.minY(); }
    double maxY() const { return rect.maxY(); }
    double midX() const { return rect.midX(); }
    double midY() const { return rect.midY(); }
    double width() const { return rect.width; }
    double height() const { return rect.height; }
    SpacePoint<Space> origin() const { return {rect.x, rect.y}; }
    SpaceRect standardized() const { return SpaceRect(rect.standardized()); }

    // The common part; nothing when they do not overlap or the overlap has no area.
    std::optional<SpaceRect> intersection(const SpaceRect& other) const
    {
        const auto common = rect.intersection(other.rect);
        return common ? std::optional(SpaceRect(*common)) : std::nullopt;
    }

    // Left and top (lowest y) edges are in, right and far edges are out.
    bool contains(SpacePoint<Space> p) const { return rect.contains({p.x, p.y}); }

    friend bool operator==(const SpaceRect& a, const SpaceRect& b) { return a.rect == b.rect; }
};

template <typename Space>
size_t qHash(const SpaceRect<Space>& r, size_t seed = 0)
{
    return qHash(r.rect, seed);
}

} // namespace tarnwick
