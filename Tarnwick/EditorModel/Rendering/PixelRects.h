#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"

#include <QRect>
#include <QSize>

class QPaintDevice;

namespace tarnwick::pixelRects {

// The smallest whole-pixel rectangle holding r (standardised); empty for a rectangle
// without area or with coordinates that are not finite. Coordinates are kept within
// ±2^30 so that sizes cannot overflow.
QRect integral(const Rect& r);
// integral(r) ∩ (0, 0, size); empty when they do not meet.
QRect clipped(const Rect& r, QSize size);

// The device's area in its own pixels (an image's size; a window's size times its pixel ratio).
QRect devicePixels(const QPaintDevice& device);

inline Rect fromQt(const QRect& r)
{
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

} // namespace tarnwick::pixelRects
