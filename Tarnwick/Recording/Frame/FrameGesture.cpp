/*
 * Turns one drag into proposed areas. begin decides what the press does and keeps the area and
 * point of that moment; proposal works from these and the current point alone, so clamping in one
 * step never carries over into the next. Only a move is held to the bounds here.
 */
#include "Tarnwick/Recording/Frame/FrameGesture.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

std::array<std::pair<FrameGesture::Handle, GlobalPoint>, 8> FrameGesture::handles(const GlobalRect& r)
{
    return {{
        {Handle::topLeft, {r.minX(), r.minY()}},
        {Handle::top, {r.midX(), r.minY()}},
        {Handle::topRight, {r.maxX(), r.minY()}},
        {Handle::right, {r.maxX(), r.midY()}},
        {Handle::bottomRight, {r.maxX(), r.maxY()}},
        {Handle::bottom, {r.midX(), r.maxY()}},
        {Handle::bottomLeft, {r.minX(), r.maxY()}},
        {Handle::left, {r.minX(), r.midY()}},
    }};
}

std::optional<FrameGesture::Handle> FrameGesture::handleAt(const GlobalRect& area, GlobalPoint point)
{
    // On a 40-point side neighbouring centres are 20 apart and reaches of 9 don't meet; on a
    // smaller area they can, and the earlier handle wins.
    for (const auto& [handle, centre] : handles(area)) {
        if (std::hypot(point.x - centre.x, point.y - centre.y) < grabDistance)
            return handle;
    }
    return std::nullopt;
}

FrameGesture FrameGesture::begin(const GlobalRect& area, GlobalPoint start)
{
    // Handles go first: a press just inside a corner would otherwise count as a move.
    const std::optional<Handle> handle = handleAt(area, start);
    if (handle || area.contains(start))
        return {handle, start, area, false};
    return {std::nullopt, start, GlobalRect(start.x, start.y, 0, 0), true};
}

GlobalRect FrameGesture::proposal(GlobalPoint c, const GlobalRect& bounds) const
{
    const double dx = c.x - start.x;
    const double dy = c.y - start.y;
    if (newArea)
        return GlobalRect(start.x, start.y, dx, dy);
    if (!handle) {
        // With bounds from 0 to 1000, an area 300 wide at 100 dragged by 700 would start at 800
        // and is held at 700.
        const double x = std::min(std::max(original.minX() + dx, bounds.minX()), bounds.maxX() - original.width());
        const double y = std::min(std::max(original.minY() + dy, bounds.minY()), bounds.maxY() - original.height());
        return GlobalRect(x, y, original.width(), original.height());
    }
    // Only the grabbed edges follow the pointer. A left edge pulled to 450 past a right edge at
    // 400 gives a width of -50.
    double left = original.minX(), top = original.minY(), right = original.maxX(), bottom = original.maxY();
    switch (*handle) {
    case Handle::topLeft:
        left = c.x;
        top = c.y;
        break;
    case Handle::top:
        top = c.y;
        break;
    case Handle::topRight:
        top = c.y;
        right = c.x;
        break;
    case Handle::right:
        right = c.x;
        break;
    case Handle::bottomRight:
        right = c.x;
        bottom = c.y;
        break;
    case Handle::bottom:
        bottom = c.y;
        break;
    case Handle::bottomLeft:
        left = c.x;
        bottom = c.y;
        break;
    case Handle::left:
        left = c.x;
        break;
    }
    return GlobalRect(left, top, right - left, bottom - top);
}

} // namespace tarnwick
