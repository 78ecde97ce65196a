#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"

#include <QPainterPath>
#include <Qt>

#include <cstdint>
#include <vector>

namespace tarnwick {

// A path exactly as it was built: moves, lines, quadratic and cubic curves, closes. Unlike
// QPainterPath it keeps zero-length segments (a single point drawn as a dot under round caps)
// and its quadratic curves, so flattening and hit testing follow the built geometry. Drawing
// converts it with toPainterPath().
class VectorPath {
public:
    enum class Verb : std::uint8_t { move, line, quad, cubic, close };

    // A path starts with moveTo(); a segment without a current point starts at the origin.
    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point end);
    void cubicTo(Point control1, Point control2, Point end);
    void closeSubpath();

    // Lines between the points, closed.
    void addPolygon(const std::vector<Point>& polygon);
    // The radius is limited to half the shorter side so that the outline stays valid.
    void addRoundedRect(const Rect& rect, double radius);
    // The ellipse inscribed in the rectangle, as four cubic arcs.
    void addEllipse(const Rect& rect);
    void addPath(const VectorPath& other);

    bool isEmpty() const { return m_verbs.empty(); }
    const std::vector<Verb>& verbs() const { return m_verbs; }
    const std::vector<Point>& points() const { return m_points; }

    // The box of every point, control points included; the null rectangle for an empty path.
    Rect boundingBox() const;

    // One point list per subpath: the end points of lines and, for each curve, its points at
    // t = 1/8 … 8/8 from the piece's last point. Closing segments are not added.
    std::vector<std::vector<Point>> flattenedPieces() const;

    // Whether p lies in the filled path (open subpaths are closed for filling).
    bool contains(Point p, Qt::FillRule rule) const;
    // Whether p lies in the stroke of the given width with round caps and joins: within
    // width / 2 of a segment, closing segments and zero-length segments included.
    bool strokeContains(Point p, double width) const;

    QPainterPath toPainterPath(Qt::FillRule rule = Qt::WindingFill) const;
    static VectorPath fromPainterPath(const QPainterPath& path);

    friend bool operator==(const VectorPath&, const VectorPath&) = default;

private:
    enum class CurveUse { skip, chord, flatten };
    // Calls segment(a, b) for every straight piece, curves cut finely enough that the chords
    // stay within a hundredth of a pixel. A curve is first shown to curveUse(box) with the box of
    // its control points, which may skip it or take its chord instead. Subpaths are closed as
    // they were built, or all of them with closeAll (filling). Stops when segment() says true.
    template <typename Segment, typename CurveUseOf>
    bool walk(bool closeAll, Segment&& segment, CurveUseOf&& curveUse) const;

    std::vector<Verb> m_verbs;
    std::vector<Point> m_points;
};

} // namespace tarnwick
