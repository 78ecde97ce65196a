/*
 * Keeps the address of each service instead of a reference member, so the value stays assignable;
 * only the cursor mover is held by value.
 */
#include "Tarnwick/CaptureUI/CaptureServices.h"

namespace tarnwick {

CaptureServices::CaptureServices(ScreenCapturing& capturer, DisplayProviding& displays, WindowListing& windows,
                                 PermissionChecking& permissions, DesktopIconHiding& desktop, CursorMover moveCursor)
    : m_capturer(&capturer)
    , m_displays(&displays)
    , m_windows(&windows)
    , m_permissions(&permissions)
    , m_desktop(&desktop)
    , m_moveCursor(std::move(moveCursor))
{ }

} // namespace tarnwick
