/*
 * Paints the player's current picture and turns a left click into a signal. The player announces a
 * picture, the view schedules a repaint, and paintEvent() fetches whatever is current by then.
 */
#include "Tarnwick/VideoEditor/PlayerView.h"

#include "Tarnwick/VideoEditor/MoviePlaying.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tarnwick {

PlayerView::PlayerView(MoviePlaying& player, QWidget* parent) : QWidget(parent), m_player(player)
{
    setObjectName(QStringLiteral("playerView"));
    // Qt no longer clears the background, so paintEvent() must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    connect(&player, &MoviePlaying::pictureChanged, this, [this] { update(); });
}

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage picture = m_player.picture();
    if (picture.isNull())
        return;
    // Decoded at the view's size, so mostly drawn one to one.
    const double ratio = devicePixelRatioF();
    // Fitted in device pixels, then brought back to widget units: a 1600x900 picture in an 800x600
    // view at ratio 2 fits 1600x1200 as it is and is drawn at 800x450, with 75 of black above and
    // below.
    QSizeF shown = QSizeF(picture.size()).scaled(QSizeF(size()) * ratio, Qt::KeepAspectRatio) / ratio;
    QRectF target(QPointF(), shown);
    target.moveCenter(QRectF(rect()).center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

void PlayerView::resizeEvent(QResizeEvent*)
{
    const double ratio = devicePixelRatioF();
    // Rounded up, so that a fractional ratio never asks for less than the view covers.
    m_player.setPictureBounds(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))));
}

void PlayerView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged out of the view before release is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace tarnwick
