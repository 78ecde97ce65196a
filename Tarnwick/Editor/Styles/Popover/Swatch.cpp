/*
 * Paints one colour as a round button, with a gap and a ring around a smaller disc when it is the
 * chosen one.
 */
#include "Tarnwick/Editor/Styles/Popover/Swatch.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Previews/StyleTile.h"

#include <QPainter>

namespace tarnwick {

Swatch::Swatch(const RGBA& color, int position, bool isChosen, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_chosen(isChosen)
{
    setFixedSize(side, side);
    setAccessibleName(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Color %lld"))
                          .replace(QStringLiteral("%lld"), QString::number(position)));
    setCheckable(true);
    setChecked(isChosen);
    setCursor(Qt::PointingHandCursor);
    // A click keeps the keyboard where it was (in the number field).
    setFocusPolicy(Qt::TabFocus);
}

// Tests against the full 20-point square even when the painted disc is smaller, so a chosen swatch
// keeps the same target.
bool Swatch::hitButton(const QPoint& pos) const
{
    return StyleTile::onDisc(rect(), pos);
}

void Swatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, side, side);
    // The chosen disc spans 3 to 17. The ring below, 2 wide on an ellipse from 1 to 19, covers 0
    // to 2, which leaves a gap of 1 between them.
    const QRectF disc = m_chosen ? whole.adjusted(3, 3, -3, -3) : whole;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.color());
    painter.drawEllipse(disc);
    // A hairline inside the edge keeps white visible on a light popover.
    QColor hairline = palette().color(QPalette::WindowText);
    hairline.setAlphaF(0.2f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(hairline, 0.5));
    // Inset by half the 0.5 pen, so the whole stroke falls within the disc.
    painter.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
    if (m_chosen) {
        painter.setPen(QPen(m_color.color(), 2));
        painter.drawEllipse(whole.adjusted(1, 1, -1, -1));
    }
}

} // namespace tarnwick
