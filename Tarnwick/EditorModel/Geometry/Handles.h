#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Geometry/Handle.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QList>

namespace tarnwick {

// Which handles a selected mark offers and what dragging each one does.
struct Handles {
    Handles() = delete;

    struct Placed {
        Handle handle;
        Point point;
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    static QList<Placed> handles(const Annotation& mark);
    // topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left.
    static QList<Placed> rectHandles(const Rect& rect);
    // The mark after the handle is dragged to p; unchanged for a handle its kind does not
    // offer. `square` snaps ends to 45° and keeps resized boxes square.
    static Annotation apply(Handle handle, Point p, const Annotation& mark, bool square);
    // A corner keeps the opposite corner, an edge moves only itself (and may pass the
    // opposite one, ignoring `square`).
    static Rect resize(const Rect& rect, Handle handle, Point p, bool square);
};

} // namespace tarnwick
