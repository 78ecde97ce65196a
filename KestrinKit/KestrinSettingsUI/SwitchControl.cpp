/*
 * Paints a switch on top of QAbstractButton's checked state and keeps that state in step with a
 * binding. A click travels through the toggled signal to the binding's setter; an outside change
 * comes back through follow, with signals blocked so that it is not written again. Painting reads
 * only the button's state and the focus flag kept by the two focus handlers.
 */
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace kestrin {

SwitchControl::SwitchControl(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

SwitchControl::SwitchControl(Binding<bool> isOn, QWidget* parent)
    : SwitchControl(parent)
{
    m_binding = std::move(isOn);
    // Taken over before toggled is connected, so the starting value causes no write.
    if (m_binding.get)
        setChecked(m_binding.get());
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Skips the write when the source already holds the value; without a getter there is
        // nothing to compare and each toggle is written.
        if (m_binding.set && (!m_binding.get || m_binding.get() != on))
            m_binding.set(on);
    });
    m_binding.follow(this, [this] {
        const QSignalBlocker quiet(this);
        setChecked(m_binding.get());
        update();
    });
}

QSize SwitchControl::sizeHint() const
{
    return {32, 18};
}

bool SwitchControl::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void SwitchControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    // The half-pixel inset keeps the antialiased edge inside the widget. At 32 by 18 the track is
    // 31 by 17, the knob 14 wide, and its left edge moves from 2 when off to 16 when on.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(track, radius, radius);
    painter.fillPath(capsule, isChecked() ? SettingsStyle::accent(palette())
                                          : SettingsStyle::primary(palette(), isDown() ? 0.2 : 0.12));
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF knobRect(x, track.top() + 1.5, knob, knob);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(SettingsStyle::accent(palette(), 0.5), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, radius, radius);
    }
}

void SwitchControl::focusInEvent(QFocusEvent* event)
{
    // A click or the window becoming active again gives another reason, so no ring appears.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SwitchControl::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace kestrin
