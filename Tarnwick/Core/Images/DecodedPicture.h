#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>

// What every decoder of ImageDecoder shares, the plugins' decoders too.
namespace tarnwick::ImageDecoder {

// Both sides positive and no more than maxPixelCount pixels in all.
bool withinPixelCap(qint64 width, qint64 height);
// Straight alpha to premultiplied, rounding to nearest as Qt does.
void premultiply(QImage& image);
// The colour space of an ICC profile; sRGB when it cannot be used.
QColorSpace colourSpaceFromIcc(const QByteArray& profile);
// The size of a thumbnail: the longer side at most `longest`, never enlarged.
QSize fitted(QSize size, int longest);
// Smoothly scaled to `size`, as a standard bitmap.
QImage scaledTo(const QImage& image, QSize size);

} // namespace tarnwick::ImageDecoder
