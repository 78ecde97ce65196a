#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Size.h"

#include <optional>

namespace tarnwick {

// A rectangle with the semantics every geometry type of the system builds on: a negative
// width or height is allowed and means the rectangle extends to the left (or up) from its
// origin; min/max read the standardised form. Unlike QRectF, equality compares the
// standardised rectangles and a zero-size rectangle is an ordinary value.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rect() = default;
    Rect(double x, double y, double width, double height) : x(x), y(y), width(width), height(height) { }
    Rect(Point origin, Size size) : x(origin.x), y(origin.y), width(size.width), height(size.height) { }

    // The square of side 2 × radius around a centre.
    static Rect circleAround(Point center, double radius) { return centeredAt(center, {2 * radius, 2 * radius}); }
    static Rect centeredAt(Point center, Size size)
    {
        return {center.x - size.width / 2, center.y - size.height / 2, size.width, size.height};
    }

    Rect standardized() const;
    double minX() const { return width < 0 ? x + width : x; }
    double maxX() const { return width < 0 ? x : x + width; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point center() const { return {midX(), midY()}; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    bool hasArea() const { return width != 0 && height != 0; }

    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }

    // Left and top edges belong to the rectangle, right and bottom edges do not.
    bool contains(Point p) const;

    // The common part; nothing when the rectangles do not overlap or share only an edge or a corner.
    std::optional<Rect> intersection(const Rect& other) const;

    friend bool operator==(const Rect& a, const Rect& b);
};

size_t qHash(const Rect& r, size_t seed = 0);

} // namespace tarnwick
