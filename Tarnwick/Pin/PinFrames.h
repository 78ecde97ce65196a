#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// Frames of pins in Qt's screen coordinates (top-left origin, y down).
namespace tarnwick::PinFrames {

// Neither side of an X11 window can be larger than this.
inline constexpr double maxWindowSide = 32767;
inline constexpr double minSide = 40;
inline constexpr double maxZoomWidth = 8000;

// The first frame of a picture of `size` points, inside the visible frame: over its source
// (same centre, moved in where it would reach past an edge) when there is one and the
// picture fits the visible frame, else centred in the visible frame, shrunk to at most 60 %
// of it. A tall scrolling capture thus never opens taller than the screen.
QRectF first(QSizeF size, const std::optional<QRectF>& source, const QRectF& visible);

// The remembered frame's left edge, top edge and width, with the picture's proportions.
QRectF returning(const QRectF& remembered, QSizeF size);

// The frame zoomed by the factor around its centre: its width kept within 40 and 8,000
// points, the height following `base`'s proportions.
QRectF zoomed(const QRectF& frame, double factor, QSizeF base);

// The frame of `size` around the centre of `frame`.
QRectF centred(const QRectF& frame, QSizeF size);

// The size shrunk, proportions kept, until neither side is larger than an X11 window can be;
// never below 1 point on a side.
QSizeF clamped(QSizeF size);

} // namespace tarnwick::PinFrames
