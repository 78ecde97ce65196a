/*
 * Strokes a two-line chevron into any box and builds icons from the same drawing. paint() works in
 * the largest centred square of the box and restores the painter's state afterwards; icon() runs
 * it on transparent pixmaps of three sizes.
 */
#include "KestrinKit/KestrinSettingsUI/Chevron.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrin::Chevron {

void paint(QPainter& painter, const QRectF& box, Direction direction, const QColor& color, qreal lineWidth)
{
    // The glyph keeps its proportions inside the box: half as deep as it is wide.
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Half the line width makes room for the stroke itself, the rest is margin: a side of 18 with
    // a line of 2 gives 1 + 2.7 = 3.7, leaving r 10.6 wide.
    const qreal inset = lineWidth / 2 + side * 0.15;
    const QRectF r = square.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    switch (direction) {
    case Direction::down:
        // A quarter of the height to either side of the centre: in an r 10 high the stroke runs
        // from 2.5 down to 7.5.
        path.moveTo(r.left(), r.center().y() - r.height() / 4);
        path.lineTo(r.center().x(), r.center().y() + r.height() / 4);
        path.lineTo(r.right(), r.center().y() - r.height() / 4);
        break;
    case Direction::left:
        path.moveTo(r.center().x() + r.width() / 4, r.top());
        path.lineTo(r.center().x() - r.width() / 4, r.center().y());
        path.lineTo(r.center().x() + r.width() / 4, r.bottom());
        break;
    case Direction::right:
        path.moveTo(r.center().x() - r.width() / 4, r.top());
        path.lineTo(r.center().x() + r.width() / 4, r.center().y());
        path.lineTo(r.center().x() - r.width() / 4, r.bottom());
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

QIcon icon(Direction direction, const QColor& color)
{
    QIcon made;
    for (const int side : {16, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The stroke grows with the side, about 1.8 at 16 and 5.3 at 48, so each size looks
        // equally heavy.
        paint(painter, QRectF(0, 0, side, side), direction, color, side / 9.0);
        painter.end();
        made.addPixmap(pixmap);
    }
    return made;
}

} // namespace kestrin::Chevron
