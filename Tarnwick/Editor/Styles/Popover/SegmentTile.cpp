#include "Tarnwick/Editor/Styles/Popover/SegmentTile.h"

#include "Tarnwick/Editor/Styles/Previews/StyleTile.h"

#include <QPainter>

namespace tarnwick {

SegmentTile::SegmentTile(const QString& title, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_selected(isSelected)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setChecked(isSelected);
    setFixedSize(tileSize);
    setCursor(Qt::PointingHandCursor);
    // A click keeps the keyboard where it was (in the number field).
    setFocusPolicy(Qt::TabFocus);
}

void SegmentTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    StyleTile::paint(painter, rect(), m_selected, palette());
    const QRect room = rect().adjusted(4, 0, -4, 0);
    QFont callout = font();
    const qreal full = callout.pointSizeF();
    // Shrink to fit, down to 0.75 of the size; past that the title is cut.
    for (qreal factor = 1.0; factor >= 0.75; factor -= 0.05) {
        callout.setPointSizeF(full * factor);
        if (QFontMetricsF(callout).horizontalAdvance(text()) <= room.width())
            break;
    }
    painter.setFont(callout);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = QFontMetrics(callout).elidedText(text(), Qt::ElideRight, room.width());
    painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace tarnwick
