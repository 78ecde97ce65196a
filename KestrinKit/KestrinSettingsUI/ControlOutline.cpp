/*
 * Paints a rounded border from a child widget stacked over the control, leaving the control's own
 * painting alone. As an event filter on its parent it takes over the new size at each resize or
 * show, and raises itself above siblings added since.
 */
#include "KestrinKit/KestrinSettingsUI/ControlOutline.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QEvent>
#include <QPainter>

namespace kestrin {

ControlOutline::ControlOutline(QWidget* control)
    : QWidget(control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(control->rect());
    control->installEventFilter(this);
    raise();
    show();
}

bool ControlOutline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    // The event is only watched; the control still handles it.
    return false;
}

void ControlOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SettingsStyle::primary(palette(), 0.15), 1));
    painter.setBrush(Qt::NoBrush);
    // Along the inside of the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace kestrin
