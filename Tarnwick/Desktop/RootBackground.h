#pragma once

#include <QImage>
#include <QRect>

namespace tarnwick {

class XcbConnection;

// The picture that the desktop's wallpaper setter left on the root window: the pixmap
// named by _XROOTPMAP_ID, else by ESETROOT_PMAP_ID. It is read afresh every time: setters
// free the old pixmap with its owner, so a pixmap id can come back with another picture.
class RootBackground {
public:
    RootBackground() = delete;

    // The whole picture in root coordinates; a null image when no setter left one, or the
    // pixmap is gone or of a layout that cannot be read.
    static QImage read(const XcbConnection& x);

    // The part of the picture over one area of the root (pixels), the size of that area;
    // a null image when the picture does not cover the area.
    static QImage area(const QImage& picture, const QRect& area);
};

} // namespace tarnwick
