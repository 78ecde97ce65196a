#pragma once

#include "Tarnwick/Core/Geometry/SpaceRect.h"

namespace tarnwick {

// Window-system coordinates with the origin at the bottom-left corner of the primary
// display and y growing upward. Formulas carried over from that convention (card
// stacks, pin placement) keep working in them; CoordinateSpace flips to global.
struct CocoaSpace;
using CocoaPoint = SpacePoint<CocoaSpace>;
using CocoaRect = SpaceRect<CocoaSpace>;

} // namespace tarnwick
