/*
 * Splits a redaction into a decision and its painting. prepare() cuts the rect to the picture,
 * asks the effects for a patch and settles the fill's colour; paint() then needs nothing but the
 * three stored values.
 */
#include "Tarnwick/EditorModel/Rendering/RedactionDrawing.h"

#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"

#include <QPainter>

namespace tarnwick {

std::optional<RedactionDrawing> RedactionDrawing::prepare(const Annotation& mark, const QImage& picture,
                                                          RedactionEffects& effects)
{
    const auto* redact = mark.shape.as<Shape::Redact>();
    if (!redact)
        return std::nullopt;
    const QRect r = pixelRects::clipped(redact->rect, picture.size());
    if (r.isEmpty())
        return std::nullopt;
    // Answered before the effects are asked, so a blackout leaves their caches alone.
    if (redact->mode == RedactMode::blackout)
        return RedactionDrawing{r, std::nullopt, mark.color.color()};
    std::optional<QImage> patch = effects.patch(redact->rect, redact->mode, mark.id, picture);
    // Alpha 1 makes the fallback opaque even when the mark's own colour is translucent.
    if (!patch)
        return RedactionDrawing{r, std::nullopt, mark.color.withAlpha(1).color()};
    return RedactionDrawing{r, std::move(patch), mark.color.withAlpha(tint).color()};
}

void RedactionDrawing::draw(const Annotation& mark, const QImage& picture, RedactionEffects& effects,
                            QPainter& painter)
{
    if (const auto prepared = prepare(mark, picture, effects))
        prepared->paint(painter);
}

void RedactionDrawing::paint(QPainter& painter) const
{
    // The patch goes down first and the fill over it: at a tint of 0.35 the patch keeps 65 percent
    // of its weight.
    if (patch)
        painter.drawImage(rect, *patch);
    painter.fillRect(rect, fill);
}

} // namespace tarnwick
