/*
 * Draws a settings section's tile, title and chevron as one clickable header. The size policy is
 * fixed, so a layout gives the button its sizeHint(), and paintEvent() places the parts from left
 * to right by the same constants and the same text measurement. Change one of the two alone and
 * the chevron no longer ends at the button's edge.
 */
#include "KestrinKit/KestrinSettingsUI/SectionHeaderButton.h"

#include "KestrinKit/KestrinSettingsUI/Chevron.h"
#include "KestrinKit/KestrinSettingsUI/IconTile.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace kestrin {

namespace {

constexpr int headerTileSize = 20;
constexpr int headerGap = 8;
constexpr int chevronSize = 10;

} // namespace

SectionHeaderButton::SectionHeaderButton(const SettingsSectionInfo& section, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    setText(section.title);
    setFont(SettingsStyle::font(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SectionHeaderButton::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // Comes to 46 pixels plus the title: a 54-pixel title gives 100, with the chevron drawn from
    // 90 to 100.
    return {headerTileSize + headerGap + textWidth + headerGap + chevronSize, std::max(headerTileSize, QFontMetrics(font()).height())};
}

bool SectionHeaderButton::hitButton(const QPoint& pos) const
{
    // The gaps between the parts take the click too.
    return rect().contains(pos);
}

void SectionHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.7);
    const int middle = height() / 2;
    IconTile::paint(painter, QRectF(0, middle - headerTileSize / 2.0, headerTileSize, headerTileSize), m_section.symbol, m_section.tint);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(SettingsStyle::primary(palette()));
    painter.drawText(QRect(headerTileSize + headerGap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    Chevron::paint(painter, QRectF(headerTileSize + headerGap + textWidth + headerGap, middle - chevronSize / 2.0, chevronSize, chevronSize),
                   Chevron::Direction::right, SettingsStyle::secondary(palette()), 1.6);
}

} // namespace kestrin
