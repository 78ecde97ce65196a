#include "Tarnwick/EditorModel/Rendering/MarkShadow.h"

#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/BoxBlur.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Device pixels the painter can reach: its device, cut to its clip.
QRect reachable(const QPainter& painter, const QTransform& toDevice)
{
    const QPaintDevice* device = painter.device();
    const double ratio = device->devicePixelRatio();
    QRect area(0, 0, int(std::ceil(device->width() * ratio)), int(std::ceil(device->height() * ratio)));
    if (painter.hasClipping())
        area &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    return area;
}

} // namespace

void MarkShadow::draw(QPainter& painter, const Rect& bounds, const std::function<void(QPainter&)>& paint) const
{
    const QTransform toDevice = painter.deviceTransform();
    const double zoom = std::sqrt(std::abs(toDevice.determinant()));
    const auto size = [&](double value) { return std::isfinite(value) ? std::abs(value) * zoom : 0.0; };
    const BoxBlur blur(size(this->blur) / 2);
    const int rise = int(std::lround(std::min(size(this->rise), 1e6)));
    const int margin = blur.support() + rise + 1;

    // The layer holds the mark and everything whose shadow can reach the visible part.
    const QRect visible = reachable(painter, toDevice);
    const QRect layerRect = toDevice.mapRect(rects::toQt(bounds))
                                .toAlignedRect()
                                .adjusted(-margin, -margin, margin, margin)
                                .intersected(visible.adjusted(-margin, -margin, margin, margin));
    if (layerRect.isEmpty())
        return;
    QImage layer(layerRect.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        // No memory for a layer: the mark without its shadow rather than no mark.
        paint(painter);
        return;
    }
    layer.fill(Qt::transparent);
    {
        QPainter onLayer(&layer);
        onLayer.setRenderHints(painter.renderHints());
        onLayer.setTransform(toDevice * QTransform::fromTranslate(-layerRect.x(), -layerRect.y()));
        paint(onLayer);
    }

    // The coverage, blurred as one byte per pixel, then black with that alpha.
    QImage mask(layer.size(), QImage::Format_Alpha8);
    QImage shadow(layer.size(), QImage::Format_ARGB32_Premultiplied);
    if (!mask.isNull() && !shadow.isNull()) {
        for (int y = 0; y < layer.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
            uchar* out = mask.scanLine(y);
            for (int x = 0; x < layer.width(); ++x)
                out[x] = uchar(std::lround(qAlpha(in[x]) * std::clamp(opacity, 0.0, 1.0)));
        }
        blur.apply(mask.bits(), mask.width(), mask.height(), mask.bytesPerLine(), 1);
        for (int y = 0; y < layer.height(); ++y) {
            const uchar* in = mask.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            for (int x = 0; x < layer.width(); ++x)
                out[x] = QRgb(in[x]) << 24;
        }
    }

    painter.save();
    const double ratio = painter.device()->devicePixelRatio();
    painter.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    if (!mask.isNull() && !shadow.isNull())
        painter.drawImage(QPoint(layerRect.x(), layerRect.y() - rise), shadow);
    painter.drawImage(layerRect.topLeft(), layer);
    painter.restore();
}

} // namespace tarnwick
