#pragma once

#include "Tarnwick/SharedUI/LabelLayer.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRectF>

class QPainter;
class QWidget;

namespace tarnwick {

// A square loupe beside the pointer: the 15 × 15 image pixels around the one under the
// pointer, each a sharp 9-point square (no smoothing), with a faint pixel grid, a frame
// around the middle pixel and a read-out of its colour underneath (optionally with the
// pointer's coordinates). Host coordinates (top-left origin, points); the host paints it
// from its paint event, after everything it covers. Starts hidden. Main thread.
class MagnifierLayer {
public:
    static constexpr int cells = 15;
    static constexpr int cellSide = 9;
    static constexpr int side = cells * cellSide;

    // The widget the loupe is painted into (its read-out too, above it).
    void install(QWidget* host);

    bool isVisible() const { return m_visible; }
    void hide();

    // point: the pointer in host coordinates; pixel: the image pixel under it (top-left
    // origin); bounds: the host's bounds. Hides the loupe when no patch can be cut.
    void show(QPointF point, QPoint pixel, const QImage& image, const QRectF& bounds, bool showsCoordinates);

    void paint(QPainter& painter) const;

    QRectF frame() const { return m_frame; }
    const LabelLayer& label() const { return m_label; }
    // The pixels shown, 15 × 15, one per cell.
    const QImage& patch() const { return m_patch; }
    // What the loupe and its read-out cover in the host; empty while hidden.
    QRect area() const;

private:
    QRect loupeArea() const;
    void changed(const QRect& before);

    QPointer<QWidget> m_host;
    LabelLayer m_label;
    bool m_visible = false;
    QRectF m_frame;
    QImage m_patch;
    QImage m_zoomed;  // the patch enlarged without smoothing, one point per pixel
};

} // namespace tarnwick
