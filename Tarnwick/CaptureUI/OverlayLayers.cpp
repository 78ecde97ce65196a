/*
 * Holds what is drawn over a snapshot as a few values: one tint with its rectangle, the crosshair
 * point, the label and the bounds they share. Each show call compares the new values with the
 * stored ones, works out the region that looks different, stores the values and asks the host to
 * repaint that region. Painting happens later, when the host calls paint, which reads the stored
 * values and changes none of them.
 */
#include "Tarnwick/CaptureUI/OverlayLayers.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace tarnwick {

namespace {

// What a border or the crosshair's shadow reaches beyond its rectangle or line.
constexpr int margin = 3;

// Rounds away from the middle to whole points before widening, so that fractional edges stay
// covered: a span from 10.4 to 20.2 widened by 3 becomes 7 to 24.
QRect outward(const QRectF& rect, int by)
{
    return rect.toAlignedRect().adjusted(-by, -by, by, by);
}

// Four bands of the given thickness: just outside the rectangle (negative) or inside it.
void fillFrame(QPainter& painter, const QRectF& r, double thickness, const QColor& color)
{
    // A negative thickness first grows the rectangle, after which both cases fill inwards: for -1,
    // a 100 × 50 rectangle gets a 102 × 52 frame whose bands leave the original area untouched.
    const QRectF outer = thickness < 0 ? r.adjusted(thickness, thickness, -thickness, -thickness) : r;
    const double t = std::abs(thickness);
    painter.fillRect(QRectF(outer.left(), outer.top(), outer.width(), t), color);
    painter.fillRect(QRectF(outer.left(), outer.bottom() - t, outer.width(), t), color);
    // The side bands run between the top and bottom ones, so each corner is filled once and a
    // translucent colour would stay even.
    painter.fillRect(QRectF(outer.left(), outer.top() + t, t, outer.height() - 2 * t), color);
    painter.fillRect(QRectF(outer.right() - t, outer.top() + t, t, outer.height() - 2 * t), color);
}

} // namespace

void OverlayLayers::install(QWidget* host)
{
    m_host = host;
    m_label.install(host);
}

QString OverlayLayers::sizeText(QSize pixelSize, const QString& ratio)
{
    const QString size = QStringLiteral("%1 \u00D7 %2").arg(pixelSize.width()).arg(pixelSize.height());
    return ratio.isEmpty() ? size : ratio + QStringLiteral(" \u00B7 ") + size;
}

void OverlayLayers::showArea(const std::optional<QRectF>& selection, const QRectF& bounds,
                             std::optional<QSize> pixelSize, const QString& ratio)
{
    if (!selection) {
        setTint(Tint::none, {}, bounds);
        m_label.setHidden(true);
        return;
    }
    setTint(Tint::area, *selection, bounds);
    // A selection without a pixel size is still dimmed around and outlined, but gets no label.
    if (!pixelSize) {
        m_label.setHidden(true);
        return;
    }
    m_label.show(sizeText(*pixelSize, ratio), std::nullopt, *selection, bounds);
}

void OverlayLayers::showWindow(const std::optional<QRectF>& highlight, const QRectF& bounds)
{
    m_label.setHidden(true);
    setTint(highlight ? Tint::window : Tint::none, highlight.value_or(QRectF()), bounds);
}

void OverlayLayers::showCrosshair(const std::optional<QPointF>& point, const QRectF& bounds)
{
    // Whole points keep the one-point lines sharp and save repaints: moving from 100.2 to 100.9
    // gives 100 both times and returns below.
    const std::optional<QPointF> at =
        point ? std::optional(QPointF(std::floor(point->x()), std::floor(point->y()))) : std::nullopt;
    if (at == m_crosshair && bounds == m_bounds)
        return;
    // The old strips must be worked out before the members change, or the previous lines would
    // stay on the screen.
    const QRegion before = crosshairArea(m_crosshair);
    m_bounds = bounds;
    m_crosshair = at;
    repaint(before + crosshairArea(m_crosshair));
}

void OverlayLayers::setTint(Tint tint, const QRectF& rect, const QRectF& bounds)
{
    if (tint == m_tint && rect == m_rect && bounds == m_bounds)
        return;
    QRegion dirty;
    // With the same tint and bounds only the edges move. If a selection spanning 0 to 100 grows to
    // 110, the dirty region spans -3 to 113 without the shared inside from 3 to 97. A shared part
    // under 6 points wide shrinks to nothing and takes nothing away.
    if (tint == m_tint && tint != Tint::none && bounds == m_bounds) {
        // The part both rectangles share, away from their borders, looks the same before and after.
        const QRectF common = rect.intersected(m_rect);
        dirty = QRegion(outward(rect, margin)) + QRegion(outward(m_rect, margin));
        if (!common.isEmpty())
            dirty -= QRegion(common.toAlignedRect().adjusted(margin, margin, -margin, -margin));
    } else {
        dirty = painted(m_tint, m_rect) + painted(tint, rect);
    }
    m_tint = tint;
    m_rect = tint == Tint::none ? QRectF() : rect;
    m_bounds = bounds;
    repaint(dirty);
}

QRegion OverlayLayers::painted(Tint tint, const QRectF& rect) const
{
    switch (tint) {
    case Tint::none:
        return {};
    case Tint::area:
        // Dimming covers the whole display, so the rectangle plays no part here, while a window's
        // tint stays within its own.
        return QRegion(outward(m_bounds, margin));
    case Tint::window:
        return QRegion(outward(rect, margin));
    }
    return {};
}

QRegion OverlayLayers::crosshairArea(const std::optional<QPointF>& point) const
{
    if (!point)
        return {};
    const QRect bounds = outward(m_bounds, 0);
    // Each strip is 7 points wide, so a line at 100 covers 97 to 103, which includes its shadow at
    // 99 to 101.
    return QRegion(int(point->x()) - margin, bounds.top(), 2 * margin + 1, bounds.height())
        + QRegion(bounds.left(), int(point->y()) - margin, bounds.width(), 2 * margin + 1);
}

void OverlayLayers::repaint(const QRegion& dirty) const
{
    // The host pointer clears itself when the widget is destroyed. Since update() only schedules
    // painting, several changes in one refresh can end in a single paint event.
    if (m_host && !dirty.isEmpty())
        m_host->update(dirty);
}

void OverlayLayers::paint(QPainter& painter) const
{
    painter.save();
    switch (m_tint) {
    case Tint::none:
        break;
    case Tint::area: {
        QPainterPath dim;
        // Points inside both rectangles count twice and stay unfilled, which leaves the selection
        // as a clear hole in the dimming.
        dim.setFillRule(Qt::OddEvenFill);
        dim.addRect(m_bounds);
        dim.addRect(m_rect);
        painter.fillPath(dim, dimColor);
        // Just outside the selected pixels.
        fillFrame(painter, m_rect, -1, Qt::white);
        break;
    }
    case Tint::window:
        painter.fillRect(m_rect, highlightColor);
        // Inside the window's frame.
        fillFrame(painter, m_rect, 2, highlightBorder);
        break;
    }
    if (m_crosshair) {
        const double x = m_crosshair->x();
        const double y = m_crosshair->y();
        // A soft dark edge so that the white line shows on light pixels too.
        const QColor shadow(0, 0, 0, 90);
        // The shadow is 3 wide and the line covers its middle, leaving one dark point on each
        // side.
        painter.fillRect(QRectF(x - 1, m_bounds.top(), 3, m_bounds.height()), shadow);
        painter.fillRect(QRectF(m_bounds.left(), y - 1, m_bounds.width(), 3), shadow);
        painter.fillRect(QRectF(x, m_bounds.top(), 1, m_bounds.height()), crosshairColor);
        painter.fillRect(QRectF(m_bounds.left(), y, m_bounds.width(), 1), crosshairColor);
    }
    painter.restore();
    m_label.paint(painter);
}

} // namespace tarnwick
