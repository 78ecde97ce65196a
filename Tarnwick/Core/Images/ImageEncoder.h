#pragma once

#include "Tarnwick/Core/Images/ImageFormat.h"

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tarnwick::ImageEncoder {

// The image as a file of the given format. quality (0 ... 1) applies to every format but PNG;
// the resolution, scale x 72 dpi, is stored where the format has a place for it: PNG's pHYs
// and JPEG's JFIF density (HEIF and AVIF have none). JPEG has no alpha: transparent parts
// come out composited on white. Nothing when the image is null or the codec fails.
std::optional<QByteArray> encode(const QImage& image, ImageFormat format, double quality, double scale);

} // namespace tarnwick::ImageEncoder
