/*
 * Draws the stop button on CircleButton, which handles hover and the disc; the override replaces
 * the symbol, so the name passed on is empty.
 */
#include "Tarnwick/Recording/Bar/StopButton.h"

#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/RecordingTexts.h"

#include <QPainter>

namespace tarnwick {

StopButton::StopButton(QWidget* parent) : CircleButton(QString(), RecordingTexts::text("Stop and save"), parent)
{
    setDiscs({.off = 0.08, .offHovered = 0.16, .on = 0.08, .onHovered = 0.16});
}

void StopButton::paintContent(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingStyle::primary());
    // With a side of 28 the square runs from 9 to 19.
    const QRectF square = QRectF(0, 0, 10, 10).translated(QRectF(rect()).center() - QPointF(5, 5));
    painter.drawRoundedRect(square, 2.5, 2.5);
}

} // namespace tarnwick
