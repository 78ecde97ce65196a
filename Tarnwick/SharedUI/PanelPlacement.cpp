/*
 * Computes panel positions from rectangles alone, without touching any window. below() and
 * outside() give a corner and fall back to a place inside the area; beside() gives only an x.
 * Centred positions and beside() are clamped by keptInside(), whereas the side places in outside()
 * are used only after a check for room.
 */
#include "Tarnwick/SharedUI/PanelPlacement.h"

#include <algorithm>

namespace tarnwick::PanelPlacement {

namespace {

constexpr double margin = 8;

// Raised to the left limit first, lowered to the right one last, so a panel wider than
// the frame ends at its right margin (and may start left of the frame).
double keptInside(double x, double width, const GlobalRect& frame)
{
    x = std::max(x, frame.minX() + margin);
    // In a frame from 0 to 1000, a panel 300 wide at x 850 is moved to 1000 - 300 - 8 = 692.
    return std::min(x, frame.maxX() - width - margin);
}

} // namespace

GlobalPoint below(const GlobalRect& rect, Size size, const GlobalRect& frame, double gap, double inset)
{
    double top = rect.maxY() + gap;
    if (top + size.height > frame.maxY() - margin)
        top = std::min(rect.maxY(), frame.maxY()) - inset - size.height;
    return {keptInside(rect.midX() - size.width / 2, size.width, frame), top};
}

GlobalPoint outside(const GlobalRect& rect, Size size, const GlobalRect& frame, double gap, double inset)
{
    const double centred = keptInside(rect.midX() - size.width / 2, size.width, frame);
    // The greatest top that still leaves the margin under the panel.
    const double lowest = frame.maxY() - margin - size.height;
    if (rect.maxY() + gap <= lowest)
        return {centred, rect.maxY() + gap};
    if (rect.minY() - gap - size.height >= frame.minY() + margin)
        return {centred, rect.minY() - gap - size.height};
    // The top margin is applied last, so it wins over both the area's bottom and the lowest top.
    const double level = std::max(frame.minY() + margin, std::min(rect.maxY() - size.height, lowest));
    if (rect.maxX() + gap + size.width <= frame.maxX() - margin)
        return {rect.maxX() + gap, level};
    if (rect.minX() - gap - size.width >= frame.minX() + margin)
        return {rect.minX() - gap - size.width, level};
    return {centred, std::min(rect.maxY(), frame.maxY()) - inset - size.height};
}

double beside(const GlobalRect& rect, double width, const GlobalRect& frame, double gap)
{
    double x = rect.maxX() + gap;
    if (x + width > frame.maxX() - margin)
        x = rect.minX() - width - gap;
    // When the left side lacks room too, this pulls the panel back into the frame, possibly over
    // the area.
    return keptInside(x, width, frame);
}

} // namespace tarnwick::PanelPlacement
