#pragma once

namespace tarnwick {

// What the selection overlay draws besides the selection (from the screenshot settings).
struct OverlayAppearance {
    bool showCrosshair = true;
    bool showMagnifier = true;

    bool operator==(const OverlayAppearance&) const = default;
};

} // namespace tarnwick
