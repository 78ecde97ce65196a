#pragma once

#include "Tarnwick/Core/Geometry/SpaceRect.h"

namespace tarnwick {

// Global display coordinates: origin at the top-left corner of the primary display,
// y growing downward, in points. Every feature exchanges geometry in these.
struct GlobalSpace;
using GlobalPoint = SpacePoint<GlobalSpace>;
using GlobalRect = SpaceRect<GlobalSpace>;

} // namespace tarnwick
