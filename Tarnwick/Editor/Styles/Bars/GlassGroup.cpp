/*
 * Lays views out in a row and paints the plate beneath them. The painting is a static function so
 * that other widgets can use it; it opens its own painter, so it must be called from that widget's
 * paint event.
 */
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tarnwick {

GlassGroup::GlassGroup(const QList<QWidget*>& views, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);
    row->setSpacing(0);
    // The group follows its row's size hint and cannot be stretched or squeezed by its container.
    row->setSizeConstraint(QLayout::SetFixedSize);
    for (QWidget* view : views)
        row->addWidget(view);
}

void GlassGroup::paintEvent(QPaintEvent*)
{
    paintPlate(*this, 15);
}

void GlassGroup::paintPlate(QWidget& widget, qreal radius, Plate kind)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // Glass, as near as plain painting gets: a lighter plate with a faint edge.
    QColor plate = widget.palette().color(QPalette::Base);
    plate.setAlphaF(kind == Plate::glass ? 0.75f : 1.0f);
    QColor edge = widget.palette().color(QPalette::WindowText);
    edge.setAlphaF(0.12f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(plate);
    // The radius is capped at half the height: a plate 24 high asked for 15 gets 12, which makes
    // round ends.
    const qreal corner = std::min<qreal>(radius, widget.height() / 2.0);
    // The half-point inset keeps the one-point edge inside the widget, where it is not clipped.
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
}

} // namespace tarnwick
