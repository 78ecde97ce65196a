#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <array>
#include <optional>
#include <utility>

namespace tarnwick {

// One press-drag-release on the recording frame: it moves the area, resizes it by one of
// its eight handles, or draws a new area. Global points; pure.
struct FrameGesture {
    enum class Handle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

    // A press this close to a handle's centre grabs it, even outside the area.
    static constexpr double grabDistance = 9;

    // The handles' centres on the corners and edge midpoints, in Handle order.
    static std::array<std::pair<Handle, GlobalPoint>, 8> handles(const GlobalRect& area);
    // The first handle in Handle order within reach of the point.
    static std::optional<Handle> handleAt(const GlobalRect& area, GlobalPoint point);

    // A press: on a handle it resizes, inside the area it moves, elsewhere it draws anew.
    static FrameGesture begin(const GlobalRect& area, GlobalPoint start);

    // The area the pointer proposes now; a new area or a flipped edge may have a negative
    // size, which the frame's proposal rules standardise.
    GlobalRect proposal(GlobalPoint current, const GlobalRect& bounds) const;

    std::optional<Handle> handle;
    GlobalPoint start;
    GlobalRect original;
    bool newArea = false;
};

} // namespace tarnwick
