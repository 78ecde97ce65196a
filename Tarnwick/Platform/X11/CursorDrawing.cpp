/*
 * Reads the server's cursor image through XFixes and paints it into a copy of a screen snapshot.
 * The two halves meet in Cursor, whose position is in root pixels, so drawing needs the root
 * rectangle that the snapshot shows.
 */
#include "Tarnwick/Platform/X11/CursorDrawing.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QPainter>

#include <xcb/xfixes.h>

#include <cstring>

namespace tarnwick::CursorDrawing {

std::optional<Cursor> current(const XcbConnection& x)
{
    if (!x.has(XcbExtension::xfixes))
        return std::nullopt;
    const auto reply = x.reply(xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(x.get()));
    // The pixel list's length is checked against width times height because the copy below reads
    // that many words out of the reply.
    if (!reply || reply->width == 0 || reply->height == 0
        || xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()) < int(reply->width) * int(reply->height))
        return std::nullopt;
    // Premultiplied 0xAARRGGBB words in host order: Qt's ARGB32_Premultiplied.
    QImage image(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const uint32_t* words = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), words + qsizetype(y) * image.width(), size_t(image.width()) * 4);
    return Cursor{std::move(image), QPoint(reply->xhot, reply->yhot), QPoint(reply->x, reply->y)};
}

std::optional<QImage> drawn(const QImage& snapshot, const QRect& area, const Cursor& cursor)
{
    if (!area.contains(cursor.position) || snapshot.isNull() || cursor.image.isNull())
        return std::nullopt;
    QImage result = Bitmap::standardized(snapshot).copy();
    if (result.isNull())
        return std::nullopt;
    const double sx = double(result.width()) / area.width();
    const double sy = double(result.height()) / area.height();
    // The hot spot is taken off before scaling, as it is in root pixels too: with an area starting
    // at x 100 and shown at twice its size, a pointer at 150 with its hot spot at 4 puts the
    // image's left edge at (150 - 100 - 4) * 2 = 92.
    const QRectF target((cursor.position.x() - area.x() - cursor.hotSpot.x()) * sx,
                        (cursor.position.y() - area.y() - cursor.hotSpot.y()) * sy, cursor.image.width() * sx,
                        cursor.image.height() * sy);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, cursor.image);
    painter.end();
    return result;
}

} // namespace tarnwick::CursorDrawing
