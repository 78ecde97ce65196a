#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

namespace tarnwick {

class XcbConnection;

namespace CursorPosition {

// Moves the mouse pointer to the point at once (a pointer warp).
void move(const XcbConnection& x, GlobalPoint to);

} // namespace CursorPosition

} // namespace tarnwick
