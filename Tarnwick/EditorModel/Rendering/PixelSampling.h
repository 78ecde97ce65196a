#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QImage>
#include <QList>

#include <optional>

namespace tarnwick {

// Colours read out of the picture: for the eyedropper and for filling erased or moved areas.
// Coordinates are picture pixels (top-left origin); coordinates that are not finite give
// nothing.
class PixelSampling {
public:
    PixelSampling() = delete;

    // The pixel at the point (floored), alpha 1; nothing outside the picture.
    static std::optional<RGBA> color(const QImage& image, Point point);
    // The most frequent colour on the ring of pixels just around the rect (on its own border
    // where it touches the picture's edge); between equal counts the lighter one.
    static std::optional<RGBA> edgeColor(const QImage& image, const Rect& rect);
    // The rect's pixels row by row from the top, unpremultiplied, sRGB; empty when the rect
    // has no whole pixel or misses the picture.
    static QList<RGBA> pixels(const QImage& image, const Rect& rect);
};

} // namespace tarnwick
