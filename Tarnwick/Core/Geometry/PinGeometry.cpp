#include "Tarnwick/Core/Geometry/PinGeometry.h"

#include <algorithm>

namespace tarnwick::PinGeometry {

namespace {

// The largest share of the visible frame a picture pinned without a source may cover.
constexpr double maxVisibleShare = 0.6;

} // namespace

CocoaRect frame(Size imageSize, const std::optional<CocoaRect>& source, const CocoaRect& visibleFrame)
{
    if (source)
        return CocoaRect(Rect::centeredAt(source->rect.center(), imageSize));

    const CocoaRect visible = visibleFrame.standardized();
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
