#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <functional>

namespace tarnwick {

// The frame around what is recorded. While adjustable the user may move and resize it (an
// area during the set-up); afterwards it lets every click through. Main thread.
class RecordingFrameShowing {
public:
    using Changed = std::function<void(const GlobalRect& rect)>;

    virtual ~RecordingFrameShowing() = default;

    virtual GlobalRect rect() const = 0;
    virtual void show() = 0;
    // A new rectangle from the owner (a typed size at the current corner), kept within the
    // frame's bounds.
    virtual void propose(const GlobalRect& rect) = 0;
    // The recorded window moved or changed size: the frame goes with it as it is.
    virtual void follow(const GlobalRect& rect) = 0;
    virtual void setAdjustable(bool adjustable) = 0;
    // Called after the user moved or resized the frame.
    virtual void setOnChange(Changed onChange) = 0;
    virtual void close() = 0;
};

} // namespace tarnwick
