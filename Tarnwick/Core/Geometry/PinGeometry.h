#pragma once

#include "Tarnwick/Core/Geometry/CocoaRect.h"
#include "Tarnwick/Core/Geometry/Size.h"

#include <optional>

namespace tarnwick {

// Placement of pinned pictures, in window-system coordinates (y up).
namespace PinGeometry {

// The first frame of a pinned picture, always inside the visible frame: over its source when
// there is one and the picture fits the visible frame (same centre, the picture's size,
// moved in as little as it takes where it would reach past an edge), else centred in the
// visible frame, shrunk to at most 60 % of its width and height and never enlarged.
CocoaRect frame(Size imageSize, const std::optional<CocoaRect>& source, const CocoaRect& visibleFrame);

// Keeps the left edge, the top edge and the width of `returningTo` and takes the picture's
// proportions for the height.
CocoaRect frame(const CocoaRect& returningTo, Size imageSize);

} // namespace PinGeometry

} // namespace tarnwick
