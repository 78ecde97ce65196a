/*
 * Draws the drag glyph, fits the preview into the button and starts file drags. A drag on the
 * button reaches drag(), which asks fileProvider at that moment, so the file can be made as late
 * as the drag itself.
 */
#include "Tarnwick/Editor/Styles/Bars/DragHandle.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/SharedUI/FileDragging.h"

#include <QPainter>

namespace tarnwick {

DragHandle::DragHandle(const QImage& picture)
    : m_button(new CapsuleButton(icon(), help()))
    , m_preview(picture)
{
    m_button->onDrag = [this](QMouseEvent* event) { drag(event); };
}

QString DragHandle::help()
{
    return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Drag the image into any app"));
}

QImage DragHandle::icon(qreal devicePixelRatio)
{
    constexpr double side = 16;
    // The image is sized in pixels but drawn in points: at ratio 2 it has 32 by 32 pixels, and the
    // ratio set before the painter opens keeps the coordinates below at 0 to 16.
    QImage image(QSize(int(side * devicePixelRatio), int(side * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.4));
    painter.drawEllipse(QRectF(0, 0, side, side).adjusted(0.75, 0.75, -0.75, -0.75));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPointF mid(side / 2, side / 2);
    for (const double dx : {-2.2, 2.2})
        for (const double dy : {-3.4, 0.0, 3.4})
            painter.drawEllipse(mid + QPointF(dx, dy), 1.1, 1.1);
    return image;
}

QPixmap DragHandle::dragImage() const
{
    if (m_preview.isNull())
        return {};
    const qreal ratio = m_button->devicePixelRatioF();
    // The room is in pixels, to stay sharp: a 30 by 24 button at ratio 2 gives 60 by 48, so a 600
    // by 300 picture becomes 60 by 30 pixels and shows as 30 by 15 points.
    const QSize room = m_button->size() * ratio;
    QPixmap fitted = QPixmap::fromImage(m_preview.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    fitted.setDevicePixelRatio(ratio);
    return fitted;
}

void DragHandle::drag(QMouseEvent*)
{
    if (!fileProvider)
        return;
    const std::optional<QString> file = fileProvider();
    if (!file)
        return;
    FileDragging::begin(*file, dragImage(), m_button, nullptr);
}

} // namespace tarnwick
