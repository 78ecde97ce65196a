/*
 * Fills itself with the palette's Window colour for the current activation state, and repaints
 * when that state changes, since the shade would otherwise stay until some other repaint.
 */
#include "KestrinKit/KestrinSettingsUI/SidebarMaterial.h"

#include <QEvent>
#include <QPainter>

namespace kestrin {

SidebarMaterial::SidebarMaterial(QWidget* parent)
    : QWidget(parent)
{
}

void SidebarMaterial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    painter.fillRect(rect(), palette().color(group, QPalette::Window));
}

void SidebarMaterial::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace kestrin
