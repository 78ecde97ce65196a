#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <algorithm>

namespace tarnwick {

// Synthetic scrolling of whatever lies under a point.
class ScrollPosting {
public:
    virtual ~ScrollPosting() = default;

    // Whether the system lets us post input events.
    virtual bool isAllowed() const = 0;
    virtual void askForPermission() = 0;
    // Wheel clicks: positive ones move the page onward (towards its end), negative ones back
    // towards its start. At most maxClicks either way are posted.
    virtual void scroll(int clicks, GlobalPoint at) = 0;

    // More clicks at once would flood the application with events.
    static constexpr int maxClicks = 20;
    static int limited(int clicks) { return std::clamp(clicks, -maxClicks, maxClicks); }
};

} // namespace tarnwick
