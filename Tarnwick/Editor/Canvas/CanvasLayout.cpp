/*
 * Converts between picture pixels and view points: a pixel's offset from the displayed corner is
 * divided by the scale and shifted by the margin, or the reverse.
 */
#include "Tarnwick/Editor/Canvas/CanvasLayout.h"

namespace tarnwick {

CanvasLayout CanvasLayout::make(const Rect& displayRect, double margin, double scale)
{
    const Rect rect = displayRect.standardized();
    return {rect, margin, {2 * margin + rect.width / scale, 2 * margin + rect.height / scale}, scale};
}

Point CanvasLayout::pixel(QPointF viewPoint) const
{
    return {rect.x + (viewPoint.x() - margin) * scale, rect.y + (viewPoint.y() - margin) * scale};
}

QPointF CanvasLayout::viewPoint(Point pixel) const
{
    return {margin + (pixel.x - rect.x) / scale, margin + (pixel.y - rect.y) / scale};
}

QRectF CanvasLayout::viewRect(const Rect& pixels) const
{
    const Rect r = pixels.standardized();
    return {viewPoint(r.origin()), QSizeF(r.width / scale, r.height / scale)};
}

QTransform CanvasLayout::toView() const
{
    // Qt applies the last call first: with rect.x 100, margin 10 and scale 2, pixel 140 becomes
    // 40, 20, then 30.
    QTransform transform;
    transform.translate(margin, margin);
    transform.scale(1 / scale, 1 / scale);
    transform.translate(-rect.x, -rect.y);
    return transform;
}

} // namespace tarnwick
