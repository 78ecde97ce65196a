#pragma once

#include "Tarnwick/Core/Captures/RecordingTarget.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"

namespace tarnwick {

// The control bar of a running recording, below its target. Main thread.
class RecordingBarShowing {
public:
    virtual ~RecordingBarShowing() = default;

    virtual void show(const RecordingTarget& near, CoordinateSpace space) = 0;
    // Gone at once.
    virtual void hide() = 0;
};

} // namespace tarnwick
