#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Geometry/Size.h"

// Where a small control panel goes next to an area on screen, kept 8 points inside the
// screen's frame. Global coordinates (y down); the frame is the screen's visible frame.
namespace tarnwick::PanelPlacement {

// The panel's top-left corner: centred gap points under the area, or, when that would come
// within 8 points of the frame's bottom, inside the area, inset points above the lower of
// the area's and the frame's bottom edges. Horizontally kept 8 points inside the frame;
// the right-hand limit wins for a panel wider than the frame. Not limited at the top.
GlobalPoint below(const GlobalRect& rect, Size size, const GlobalRect& frame, double gap, double inset);

// The panel's top-left kept off the area, for what X11 captures as shown: centred gap
// points under it, else gap points above it, else beside it (right, else left) level with
// its bottom; kept 8 points inside the frame. Only when none has room (an area as large as
// the screen) it goes inside, inset points above the lower of the area's and the frame's
// bottom edges.
GlobalPoint outside(const GlobalRect& rect, Size size, const GlobalRect& frame, double gap, double inset);

// The panel's x: gap points right of the area, or left of it when the right side lacks
// the room; then kept 8 points inside the frame, the right-hand limit last.
double beside(const GlobalRect& rect, double width, const GlobalRect& frame, double gap);

} // namespace tarnwick::PanelPlacement
