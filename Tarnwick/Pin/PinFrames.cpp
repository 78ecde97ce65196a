/*
 * Computes pin frames without touching a window. The first and returning frames are flipped to y
 * up, placed by PinGeometry and flipped back; zooming is worked out here directly. Each of these
 * results passes through clamped().
 */
#include "Tarnwick/Pin/PinFrames.h"

#include "Tarnwick/Core/Geometry/PinGeometry.h"

#include <algorithm>

namespace tarnwick::PinFrames {

namespace {

// The placement rules are written for y up; they hold the same under any vertical flip, so
// the flip about y = 0 takes a frame there and back.
CocoaRect up(const QRectF& r)
{
    // A frame at y = 100, 50 high, has its bottom at 150 and so gets y = -150; its top edge is
    // then -100, which down() turns back into 100.
    return CocoaRect(r.x(), -r.bottom(), r.width(), r.height());
}

QRectF down(const CocoaRect& r)
{
    return QRectF(r.minX(), -r.maxY(), r.width(), r.height());
}

} // namespace

QRectF first(QSizeF size, const std::optional<QRectF>& source, const QRectF& visible)
{
    const std::optional<CocoaRect> over = source ? std::optional(up(*source)) : std::nullopt;
    const QRectF frame = down(PinGeometry::frame(Size{size.width(), size.height()}, over, up(visible)));
    return centred(frame, clamped(frame.size()));
}

QRectF returning(const QRectF& remembered, QSizeF size)
{
    const QRectF frame = down(PinGeometry::frame(up(remembered), Size{size.width(), size.height()}));
    return QRectF(frame.topLeft(), clamped(frame.size()));
}

QRectF zoomed(const QRectF& frame, double factor, QSizeF base)
{
    double width = frame.width() * factor;
    if (width <= minSide)
        width = minSide;
    else if (width > maxZoomWidth)
        width = maxZoomWidth;
    // Follows base, not the frame, so rounded frames do not distort the proportions over many
    // zooms. With a 400 x 200 base, a width held at 40 gives a height of 20.
    const double height = base.height() * width / std::max(base.width(), 1.0);
    return centred(frame, clamped(QSizeF(width, height)));
}

QRectF centred(const QRectF& frame, QSizeF size)
{
    QRectF result(QPointF(), size);
    result.moveCenter(frame.center());
    return result;
}

QSizeF clamped(QSizeF size)
{
    // The 1.0 keeps it from enlarging: 1000 x 65534 gives 0.5 and so 500 x 32767. The inner max
    // avoids dividing by zero.
    const double f = std::min({1.0, maxWindowSide / std::max(size.width(), 1.0),
                               maxWindowSide / std::max(size.height(), 1.0)});
    return QSizeF(std::max(size.width() * f, 1.0), std::max(size.height() * f, 1.0));
}

} // namespace tarnwick::PinFrames
