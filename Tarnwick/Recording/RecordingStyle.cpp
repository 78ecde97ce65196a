/*
 * Supplies the colours, font and capsule drawing for the recording's panels; nothing here keeps
 * state between calls.
 */
#include "Tarnwick/Recording/RecordingStyle.h"

#include <QApplication>
#include <QPainter>

namespace tarnwick::RecordingStyle {

// Full opacity is alpha 217; adding 0.5 rounds to the nearest, so 0.07 gives 15.19 and alpha 15.
QColor primary(qreal opacity)
{
    return QColor(0, 0, 0, int(217 * opacity + 0.5));
}

QColor secondary(qreal opacity)
{
    return QColor(60, 60, 67, int(153 * opacity + 0.5));
}

QColor tertiary()
{
    return QColor(60, 60, 67, 77);
}

int shadowMargin(bool translucent)
{
    return translucent ? 10 : 0;
}

void paintCapsule(QPainter& painter, const QRectF& body, bool withShadow)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = body.height() / 2;
    painter.setPen(Qt::NoPen);
    if (withShadow) {
        // Four layers, largest first, with alphas 5, 6, 9 and 15, overlap into a soft edge. The
        // largest reaches 6 below and 4 beside the body, inside the margin of 10.
        for (int i = 8; i > 0; i -= 2) {
            painter.setBrush(QColor(0, 0, 0, 46 / (i + 1)));
            painter.drawRoundedRect(body.adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0 + 2), radius + i / 2.0,
                                    radius + i / 2.0);
        }
    }
    painter.setBrush(QColor(246, 246, 248));
    painter.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
    // The quarter inset keeps the 0.5 wide outline inside the body.
    painter.drawRoundedRect(body.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    painter.restore();
}

QFont font(qreal pointSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace tarnwick::RecordingStyle
