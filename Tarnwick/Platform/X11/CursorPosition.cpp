/*
 * Turns a global point into a root pixel by the current screen layout and warps the pointer there.
 */
#include "Tarnwick/Platform/X11/CursorPosition.h"

#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

namespace tarnwick::CursorPosition {

void move(const XcbConnection& x, GlobalPoint to)
{
    const QPoint root = ScreenLayout::rootPixel(ScreenLayout::current(x).toRoot(to));
    xcb_warp_pointer(x.get(), XCB_WINDOW_NONE, x.root(), 0, 0, 0, 0, int16_t(root.x()), int16_t(root.y()));
    // Without the flush the request could stay in the output buffer.
    x.flush();
}

} // namespace tarnwick::CursorPosition
