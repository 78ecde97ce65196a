#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tarnwick::PngWriter {

// Writes a PNG quickly: rows are filtered and compressed in parallel bands that join into one
// zlib stream. The bands, and how each is filtered and compressed, follow from the pixels
// alone (the way a sample of its rows compresses best), so the same image gives the same bytes
// on every machine. Colours are stored unpremultiplied (PNG has no premultiplied form); an
// image whose pixels are all opaque is stored as RGB without alpha. The resolution goes into
// pHYs, an sRGB (or untagged) image gets an sRGB chunk, any other colour space its ICC profile.
// Nothing for a null image or one too large for a PNG.
std::optional<QByteArray> write(const QImage& image, double dotsPerInch);

// The same, with the bands shared by at most `threads` threads (at least one); the bytes do
// not depend on it. The overload above uses the cores this process may run on.
std::optional<QByteArray> write(const QImage& image, double dotsPerInch, int threads);

} // namespace tarnwick::PngWriter
