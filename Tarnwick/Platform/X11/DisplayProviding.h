#pragma once

#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QList>

#include <optional>

namespace tarnwick {

// The displays, their coordinate space and the mouse. Main thread.
class DisplayProviding {
public:
    virtual ~DisplayProviding() = default;

    // Primary display first.
    virtual QList<DisplayInfo> displays() const = 0;
    virtual CoordinateSpace coordinateSpace() const = 0;
    // Nothing when the pointer cannot be read (no display, or it is on another X screen).
    virtual std::optional<GlobalPoint> cursorLocation() const = 0;

    // The same displays with the one under the mouse first; the others keep their order.
    QList<DisplayInfo> displaysCursorFirst() const;
};

} // namespace tarnwick
