/*
 * Converts rectangles and points between global, window-system, display-local and image pixel
 * coordinates. The window-system flip needs the primary display's height, while the other
 * conversions are static and work from one display's frame and scale. Frames and rectangles are
 * standardised before their edges are used, so negative sizes do no harm to the arithmetic.
 */
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// An edge less than a millionth of a pixel past a pixel boundary counts as on it, so that
// rounding noise in point values does not add a whole row or column.
constexpr double pixelEpsilon = 1e-6;

// The far edge in y becomes the near one: at height 900, y from 100 to 300 gives 600 with height
// 200, and flipping again gives 100.
template <typename To, typename From>
To flipped(const From& r, double height)
{
    const auto s = r.standardized();
    return To(s.minX(), height - s.maxY(), s.width(), s.height());
}

} // namespace

CocoaRect CoordinateSpace::toCocoa(const GlobalRect& r) const
{
    return flipped<CocoaRect>(r, primaryDisplayHeight);
}

GlobalRect CoordinateSpace::toGlobal(const CocoaRect& r) const
{
    return flipped<GlobalRect>(r, primaryDisplayHeight);
}

std::optional<DisplayInfo> CoordinateSpace::display(GlobalPoint at, const QList<DisplayInfo>& displays)
{
    const auto it = std::find_if(displays.cbegin(), displays.cend(),
                                 [at](const DisplayInfo& d) { return d.frame.contains(at); });
    return it == displays.cend() ? std::nullopt : std::optional(*it);
}

std::optional<PixelRect> CoordinateSpace::pixelRect(const GlobalRect& rect, const DisplayInfo& display)
{
    const auto common = rect.intersection(display.frame);
    if (!common)
        return std::nullopt;
    const GlobalRect frame = display.frame.standardized();
    const Rect l = common->rect.offsetBy(-frame.minX(), -frame.minY());
    const double s = display.scale;

    // Edges round outward so that partly covered pixels count: at scale 2, x from 10.25 to 20.25
    // becomes 20 to 41.
    const int left = saturatedPixel(std::floor(l.minX() * s + pixelEpsilon));
    const int top = saturatedPixel(std::floor(l.minY() * s + pixelEpsilon));
    // The image size is rounded, so the outward edge can pass it: a width of 100.2 at scale 1
    // ceils to 101, but the image has 100 columns.
    const int right = std::min(saturatedPixel(std::ceil(l.maxX() * s - pixelEpsilon)), display.pixelWidth());
    const int bottom = std::min(saturatedPixel(std::ceil(l.maxY() * s - pixelEpsilon)), display.pixelHeight());
    // 64-bit differences: saturated edges must not overflow here either.
    if (qint64(right) - left < 1 || qint64(bottom) - top < 1)
        return std::nullopt;
    return PixelRect{left, top, right - left, bottom - top};
}

// Not clipped to the display.
Rect CoordinateSpace::localRect(const GlobalRect& rect, const DisplayInfo& display)
{
    const GlobalRect frame = display.frame.standardized();
    const Rect l = rect.rect.standardized().offsetBy(-frame.minX(), -frame.minY());
    return Rect(l.minX(), frame.height() - l.maxY(), l.width, l.height);
}

Point CoordinateSpace::localPoint(GlobalPoint p, const DisplayInfo& display)
{
    const GlobalRect frame = display.frame.standardized();
    return {p.x - frame.minX(), frame.height() - (p.y - frame.minY())};
}

// Floor rather than truncation: -0.5 gives -1, whereas truncation would give 0 and put an outside
// point on the image.
QPoint CoordinateSpace::pixel(GlobalPoint at, const DisplayInfo& display)
{
    const GlobalRect frame = display.frame.standardized();
    return QPoint(saturatedPixel(std::floor((at.x - frame.minX()) * display.scale)),
                  saturatedPixel(std::floor((at.y - frame.minY()) * display.scale)));
}

} // namespace tarnwick
