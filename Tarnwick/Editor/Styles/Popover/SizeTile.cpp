/*
 * Paints one size choice as a button: a tinted rounded tile holding either a letter or a bar whose
 * size glyphSize derives from the level.
 */
#include "Tarnwick/Editor/Styles/Popover/SizeTile.h"

#include "Tarnwick/Editor/Session/EditorText.h"

#include <QPainter>

#include <algorithm>

namespace tarnwick {

SizeTile::SizeTile(SizeLevel level, bool isText, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_level(level)
    , m_text(isText)
    , m_selected(isSelected)
{
    setFixedSize(tileSize);
    setAccessibleName(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Size %lld"))
                          .replace(QStringLiteral("%lld"), QString::number(int(level) + 1)));
    setCheckable(true);
    setChecked(isSelected);
    setCursor(Qt::PointingHandCursor);
    // A click keeps the keyboard where it was (in the number field).
    setFocusPolicy(Qt::TabFocus);
}

// For text, each level adds 3 points to a base of 9: integer value 2 gives 15. For a bar, 0.6 of
// the line width is taken up to 10 points: a width of 5 gives 3, a width of 20 gives 10 instead of
// 12.
double SizeTile::glyphSize(SizeLevel level, bool isText)
{
    if (isText)
        return 9 + 3 * int(level);
    return std::min(10.0, 0.6 * sizeLevels::lineWidth(level));
}

void SizeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = m_selected ? accent : palette().color(QPalette::WindowText);
    fill.setAlphaF(m_selected ? 0.2f : 0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    const QColor ink = m_selected ? accent : palette().color(QPalette::WindowText);
    const double size = glyphSize(m_level, m_text);
    if (m_text) {
        QFont letter = font();
        letter.setPointSizeF(size);
        letter.setWeight(QFont::DemiBold);
        painter.setFont(letter);
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
        return;
    }
    painter.setBrush(ink);
    // Centred with QRectF, as QRect's centre is rounded to whole pixels. On the 38 × 28 tile a bar
    // 10 high spans 7 to 31 across and 9 to 19 down; the radius of half its height rounds the
    // ends.
    const QRectF bar(QRectF(rect()).center().x() - 12, QRectF(rect()).center().y() - size / 2, 24, size);
    painter.drawRoundedRect(bar, size / 2, size / 2);
}

} // namespace tarnwick
