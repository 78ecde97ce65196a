#pragma once

#include "Tarnwick/Core/Geometry/CocoaRect.h"
#include "Tarnwick/Core/Geometry/Size.h"

#include <optional>

namespace tarnwick {

// Placement of pinned pictures, in window-system coordinates (y up).
namespace PinGeometry {

// The first frame of a pinned picture: over its source when there is one (same centre,
// the picture's size), else centred in the visible frame, shrunk to at most 60 % of its
// width and height and never enlarged.
CocoaRect frame(Size imageSize, const std::optional<CocoaRect>& source, const CocoaRect& visibleFrame);

// Keeps the left edge, the top edge and the width of `returningTo` and takes the picture's
// proportions for the height.
CocoaRect frame(const CocoaRect& returningTo, Size imageSize);

} // namespace PinGeometry

} // namespace tarnwick
