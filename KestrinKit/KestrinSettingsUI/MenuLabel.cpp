/*
 * Draws a text with a down chevron after it. sizeHint() and paintEvent() add up the same constants
 * and text width, so the two must change together.
 */
#include "KestrinKit/KestrinSettingsUI/MenuLabel.h"

#include "KestrinKit/KestrinSettingsUI/Chevron.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace kestrin {

namespace {

constexpr int inset = 8;
constexpr int labelGap = 5;
constexpr int chevron = 9;

} // namespace

MenuLabel::MenuLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setFont(SettingsStyle::font(13));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MenuLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The size policy is fixed, so the layout has to ask for the new sizeHint() when the text
    // changes width.
    updateGeometry();
    update();
}

QSize MenuLabel::sizeHint() const
{
    // A text 60 pixels wide gives 8 + 60 + 5 + 9 + 8 = 90.
    return {inset + QFontMetrics(font()).horizontalAdvance(m_text) + labelGap + chevron + inset, 26};
}

void MenuLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(m_text);
    painter.setFont(font());
    painter.setPen(SettingsStyle::primary(palette()));
    painter.drawText(QRect(inset, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    // At height 26 the chevron starts at (26 - 9) / 2 = 8.5.
    Chevron::paint(painter, QRectF(inset + textWidth + labelGap, (height() - chevron) / 2.0, chevron, chevron),
                   Chevron::Direction::down, SettingsStyle::secondary(palette()), 1.5);
}

} // namespace kestrin
