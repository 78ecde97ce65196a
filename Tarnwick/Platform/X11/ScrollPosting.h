#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

namespace tarnwick {

// Synthetic scrolling of whatever lies under a point.
class ScrollPosting {
public:
    virtual ~ScrollPosting() = default;

    // Whether the system lets us post input events.
    virtual bool isAllowed() const = 0;
    virtual void askForPermission() = 0;
    // A positive amount of pixels moves the page onward (towards its end), a negative one
    // back towards its start.
    virtual void scroll(int by, GlobalPoint at) = 0;
};

} // namespace tarnwick
