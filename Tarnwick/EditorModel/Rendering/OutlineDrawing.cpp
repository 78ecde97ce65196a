/*
 * Asks OutlinePaths for the mark's outline and paints it as a filled area or as a stroke, with
 * colour and line taken from the pen the painter already has.
 */
#include "Tarnwick/EditorModel/Rendering/OutlineDrawing.h"

#include "Tarnwick/EditorModel/Geometry/OutlinePaths.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <QPainter>
#include <QPen>

namespace tarnwick {

void OutlineDrawing::draw(const Annotation& mark, QPainter& painter)
{
    const std::optional<OutlineShape> outline = OutlinePaths::shape(mark);
    if (!outline || !outline->path)
        return;
    if (outline->fill) {
        painter.fillPath(outline->path->toPainterPath(*outline->fill), painter.pen().color());
        return;
    }
    QPen pen = painter.pen();
    if (outline->dashed) {
        // QPen counts dashes in line widths.
        const auto dash = ShapePaths::dashPattern(1);
        // The pattern is asked for at width 1 because the pen multiplies it by its own.
        pen.setDashPattern({dash[0], dash[1]});
    }
    painter.strokePath(outline->path->toPainterPath(), pen);
}

} // namespace tarnwick
