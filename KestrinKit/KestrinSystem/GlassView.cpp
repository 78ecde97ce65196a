/*
 * Paints a rounded, filled rectangle with a one-pixel rim over the whole widget, and repaints when
 * the corner radius changes.
 */
#include "KestrinKit/KestrinSystem/GlassView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrin {

GlassView::GlassView(const QColor& fill, bool translucent, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_translucent(translucent)
{
    // Qt then skips erasing the background, so the opaque branch of paintEvent() has to cover the
    // whole rectangle, corners included.
    setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
}

void GlassView::setCornerRadius(qreal radius)
{
    m_cornerRadius = std::max<qreal>(radius, 0);
    update();
}

QColor GlassView::paintedFill() const
{
    QColor fill = m_fill;
    if (!m_translucent)
        fill.setAlpha(255);
    return fill;
}

void GlassView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is capped at half the shorter side: 16 in a 100x20 view paints as 10.
    const qreal radius = std::min({m_cornerRadius, width() / 2.0, height() / 2.0});
    if (!m_translucent)
        painter.fillRect(rect(), paintedFill());
    QPainterPath outline;
    // Half a pixel inwards, the rim's one-pixel pen lies fully inside the widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (m_translucent) {
        // Source mode replaces the old pixels, alpha included; blending a transparent colour over
        // them would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillPath(outline, paintedFill());
    }
    const bool dark = m_fill.lightnessF() < 0.5;
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1));
    painter.drawPath(outline);
}

} // namespace kestrin
