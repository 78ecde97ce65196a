/*
 * Paints a rounded push button from its role, its state and the palette. The colour and opacity
 * getters work out the look afresh on each call and paintEvent() draws with their results, so what
 * callers read matches the drawing. The focus handlers keep the flag that decides on the ring.
 */
#include "KestrinKit/KestrinSettingsUI/PillButton.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QFontMetrics>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrin {

PillButton::PillButton(const QString& text, bool prominent, Role role, QWidget* parent)
    : QAbstractButton(parent)
    , m_prominent(prominent)
    , m_role(role)
{
    setText(text);
    setFont(SettingsStyle::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QColor PillButton::labelColor() const
{
    if (m_prominent)
        return Qt::white;
    return m_role == Role::destructive ? SettingsStyle::destructive() : SettingsStyle::primary(palette());
}

QColor PillButton::fillColor() const
{
    return m_prominent ? SettingsStyle::accent(palette()) : SettingsStyle::fieldFill(palette());
}

qreal PillButton::drawnOpacity() const
{
    // Disabled is tested first, so it wins over pressed.
    if (!isEnabled())
        return 0.4;
    return isDown() ? 0.7 : 1.0;
}

QSize PillButton::sizeHint() const
{
    // The 20 is the 10 pixels that paintEvent() leaves on each side: a 40-pixel label gives a
    // width of 60.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 20, 26};
}

bool PillButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(shape, fillColor());
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(SettingsStyle::accent(palette(), 0.6), 1.5));
        painter.drawPath(shape);
    }
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignCenter, text());
}

void PillButton::focusInEvent(QFocusEvent* event)
{
    // A mouse click, or setFocus() with its default reason, gives focus without the ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PillButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace kestrin
