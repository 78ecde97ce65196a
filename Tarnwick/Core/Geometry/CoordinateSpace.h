#pragma once

#include "Tarnwick/Core/Geometry/CocoaRect.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Geometry/PixelRect.h"
#include "Tarnwick/Core/Geometry/Rect.h"

#include <QList>
#include <QPoint>

#include <optional>

namespace tarnwick {

// Conversions between the coordinate systems: global (y down), window system (y up, origin
// at the primary display's bottom-left), display-local (y up, origin at one display's
// bottom-left; plain Point and Rect) and the pixels of one display's image.
struct CoordinateSpace {
    double primaryDisplayHeight = 0;

    // The flip is its own inverse; rectangles come back standardised.
    CocoaPoint toCocoa(GlobalPoint p) const { return {p.x, primaryDisplayHeight - p.y}; }
    CocoaRect toCocoa(const GlobalRect& r) const;
    GlobalPoint toGlobal(CocoaPoint p) const { return {p.x, primaryDisplayHeight - p.y}; }
    GlobalRect toGlobal(const CocoaRect& r) const;

    // The first display whose frame contains the point.
    static std::optional<DisplayInfo> display(GlobalPoint at, const QList<DisplayInfo>& displays);

    // The pixels of the display's image that the rectangle covers; nothing when it covers
    // no whole pixel of the display.
    static std::optional<PixelRect> pixelRect(const GlobalRect& rect, const DisplayInfo& display);

    static Rect localRect(const GlobalRect& rect, const DisplayInfo& display);
    static Point localPoint(GlobalPoint p, const DisplayInfo& display);

    // Not clamped: a point off the display gives a pixel off its image.
    static QPoint pixel(GlobalPoint at, const DisplayInfo& display);

    friend bool operator==(const CoordinateSpace&, const CoordinateSpace&) = default;
};

inline size_t qHash(const CoordinateSpace& space, size_t seed = 0)
{
    return hashCoordinate(space.primaryDisplayHeight, seed);
}

} // namespace tarnwick
