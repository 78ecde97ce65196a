#include "Tarnwick/Core/Geometry/PinGeometry.h"

#include <algorithm>

namespace tarnwick::PinGeometry {

namespace {

// The largest share of the visible frame a picture pinned without a source may cover.
constexpr double maxVisibleShare = 0.6;

bool fits(Size size, const CocoaRect& visible)
{
    return size.width <= visible.width() && size.height <= visible.height();
}

// The least move that brings a rectangle no larger than the visible frame inside it.
Rect movedInside(const Rect& r, const CocoaRect& visible)
{
    const double x = std::clamp(r.minX(), visible.minX(), visible.maxX() - r.width);
    const double y = std::clamp(r.minY(), visible.minY(), visible.maxY() - r.height);
    return {x, y, r.width, r.height};
}

} // namespace

CocoaRect frame(Size imageSize, const std::optional<CocoaRect>& source, const CocoaRect& visibleFrame)
{
    const CocoaRect visible = visibleFrame.standardized();
    // A picture larger than its source (a window with its shadow) would reach past the edge
    // of a screen that the source touches.
    if (source && fits(imageSize, visible))
        return CocoaRect(movedInside(Rect::centeredAt(source->standardized().rect.center(), imageSize), visible));

    double f = 1;
    if (imageSize.width > 0 && imageSize.height > 0) {
        f = std::min({1.0, maxVisibleShare * visible.width() / imageSize.width,
                      maxVisibleShare * visible.height() / imageSize.height});
    }
    return CocoaRect(Rect::centeredAt(visible.rect.center(), {imageSize.width * f, imageSize.height * f}));
}

CocoaRect frame(const CocoaRect& returningTo, Size imageSize)
{
    const CocoaRect r = returningTo.standardized();
    const double height = imageSize.height * r.width() / std::max(imageSize.width, 1.0);
    return CocoaRect(r.minX(), r.maxY() - height, r.width(), height);
}

} // namespace tarnwick::PinGeometry
