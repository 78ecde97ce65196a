#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace tarnwick {
class XcbConnection;
}

namespace tarnwick::testing {

// A picture in which every pixel of a 256 x 256 tile differs, so that a shifted, swapped
// or mirrored copy cannot pass for it.
QRgb patternPixel(int x, int y);
QImage patternImage(QSize size, QPoint origin = {});

// Draws the pattern over the rectangle of a window (the root included) of a depth-24
// screen, and waits until the server has done so.
void paintPattern(const XcbConnection& x, xcb_window_t window, const QRect& rect);

// Waits until the server has handled everything sent on the connection so far.
void sync(const XcbConnection& x);

// A window dump of xwd (ZPixmap, 24 or 32 bits per pixel) as an opaque RGB32 image.
std::optional<QImage> readXwd(const QByteArray& dump);

// Empty when both have the same size and colours at every pixel (alpha left aside);
// otherwise where and how they first differ.
std::string firstDifference(const QImage& expected, const QImage& actual);

} // namespace tarnwick::testing
