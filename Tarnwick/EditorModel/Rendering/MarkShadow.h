#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"

#include <functional>

class QPainter;
class QTransform;

namespace tarnwick {

// A drop shadow: what is painted is gathered on a layer, whose coverage, blurred and raised,
// is laid down in black before the layer itself. Shadows rise rather than fall, as the marks
// have always cast them. Sizes are picture pixels and follow the painter's zoom.
class MarkShadow {
public:
    // blur: a Gaussian of deviation blur / 2; rise: how far up the shadow moves.
    double blur = 0;
    double rise = 0;
    double opacity = 0;

    // The shadow of a mark: blur 1.2 and rise 0.3 line widths, black at 0.3.
    static MarkShadow of(double lineWidth) { return {1.2 * lineWidth, 0.3 * lineWidth, 0.3}; }

    // While one lives on a thread, painters there paint on images that hold one mark alone
    // (the renderer's sprites): shadows are cast in place, without a layer of their own.
    class OwnLayer {
    public:
        OwnLayer();
        ~OwnLayer();
        OwnLayer(const OwnLayer&) = delete;
        OwnLayer& operator=(const OwnLayer&) = delete;

    private:
        bool m_outer;
    };

    // How far the shadow reaches from what casts it, in device pixels under a transform: the
    // blur around it, and the rise above it.
    struct Spread {
        int support = 0;
        int rise = 0;
    };
    Spread spread(const QTransform& toDevice) const;

    // `bounds` (the painter's coordinates) must hold everything `paint` paints.
    void draw(QPainter& painter, const Rect& bounds, const std::function<void(QPainter&)>& paint) const;
};

} // namespace tarnwick
