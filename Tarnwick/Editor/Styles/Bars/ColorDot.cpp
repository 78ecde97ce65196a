/*
 * Paints a ring in a translucent label colour and, inside it, either the colour as a dot or a
 * symbol when there is none. Colours and symbol are worked out at each paint, so only setColor()
 * has to ask for a repaint.
 */
#include "Tarnwick/Editor/Styles/Bars/ColorDot.h"

#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QPainter>

namespace tarnwick {

ColorDot::ColorDot(std::optional<RGBA> color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setFixedSize(side, side);
}

void ColorDot::setColor(std::optional<RGBA> color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor label = palette().color(QPalette::WindowText);
    QColor ring = label;
    ring.setAlphaF(0.55f * 0.5f);
    // Stroked inside the bounds.
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the stroke's outer edge just meets the 20-point box.
    painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    if (!m_color) {
        const QImage drop = SymbolIcon::image(QStringLiteral("drop.halffull"), 10, label, devicePixelRatioF(),
                                              SymbolIcon::Weight::medium);
        if (!drop.isNull()) {
            const QSizeF size = drop.deviceIndependentSize();
            painter.drawImage(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), drop);
        }
        return;
    }
    // Leaves a dot 12 across, with 2.5 clear between it and the ring's inner edge at 1.5.
    const QRectF dot = box.adjusted(4, 4, -4, -4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color->color());
    painter.drawEllipse(dot);
    // A faint outline keeps the dot visible when its colour matches the background.
    QColor edge = label;
    edge.setAlphaF(0.15f);
    painter.setPen(QPen(edge, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dot);
}

} // namespace tarnwick
