#include "Tarnwick/EditorModel/Rendering/MarkShadow.h"

#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/BoxBlur.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

// Device pixels the painter can reach: its device, cut to its clip.
QRect reachable(const QPainter& painter, const QTransform& toDevice)
{
    QRect area = pixelRects::devicePixels(*painter.device());
    if (painter.hasClipping())
        area &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    return area;
}

// The coverage of what the layer holds, blurred as one byte per pixel, then laid under the
// layer's own pixels raised by `rise` (black adds only alpha).
void castUnder(QImage& layer, const BoxBlur& blur, int rise, double opacity)
{
    QImage mask(layer.size(), QImage::Format_Alpha8);
    if (mask.isNull())
        return;
    const int w = layer.width();
    const int h = layer.height();
    const int strength = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((qAlpha(in[x]) * strength + 127) / 255);
    }
    blur.apply(mask.bits(), w, h, mask.bytesPerLine(), 1);
    const uchar* maskBits = mask.constBits();
    const qsizetype maskStride = mask.bytesPerLine();
    uchar* layerBits = layer.bits();
    const qsizetype layerStride = layer.bytesPerLine();
    for (int y = 0; y + rise < h; ++y) {
        const uchar* shade = maskBits + (y + rise) * maskStride;
        auto* pixel = reinterpret_cast<QRgb*>(layerBits + y * layerStride);
        for (int x = 0; x < w; ++x) {
            const int s = shade[x];
            if (s == 0)
                continue;
            const uint a = qAlpha(pixel[x]);
            const uint added = uint((s * int(255 - a) + 127) / 255);
            pixel[x] = (pixel[x] & 0x00FFFFFFu) | ((a + added) << 24);
        }
    }
}

thread_local bool onOwnLayer = false;

// The blur and the rise in device pixels.
std::pair<BoxBlur, int> atDevice(const MarkShadow& shadow, const QTransform& toDevice)
{
    const double zoom = std::sqrt(std::abs(toDevice.determinant()));
    const auto size = [&](double value) { return std::isfinite(value) ? std::abs(value) * zoom : 0.0; };
    return {BoxBlur(size(shadow.blur) / 2), int(std::lround(std::min(size(shadow.rise), 1e6)))};
}

} // namespace

MarkShadow::OwnLayer::OwnLayer() : m_outer(onOwnLayer)
{
    onOwnLayer = true;
}

MarkShadow::OwnLayer::~OwnLayer()
{
    onOwnLayer = m_outer;
}

MarkShadow::Spread MarkShadow::spread(const QTransform& toDevice) const
{
    const auto [blur, rise] = atDevice(*this, toDevice);
    return {blur.support(), rise};
}

void MarkShadow::draw(QPainter& painter, const Rect& bounds, const std::function<void(QPainter&)>& paint) const
{
    const QTransform toDevice = painter.deviceTransform();
    const auto [blur, rise] = atDevice(*this, toDevice);
    const int margin = blur.support() + rise + 1;

    // A device of the mark's own: painted directly and the shadow cast under it there.
    auto* device = painter.device();
    if (onOwnLayer && device->devType() == QInternal::Image
        && static_cast<QImage*>(device)->format() == QImage::Format_ARGB32_Premultiplied) {
        paint(painter);
        castUnder(*static_cast<QImage*>(device), blur, rise, opacity);
        return;
    }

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

    castUnder(layer, blur, rise, opacity);

    painter.save();
    const double ratio = painter.device()->devicePixelRatio();
    painter.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.drawImage(layerRect.topLeft(), layer);
    painter.restore();
}

} // namespace tarnwick
