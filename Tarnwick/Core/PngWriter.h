#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tarnwick::PngWriter {

// Writes a PNG quickly: rows are filtered and deflated in parallel bands that join into one
// zlib stream, each band filtered in the way a sample of its rows compresses best. Colours are stored unpremultiplied (PNG has no premultiplied form); an image
// whose pixels are all opaque is stored as RGB without alpha. The resolution goes into pHYs,
// an sRGB (or untagged) image gets an sRGB chunk, any other colour space its ICC profile.
// Nothing for a null image or one too large for a PNG.
std::optional<QByteArray> write(const QImage& image, double dotsPerInch);

} // namespace tarnwick::PngWriter
