/*
 * Keeps the mouse presses in a queue and draws each as a ring that grows and fades with its age.
 */
#include "Tarnwick/Platform/Media/ClickRings.h"

#include <QPainter>

namespace tarnwick {

void ClickRings::press(QPoint position, qint64 time)
{
    m_presses.push_back({position, time});
}

void ClickRings::draw(QPainter& painter, QPoint origin, qint64 now)
{
    // Stops at the first living ring, so presses must come in order of time.
    while (!m_presses.empty() && now - m_presses.front().time >= lifetime)
        m_presses.pop_front();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const Press& press : m_presses) {
        // Halfway, the radius is 18 and the opacity 0.45.
        const double age = std::clamp(double(now - press.time) / lifetime, 0.0, 1.0);
        const double radius = startRadius + (endRadius - startRadius) * age;
        QColor colour(255, 196, 0);
        colour.setAlphaF(float(0.9 * (1 - age)));
        painter.setPen(QPen(colour, 4));
        painter.drawEllipse(QPointF(press.position - origin), radius, radius);
    }
    painter.restore();
}

} // namespace tarnwick
