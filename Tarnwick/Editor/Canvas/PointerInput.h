#pragma once

#include "Tarnwick/Core/Geometry/Point.h"

namespace tarnwick {

// One mouse event as the gestures see it. The canvas converts the position to picture
// pixels once, so the gestures never deal with the zoom or the scroll position.
struct PointerInput {
    Point point;
    // The press's click count; 1 for drags and releases.
    int clickCount = 1;
    bool shift = false;
    // The Alt key (Option on other systems): copy while moving, move pointers along.
    bool option = false;
};

} // namespace tarnwick
