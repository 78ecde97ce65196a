/*
 * Draws a round button that takes presses only inside its circle. Its look is the same for video
 * and GIF, so setMakesGIF() changes the texts alone.
 */
#include "Tarnwick/Recording/Setup/RecordButton.h"

#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/RecordingTexts.h"

#include <QPainter>

namespace tarnwick {

RecordButton::RecordButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Gives the button its texts before any caller sets the kind.
    setMakesGIF(false);
}

void RecordButton::setMakesGIF(bool gif)
{
    setToolTip(gif ? RecordingTexts::text("Record GIF (Return)")
                   : RecordingTexts::text("Record Video (Return); Alt+Return records a GIF"));
    setAccessibleName(gif ? RecordingTexts::text("Record GIF") : RecordingTexts::text("Record Video"));
}

bool RecordButton::hitButton(const QPoint& position) const
{
    // Compares squared distances from the centre, with 16 squared, 256, as the limit: (10, 12)
    // gives 244 and hits, (12, 12) gives 288 and misses.
    const QPointF d = QPointF(position) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= side * side / 4.0;
}

void RecordButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(0, 0, side, side).translated((width() - side) / 2.0, (height() - side) / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(ring);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(RecordingStyle::primary(0.15), 0.5));
    // A pen is centred on its path, so the inset of half its width keeps the stroke within the
    // disc.
    painter.drawEllipse(ring.adjusted(0.25, 0.25, -0.25, -0.25));
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingStyle::record);
    painter.drawEllipse(QRectF(0, 0, 12, 12).translated(ring.center() - QPointF(6, 6)));
}

} // namespace tarnwick
