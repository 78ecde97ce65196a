/*
 * Turns rectangles with fractional coordinates into whole-pixel ones, to tell which pixels of a
 * picture or device an area touches.
 */
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"

#include <QImage>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace tarnwick::pixelRects {

namespace {

constexpr double limit = 1 << 30;

int edge(double value)
{
    return int(std::clamp(value, -limit, limit));
}

} // namespace

QRect integral(const Rect& r)
{
    const Rect s = r.standardized();
    // Tested before the conversion, because clamping lets NaN through and NaN has no valid int
    // value.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.width) || !std::isfinite(s.height)
        || !s.hasArea())
        return {};
    // Rounds outwards: x 1.2 with width 2.5 runs from 1 to 4, so 3 pixels.
    const int left = edge(std::floor(s.minX()));
    const int top = edge(std::floor(s.minY()));
    const int right = edge(std::ceil(s.maxX()));
    const int bottom = edge(std::ceil(s.maxY()));
    return {left, top, right - left, bottom - top};
}

QRect clipped(const Rect& r, QSize size)
{
    return integral(r).intersected(QRect(QPoint(), size));
}

QRect devicePixels(const QPaintDevice& device)
{
    if (device.devType() == QInternal::Image)
        return QRect(QPoint(), static_cast<const QImage&>(device).size());
    // A window 100 wide at ratio 1.5 has 150 pixels.
    const double ratio = device.devicePixelRatio();
    return QRect(0, 0, int(std::ceil(device.width() * ratio)), int(std::ceil(device.height() * ratio)));
}

} // namespace tarnwick::pixelRects
