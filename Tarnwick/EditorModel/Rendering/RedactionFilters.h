#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

#include <optional>

namespace tarnwick {

// The filters behind pixelated and blurred redactions, on the scanlines of standard bitmaps
// (RGBA, 8 bits, premultiplied; see Bitmap.h). The picture counts as repeated outward
// without end (edge pixels repeat), so a patch at the edge is filtered like one in the
// middle. Results are standard bitmaps of exactly the asked-for rect; nothing when the
// rect misses the picture or no bitmap can be made.
class RedactionFilters {
public:
    RedactionFilters() = delete;

    // The noise tile, when given, is laid over the picture first, repeated from the picture's
    // origin. Cells of `cell` pixels form a grid through gridOrigin (picture pixels); each
    // cell shows the mean of its pixels, the parts beyond the rect included.
    static std::optional<QImage> pixelate(const QImage& picture, const QRect& rect, double cell, QPointF gridOrigin,
                                          const QImage* noise);
    // Gaussian blur of deviation sigma, then posterized to `levels`, then the noise tile over it.
    static std::optional<QImage> blur(const QImage& picture, const QRect& rect, double sigma, int levels,
                                      const QImage* noise);

    // Each colour channel to the nearest of `levels` even steps from 0 to 255 (of the
    // unpremultiplied colour); alpha stays.
    static void posterize(QImage& image, int levels);
    // The tile laid over the image with source-over, repeated; the image's top-left pixel is
    // the plane's pixel `at`.
    static void addNoise(QImage& image, const QImage& tile, QPoint at);
};

} // namespace tarnwick
