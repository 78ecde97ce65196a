/*
 * Derives the encoded frame size and the target bit rate for video, keeping both within bounds for
 * extreme input.
 */
#include "Tarnwick/Core/Geometry/RecordingGeometry.h"

#include "Tarnwick/Core/Geometry/PixelRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick::RecordingGeometry {

namespace {

constexpr qint64 minimumBitRate = 1'000'000;

// Encoders want even sides of at least 2 pixels.
int evenSide(double value)
{
    // Clearing the lowest bit rounds an odd side down, 1081 to 1080, and leaves the minimum of 2
    // intact.
    return std::max(saturatedPixel(std::floor(value)), 2) & ~1;
}

} // namespace

QSize pixelSize(Size points, double scale, int maxHeight)
{
    double w = points.width;
    double h = points.height;
    if (scale > 1) {
        w *= scale;
        h *= scale;
    }
    if (maxHeight > 0 && h > maxHeight) {
        // Width goes first because it needs the old height: 3840 × 2160 limited to 1080 becomes
        // 1920 × 1080.
        w *= maxHeight / h;
        h = maxHeight;
    }
    return QSize(evenSide(w), evenSide(h));
}

qint64 bitRate(int width, int height, int fps, double bitsPerPixel)
{
    qint64 pixels = 0;
    double pixelsPerSecond = 0;
    if (__builtin_mul_overflow(qint64(width), qint64(height), &pixels)
        || __builtin_mul_overflow(pixels, qint64(fps), &pixels)) {
        // After an overflow `pixels` holds a wrapped value, so the product is formed again in
        // floating point.
        pixelsPerSecond = double(width) * double(height) * double(fps);
    } else {
        pixelsPerSecond = double(pixels);
    }
    const double rate = bitsPerPixel * pixelsPerSecond;
    // NaN fails both comparisons and lands on the floor.
    if (!(rate > double(minimumBitRate)))
        return minimumBitRate;
    // 2^63 is one more than the largest qint64; casting from there on would be undefined.
    if (rate >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    return qint64(rate);
}

} // namespace tarnwick::RecordingGeometry
