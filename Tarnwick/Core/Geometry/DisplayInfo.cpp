/*
 * Derives a display's image size in pixels and its usable frame from its frame, scale and notch
 * height.
 */
#include "Tarnwick/Core/Geometry/DisplayInfo.h"

#include "Tarnwick/Core/Geometry/PixelRect.h"

#include <cmath>

namespace tarnwick {

// CoordinateSpace::pixelRect clamps to this size, so both must agree with the captured image.
int DisplayInfo::pixelWidth() const
{
    return saturatedPixel(std::round(frame.standardized().width() * scale));
}

int DisplayInfo::pixelHeight() const
{
    return saturatedPixel(std::round(frame.standardized().height() * scale));
}

GlobalRect DisplayInfo::frameBelowNotch() const
{
    const GlobalRect f = frame.standardized();
    // Global y grows downward: y 0, height 900 and a notch of 32 give y 32 and height 868.
    return GlobalRect(f.minX(), f.minY() + notchHeight, f.width(), f.height() - notchHeight);
}

size_t qHash(const DisplayInfo& display, size_t seed)
{
    seed = ::qHash(display.id, seed);
    seed = qHash(display.frame, seed);
    return hashCoordinate(display.notchHeight, hashCoordinate(display.scale, seed));
}

} // namespace tarnwick
