#pragma once

#include "Tarnwick/Core/Geometry/WindowInfo.h"

namespace tarnwick {

// One entry of the window server's list, before it is decided whether the user may pick it.
struct RawWindow {
    WindowInfo info;
    int layer = 0;     // 0 is the layer of ordinary application windows
    double alpha = 1;  // 0 (invisible) to 1

    friend bool operator==(const RawWindow&, const RawWindow&) = default;
};

} // namespace tarnwick
