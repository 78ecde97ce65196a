#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <functional>

namespace tarnwick {

class DesktopIconHiding;
class DisplayProviding;
class PermissionChecking;
class ScreenCapturing;
class WindowListing;

// The platform services of the capture flow, handed over as one value. Copies share the
// services, which the composition owns and which must outlive every copy.
class CaptureServices {
public:
    // Puts the pointer at a global point (the overlay's jump to the next display).
    using CursorMover = std::function<void(GlobalPoint)>;

    CaptureServices(ScreenCapturing& capturer, DisplayProviding& displays, WindowListing& windows,
                    PermissionChecking& permissions, DesktopIconHiding& desktop, CursorMover moveCursor);

    ScreenCapturing& capturer() const { return *m_capturer; }
    DisplayProviding& displays() const { return *m_displays; }
    WindowListing& windows() const { return *m_windows; }
    PermissionChecking& permissions() const { return *m_permissions; }
    DesktopIconHiding& desktop() const { return *m_desktop; }
    const CursorMover& moveCursor() const { return m_moveCursor; }

private:
    ScreenCapturing* m_capturer;
    DisplayProviding* m_displays;
    WindowListing* m_windows;
    PermissionChecking* m_permissions;
    DesktopIconHiding* m_desktop;
    CursorMover m_moveCursor;
};

} // namespace tarnwick
