#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kestrin {

// The kit's own chevrons (menu labels, result headers, Back and Forward): two strokes, so
// they look the same under every icon theme.
namespace Chevron {

enum class Direction { left, right, down };

void paint(QPainter& painter, const QRectF& box, Direction direction, const QColor& color, qreal lineWidth);
// An icon of the chevron for tool buttons, tinted from the palette by the caller.
QIcon icon(Direction direction, const QColor& color);

} // namespace Chevron

} // namespace kestrin
