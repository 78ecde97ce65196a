#include "Tarnwick/Core/Geometry/AreaSelection.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

void AreaSelection::update(GlobalPoint to, bool isMoving, const std::optional<GlobalRect>& within)
{
    GlobalPoint target{to.x + offset.width, to.y + offset.height};
    if (isMoving) {
        shift(target.x - current.x, target.y - current.y, within);
        // Where the bounds stopped the move, the offset takes up the difference, so the
        // selection follows again as soon as the pointer turns back.
        target = current;
    } else {
        current = target;
    }
    offset = {target.x - to.x, target.y - to.y};
}

void AreaSelection::nudge(Size by, bool resizing, const std::optional<GlobalRect>& within)
{
    if (resizing) {
        current = {current.x + by.width, current.y + by.height};
        offset = {offset.width + by.width, offset.height + by.height};
        return;
    }
    const GlobalPoint before = current;
    shift(by.width, by.height, within);
    offset = {offset.width + current.x - before.x, offset.height + current.y - before.y};
}

void AreaSelection::shift(double dx, double dy, const std::optional<GlobalRect>& within)
{
    if (within) {
        // The far edge is applied last: a selection larger than the bounds ends flush with
        // their right or bottom edge.
        dx = std::max(dx, within->minX() - std::min(anchor.x, current.x));
        dx = std::min(dx, within->maxX() - std::max(anchor.x, current.x));
        dy = std::max(dy, within->minY() - std::min(anchor.y, current.y));
        dy = std::min(dy, within->maxY() - std::max(anchor.y, current.y));
    }
    anchor = {anchor.x + dx, anchor.y + dy};
    current = {current.x + dx, current.y + dy};
}

std::optional<GlobalRect> AreaSelection::rect(bool square, bool fromCenter, const GlobalRect& within,
                                              std::optional<double> ratio) const
{
    double w = current.x - anchor.x;
    double h = current.y - anchor.y;

    std::optional<double> r;
    if (square)
        r = 1.0;
    else if (ratio && *ratio > 0)
        r = ratio;

    if (r) {
        // The shorter side grows to the ratio; the longer side stays.
        double a = std::abs(w);
        double b;
        if (h == 0) {
            b = a / *r;
        } else {
            b = std::abs(h);
            if (*r < a / b)
                b = a / *r;
            else
                a = b * *r;
        }
        w = w < 0 ? -a : a;
        h = h < 0 ? -b : b;
    }

    const GlobalRect dragged = fromCenter
        ? GlobalRect(anchor.x - std::abs(w), anchor.y - std::abs(h), 2 * std::abs(w), 2 * std::abs(h))
        : GlobalRect(anchor.x, anchor.y, w, h).standardized();
    return dragged.intersection(within);
}

double AreaSelection::dragDistance() const
{
    return std::max(std::abs(current.x - anchor.x), std::abs(current.y - anchor.y));
}

size_t qHash(const AreaSelection& selection, size_t seed)
{
    seed = qHash(selection.anchor, seed);
    seed = qHash(selection.current, seed);
    return qHash(selection.offset, seed);
}

} // namespace tarnwick
