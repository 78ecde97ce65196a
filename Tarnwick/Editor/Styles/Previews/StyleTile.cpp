/*
 * Paints the ground or border of a selectable tile and tests hits on round buttons, working from
 * the given rectangle and keeping no state.
 */
#include "Tarnwick/Editor/Styles/Previews/StyleTile.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace tarnwick::StyleTile {

void paint(QPainter& painter, const QRectF& tile, bool selected, const QPalette& palette)
{
    constexpr qreal radius = 8;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        // Inside the edge: the border's outer line is the tile's.
        painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    } else {
        QColor fill = palette.color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(tile, radius, radius);
    }
    painter.restore();
}

// Uses the ellipse equation, edge included; an empty rectangle holds no point and is never divided
// by. In a 20 by 20 square, (17, 17) gives 0.49 + 0.49 and is on, while (18, 18) gives 1.28 and is
// off.
bool onDisc(const QRectF& bounds, const QPointF& point)
{
    const QPointF offset = point - bounds.center();
    const qreal rx = bounds.width() / 2;
    const qreal ry = bounds.height() / 2;
    return rx > 0 && ry > 0 && (offset.x() * offset.x()) / (rx * rx) + (offset.y() * offset.y()) / (ry * ry) <= 1;
}

} // namespace tarnwick::StyleTile
