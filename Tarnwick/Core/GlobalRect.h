#pragma once

#include "Tarnwick/Core/GlobalPoint.h"
#include "Tarnwick/Core/Rect.h"

#include <optional>

namespace tarnwick {

// A rectangle in global display coordinates (see GlobalPoint).
struct GlobalRect {
    Rect rect;

    GlobalRect() = default;
    explicit GlobalRect(const Rect& r) : rect(r) { }
    GlobalRect(double x, double y, double width, double height) : rect(x, y, width, height) { }

    double minX() const { return rect.minX(); }
    double maxX() const { return rect.maxX(); }
    double minY() const { return rect.minY(); }
    double maxY() const { return rect.maxY(); }
    double width() const { return rect.width; }
    double height() const { return rect.height; }
    GlobalPoint origin() const { return {rect.x, rect.y}; }

    // The common part; nothing when they do not overlap or the overlap has no area.
    std::optional<GlobalRect> intersection(const GlobalRect& other) const
    {
        const auto common = rect.intersection(other.rect);
        return common ? std::optional(GlobalRect(*common)) : std::nullopt;
    }

    // Left and top edges are in, right and bottom edges are out.
    bool contains(GlobalPoint p) const { return rect.contains({p.x, p.y}); }

    friend bool operator==(const GlobalRect& a, const GlobalRect& b) { return a.rect == b.rect; }
};

inline size_t qHash(const GlobalRect& r, size_t seed = 0)
{
    return qHash(r.rect, seed);
}

} // namespace tarnwick
