#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;
class QPalette;

namespace tarnwick::StyleTile {

// The look of a selectable tile of the style popover (segments and preview tiles): a rounded
// rectangle, faintly filled when not selected, and an accent border 2 wide inside its edge
// when selected.
void paint(QPainter& painter, const QRectF& tile, bool selected, const QPalette& palette);

// Whether a point lies on the disc inscribed in the rectangle: round buttons take clicks there.
bool onDisc(const QRectF& bounds, const QPointF& point);

} // namespace tarnwick::StyleTile
