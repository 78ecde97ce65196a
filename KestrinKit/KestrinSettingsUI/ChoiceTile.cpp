/*
 * Paints a selectable tile: a framed preview area with a caption capsule below it. previewRect()
 * and captionRect() hold the geometry that resizing and painting share, and neither depends on the
 * selection. m_selected affects only the painting, and setSelected() is its one writer; the tile
 * does not select itself when clicked.
 */
#include "KestrinKit/KestrinSettingsUI/ChoiceTile.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kestrin {

namespace {

constexpr int tileGap = 8;
constexpr QMargins captionInsets{10, 3, 10, 3};

QFont captionFont(bool selected)
{
    return SettingsStyle::font(12, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

ChoiceTile::ChoiceTile(const QString& caption, QWidget* preview, QWidget* parent)
    : QAbstractButton(parent)
    , m_preview(preview)
{
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_preview) {
        // The tile becomes the preview's parent and so deletes it; resizeEvent() places it.
        m_preview->setParent(this);
        // Clicks on the preview choose the tile.
        m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void ChoiceTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QRect ChoiceTile::previewRect() const
{
    return {0, 0, width(), previewHeight};
}

QRect ChoiceTile::captionRect() const
{
    // Measured in the semibold face either way, so that selecting moves nothing.
    const QFontMetrics metrics(captionFont(true));
    // A caption 60 wide makes a capsule of 60 + 10 + 10 = 80, which starts at x 60 in a tile of
    // 200. In a tile narrower than that the capsule stops at the tile's width.
    const int w = std::min(width(), metrics.horizontalAdvance(text()) + captionInsets.left() + captionInsets.right());
    const int h = metrics.height() + captionInsets.top() + captionInsets.bottom();
    return {(width() - w) / 2, previewHeight + tileGap, w, h};
}

QColor ChoiceTile::borderColor() const
{
    return m_selected ? SettingsStyle::accent(palette()) : SettingsStyle::primary(palette(), 0.08);
}

QSize ChoiceTile::sizeHint() const
{
    const QFontMetrics metrics(captionFont(true));
    // The 20 equals the caption's left and right insets: a caption 130 wide asks for 150, a short
    // one for the floor of 120.
    return {std::max(120, metrics.horizontalAdvance(text()) + 20),
            previewHeight + tileGap + metrics.height() + captionInsets.top() + captionInsets.bottom()};
}

QSize ChoiceTile::minimumSizeHint() const
{
    // Lets a row squeeze its tiles well below their hint; the height does not depend on the width,
    // so it stays.
    return {40, sizeHint().height()};
}

bool ChoiceTile::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void ChoiceTile::resizeEvent(QResizeEvent*)
{
    // A child is painted over its parent, so the preview keeps 2 pixels clear on each side, the
    // width of the selected border. The thinner border fits as well, and selecting needs no new
    // geometry.
    if (m_preview)
        m_preview->setGeometry(previewRect().adjusted(2, 2, -2, -2));
}

void ChoiceTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF preview(previewRect());
    QPainterPath back;
    back.addRoundedRect(preview, 8, 8);
    painter.fillPath(back, SettingsStyle::primary(palette(), 0.05));
    // The border lies inside the preview's rectangle.
    const qreal w = borderWidth();
    painter.setPen(QPen(borderColor(), w));
    painter.setBrush(Qt::NoBrush);
    // Moving the path in by half the pen puts the stroke's outer edge on the preview's rectangle.
    // The radius shrinks by as much, to 7 for a border of 2 and 7.5 for 1, so the outer curve
    // stays at 8 like the fill's.
    painter.drawRoundedRect(preview.adjusted(w / 2, w / 2, -w / 2, -w / 2), 8 - w / 2, 8 - w / 2);

    const QRectF caption(captionRect());
    if (m_selected) {
        QPainterPath capsule;
        capsule.addRoundedRect(caption, caption.height() / 2, caption.height() / 2);
        painter.fillPath(capsule, SettingsStyle::primary(palette(), 0.09));
    }
    painter.setFont(captionFont(m_selected));
    painter.setPen(SettingsStyle::primary(palette()));
    painter.drawText(caption, Qt::AlignCenter, text());
}

} // namespace kestrin
