#include "Tarnwick/EditorModel/Rendering/RedactionDrawing.h"

#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"

#include <QImage>
#include <QPainter>

namespace tarnwick {

void RedactionDrawing::draw(const Annotation& mark, const QImage& picture, RedactionEffects& effects,
                            QPainter& painter)
{
    const auto* redact = mark.shape.as<Shape::Redact>();
    if (!redact)
        return;
    const QRect r = pixelRects::clipped(redact->rect, picture.size());
    if (r.isEmpty())
        return;
    if (redact->mode == RedactMode::blackout) {
        painter.fillRect(r, mark.color.color());
        return;
    }
    const std::optional<QImage> patch = effects.patch(redact->rect, redact->mode, mark.id, picture);
    if (!patch) {
        painter.fillRect(r, mark.color.withAlpha(1).color());
        return;
    }
    painter.drawImage(r, *patch);
    painter.fillRect(r, mark.color.withAlpha(tint).color());
}

} // namespace tarnwick
