#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Geometry/Size.h"

#include <optional>

namespace tarnwick {

// The drag of an area on the selection overlay, in global points. It follows the pointer,
// moves as a whole, takes keyboard steps and turns the raw drag into the rectangle to
// show and capture.
struct AreaSelection {
    GlobalPoint anchor;   // where the drag began (the centre when growing from the centre)
    GlobalPoint current;  // the opposite corner, following the pointer
    Size offset;          // current minus the pointer position

    explicit AreaSelection(GlobalPoint start) : anchor(start), current(start) { }

    // One pointer step: resizes the drag, or moves the whole selection when `isMoving`.
    void update(GlobalPoint to, bool isMoving, const std::optional<GlobalRect>& within);

    // One keyboard step: moves the corner that follows the pointer when `resizing`, else
    // moves the whole selection.
    void nudge(Size by, bool resizing, const std::optional<GlobalRect>& within);

    // The drag made square (or fitted to a ratio greater than 0), optionally grown from
    // the anchor as centre, and clipped to the bounds; nothing when no area is left.
    std::optional<GlobalRect> rect(bool square, bool fromCenter, const GlobalRect& within,
                                   std::optional<double> ratio) const;

    // How far the drag has gone along its longer axis.
    double dragDistance() const;

    friend bool operator==(const AreaSelection&, const AreaSelection&) = default;

private:
    void shift(double dx, double dy, const std::optional<GlobalRect>& within);
};

size_t qHash(const AreaSelection& selection, size_t seed = 0);

} // namespace tarnwick
