#pragma once

#include "Tarnwick/SharedUI/LabelLayer.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;
class QWidget;

namespace tarnwick {

// What the selection overlay draws over a display's snapshot: the dimming around a
// selected area with its border and size label, or the tint of the window under the
// pointer, and the crosshair. View coordinates (top-left origin, points). Each change asks
// the host to repaint only what it changes. Main thread.
class OverlayLayers {
public:
    enum class Tint { none, area, window };

    static inline const QColor dimColor{0, 0, 0, 102};          // black at 0.4
    static inline const QColor highlightColor{0, 122, 255, 64};  // the system blue at 0.25
    static inline const QColor highlightBorder{0, 122, 255};
    static inline const QColor crosshairColor{255, 255, 255, 204};  // white at 0.8

    void install(QWidget* host);

    // Dims everything but the selection, outlines it from outside and labels its size in
    // pixels, prefixed by the ratio when there is one ("16:9 · 1920 × 1080"). No selection:
    // nothing is dimmed and the label is hidden.
    void showArea(const std::optional<QRectF>& selection, const QRectF& bounds, std::optional<QSize> pixelSize,
                  const QString& ratio);
    // Tints the window's part of the display with a 2-point border inside it.
    void showWindow(const std::optional<QRectF>& highlight, const QRectF& bounds);
    // A full-width and full-height line through the point; none hides it.
    void showCrosshair(const std::optional<QPointF>& point, const QRectF& bounds);

    // Dim or tint, border, crosshair, label: in this order, above the snapshot.
    void paint(QPainter& painter) const;

    Tint tint() const { return m_tint; }
    // The selection or the highlighted window; empty without one.
    QRectF tinted() const { return m_rect; }
    std::optional<QPointF> crosshair() const { return m_crosshair; }
    const LabelLayer& label() const { return m_label; }

    // The size label's text.
    static QString sizeText(QSize pixelSize, const QString& ratio);

private:
    void setTint(Tint tint, const QRectF& rect, const QRectF& bounds);
    QRegion painted(Tint tint, const QRectF& rect) const;
    QRegion crosshairArea(const std::optional<QPointF>& point) const;
    void repaint(const QRegion& dirty) const;

    QPointer<QWidget> m_host;
    QRectF m_bounds;
    Tint m_tint = Tint::none;
    QRectF m_rect;
    std::optional<QPointF> m_crosshair;
    LabelLayer m_label;
};

} // namespace tarnwick
