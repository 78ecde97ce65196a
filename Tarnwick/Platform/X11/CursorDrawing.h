#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>

namespace tarnwick {

class XcbConnection;

namespace CursorDrawing {

// The pointer's current cursor as the server shows it: its image in pixels (the server's
// cursor size already follows the desktop's scale), its hot spot in that image and where
// the pointer is in root pixels.
struct Cursor {
    QImage image;
    QPoint hotSpot;
    QPoint position;
};

// The current cursor (XFixes); nothing without XFixes or when the server gives no image.
std::optional<Cursor> current(const XcbConnection& x);

// A copy of the snapshot with the cursor drawn in, its hot spot over the pointer's pixel;
// `area` is the root rectangle the snapshot shows (a snapshot redrawn to another size maps
// proportionally). Nothing when the pointer is not inside `area` or no bitmap can be made.
std::optional<QImage> drawn(const QImage& snapshot, const QRect& area, const Cursor& cursor);

} // namespace CursorDrawing

} // namespace tarnwick
