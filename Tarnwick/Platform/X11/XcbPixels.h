#pragma once

#include <QImage>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <optional>

namespace tarnwick {

class XcbConnection;

// How the server lays out the pixels of a drawable of one depth and visual in a ZPixmap image.
struct PixelFormat {
    int depth = 24;
    int bitsPerPixel = 32;  // 16, 24 or 32
    int scanlinePad = 32;
    bool lsbFirst = true;   // the image byte order
    quint32 redMask = 0xff0000;
    quint32 greenMask = 0x00ff00;
    quint32 blueMask = 0x0000ff;

    // At depth 32 the bits outside the colour masks are alpha, premultiplied (as Render
    // draws); at any other depth every pixel is opaque.
    bool hasAlpha() const { return depth == 32; }
    int bytesPerLine(int width) const;

    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

namespace XcbPixels {

// The layout of drawables of that visual and depth (for a pixmap: of the window it was
// named from); nothing for a visual or depth the screen does not have, or one that is not
// true colour.
std::optional<PixelFormat> format(const XcbConnection& x, xcb_visualid_t visual, uint8_t depth);

// The pixels as a standard bitmap (Bitmap.h) in sRGB, the X server having no colour
// management; a null image when the memory cannot be had. `data` holds
// format.bytesPerLine(width) x height bytes.
QImage toImage(const uchar* data, int width, int height, const PixelFormat& format);
// The same into a standard bitmap of that size that is ours alone (reused from frame to frame).
void convert(const uchar* data, const PixelFormat& format, QImage& image);
// Whether the pixels can be made a standard bitmap where they lie (4 bytes a pixel both).
bool convertsInPlace(const PixelFormat& format);
// Makes format.bytesPerLine(width) x height bytes of pixels a standard bitmap in place;
// only where convertsInPlace().
void convertInPlace(uchar* data, int width, int height, const PixelFormat& format);

} // namespace XcbPixels

} // namespace tarnwick
