/*
 * Fetches the wallpaper pixmap from the X server as an image and cuts pieces out of it. read()
 * goes from root property to pixmap id, geometry and pixels, and gives a null image at the first
 * step that fails. area() accepts that null image, so its result can be passed on unchecked.
 */
#include "Tarnwick/Desktop/RootBackground.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/X11/XcbPixels.h"

namespace tarnwick {

namespace {

xcb_pixmap_t pixmapNamedBy(const XcbConnection& x, const char* property)
{
    const auto reply = x.reply(xcb_get_property_reply,
                               xcb_get_property(x.get(), 0, x.root(), x.atom(property), XCB_ATOM_PIXMAP, 0, 1));
    // One pixmap id is a single 32-bit item, 4 bytes; an absent property has format 0 and no
    // bytes.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_PIXMAP_NONE;
    return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

xcb_pixmap_t backgroundPixmap(const XcbConnection& x)
{
    const xcb_pixmap_t pixmap = pixmapNamedBy(x, "_XROOTPMAP_ID");
    return pixmap != XCB_PIXMAP_NONE ? pixmap : pixmapNamedBy(x, "ESETROOT_PMAP_ID");
}

} // namespace

QImage RootBackground::read(const XcbConnection& x)
{
    if (!x.screen())
        return {};
    const xcb_pixmap_t pixmap = backgroundPixmap(x);
    if (pixmap == XCB_PIXMAP_NONE)
        return {};
    const auto geometry = x.reply(xcb_get_geometry_reply, xcb_get_geometry(x.get(), pixmap));
    // No reply means that the id names nothing now. The depth must match because the root's visual
    // decodes the pixels.
    if (!geometry || geometry->depth != x.screen()->root_depth)
        return {};
    const auto format = XcbPixels::format(x, x.screen()->root_visual, geometry->depth);
    if (!format)
        return {};
    const auto image = x.reply(xcb_get_image_reply, xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                                                  geometry->width, geometry->height, ~0u));
    // toImage() gets a bare pointer, so all rows must be there first.
    if (!image
        || xcb_get_image_data_length(image.get()) < qint64(format->bytesPerLine(geometry->width)) * geometry->height)
        return {};
    return XcbPixels::toImage(xcb_get_image_data(image.get()), geometry->width, geometry->height, *format);
}

QImage RootBackground::area(const QImage& picture, const QRect& area)
{
    if (picture.isNull() || area.isEmpty() || !picture.rect().contains(area))
        return {};
    return picture.copy(area);
}

} // namespace tarnwick
