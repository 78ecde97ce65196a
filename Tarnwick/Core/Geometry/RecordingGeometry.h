#pragma once

#include "Tarnwick/Core/Geometry/Size.h"

#include <QSize>
#include <QtGlobal>

namespace tarnwick {

// The formulas every video path shares.
namespace RecordingGeometry {

// The size of the encoded frames: points times the scale (when above 1), shrunk in
// proportion to at most `maxHeight` (0: no limit), each side at least 2 and even.
QSize pixelSize(Size points, double scale, int maxHeight);

// The target average bit rate in bits per second, never below 1,000,000. Inputs too
// large for 64 bits saturate instead of overflowing.
qint64 bitRate(int width, int height, int fps, double bitsPerPixel);

} // namespace RecordingGeometry

} // namespace tarnwick
