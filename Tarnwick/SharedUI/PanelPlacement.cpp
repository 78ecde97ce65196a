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

double beside(const GlobalRect& rect, double width, const GlobalRect& frame, double gap)
{
    double x = rect.maxX() + gap;
    if (x + width > frame.maxX() - margin)
        x = rect.minX() - width - gap;
    return keptInside(x, width, frame);
}

} // namespace tarnwick::PanelPlacement
