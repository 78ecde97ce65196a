#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/Core/Geometry/Size.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace tarnwick {

// Where the canvas puts the document. `rect` is the displayed part of the document in
// picture pixels, `margin` the empty border around it in view points (room to grab the crop
// outside the picture), `size` the canvas in view points. `scale` is the picture's pixels
// per point. View points times the zoom are the widget's pixels.
struct CanvasLayout {
    Rect rect;
    double margin = 0;
    Size size;
    double scale = 1;

    static CanvasLayout make(const Rect& displayRect, double margin, double scale);

    Point pixel(QPointF viewPoint) const;
    QPointF viewPoint(Point pixel) const;
    QRectF viewRect(const Rect& pixels) const;
    // Picture pixels to view points.
    QTransform toView() const;

    friend bool operator==(const CanvasLayout&, const CanvasLayout&) = default;
};

} // namespace tarnwick
