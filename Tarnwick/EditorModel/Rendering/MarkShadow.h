#pragma once

#include "Tarnwick/Core/Rect.h"

#include <functional>

class QPainter;

namespace tarnwick {

// The drop shadow of a mark: what the mark paints is gathered on a layer, whose coverage,
// blurred by 1.2 line widths and raised by 0.3 line widths, is laid down in black at 0.3
// before the layer itself. The shadow rises rather than falls, as the marks have always cast
// it. Sizes follow the painter's zoom.
class MarkShadow {
public:
    MarkShadow() = delete;

    static constexpr double blurWidths = 1.2;
    static constexpr double riseWidths = 0.3;
    static constexpr double opacity = 0.3;

    // `bounds` (the painter's coordinates) must hold everything `paint` paints.
    static void draw(QPainter& painter, const Rect& bounds, double lineWidth,
                     const std::function<void(QPainter&)>& paint);
};

} // namespace tarnwick
