#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Geometry/Handle.h"

#include <QList>

#include <optional>
#include <variant>

namespace tarnwick {

class EditorSession;

// What one step of a crop drag obeys. Picture pixels throughout.
struct CropRules {
    // Where the crop may lie: the whole image.
    Rect bounds;
    // Shift: a square whatever ratio is chosen.
    bool square = false;
    // Width over height to keep; nothing for a free crop.
    std::optional<double> ratio;
    // Vertical (x) and horizontal (y) lines the crop's edges are drawn to; earlier lines win ties.
    QList<double> snapX;
    QList<double> snapY;
    // How close an edge must come to a line to snap to it.
    double tolerance = 0;

    friend bool operator==(const CropRules&, const CropRules&) = default;
};

// The rules for the session's picture and crop ratio: the image edges then every mark's edges
// attract, within 6 screen points.
CropRules cropRules(const EditorSession& session, bool square);

// One crop drag: drawing a new rectangle, dragging one of the eight grips, or moving the
// whole crop. The returned rectangle of each step is the pending crop.
class CropGesture {
public:
    struct New {
        Point start;
        friend bool operator==(const New&, const New&) = default;
    };
    struct Grip {
        Handle handle;
        // The crop at the press; every step is measured from it.
        Rect original;
        friend bool operator==(const Grip&, const Grip&) = default;
    };
    struct Move {
        // The previous, clamped pointer position and the rectangle it left.
        Point last;
        Rect rect;
        friend bool operator==(const Move&, const Move&) = default;
    };
    using State = std::variant<New, Grip, Move>;

    explicit CropGesture(State state) : m_state(state) { }

    // A grip within `tolerance` of p (the first in grip order), else a move when the crop
    // contains p, else a new rectangle.
    static CropGesture begin(Point at, const std::optional<Rect>& crop, double tolerance);

    // The crop for the pointer at p; a move also remembers where it got to.
    Rect update(Point to, const CropRules& rules);

    const State& state() const { return m_state; }
    // "new", "grip" or "move", for logs.
    const char* caseName() const;

    friend bool operator==(const CropGesture&, const CropGesture&) = default;

private:
    State m_state;
};

} // namespace tarnwick
