/*
 * Reads colours from a picture as RGBA values from 0 to 1. color() looks up a single pixel,
 * pixels() cuts out an area and converts it to plain sRGB values, and edgeColor() runs pixels()
 * over four thin strips around an area and counts the colours that come back.
 */
#include "Tarnwick/EditorModel/Rendering/PixelSampling.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

bool finite(const Rect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

} // namespace

std::optional<RGBA> PixelSampling::color(const QImage& image, Point point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return std::nullopt;
    // Floored before the range test: −0.5 becomes −1 and is refused, while a plain cast to int
    // would make it pixel 0.
    const double x = std::floor(point.x);
    const double y = std::floor(point.y);
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return std::nullopt;
    const std::optional<RGBColor> pixel = ImageProcessing::pixelColor(image, int(x), int(y));
    if (!pixel)
        return std::nullopt;
    return RGBA{pixel->red / 255.0, pixel->green / 255.0, pixel->blue / 255.0, 1};
}

QList<RGBA> PixelSampling::pixels(const QImage& image, const Rect& rect)
{
    if (!finite(rect) || image.isNull())
        return {};
    const Rect s = rect.standardized();
    // Sizes are cut to whole pixels, and capped first so that they fit an int. The clipped area
    // rounds outwards instead: x 0 with width 2.7 cuts 3 pixels but asks for 2, so the part is
    // scaled down.
    const int w = int(std::min(s.width, 1e9));
    const int h = int(std::min(s.height, 1e9));
    const QRect cut = pixelRects::clipped(s, image.size());
    if (w <= 0 || h <= 0 || cut.isEmpty())
        return {};
    // As the part of the picture drawn into a w × h bitmap: stretched when the rect reached
    // beyond the picture.
    QImage part = image.copy(cut);
    if (part.size() != QSize(w, h))
        part = part.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A picture without a valid colour space is read as if it were sRGB already.
    if (part.colorSpace().isValid() && part.colorSpace() != QColorSpace(QColorSpace::SRgb))
        part.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // The loop below relies on this layout: four bytes a pixel, in the order red, green, blue,
    // alpha.
    part.convertTo(Bitmap::standardFormat);
    if (part.isNull())
        return {};
    QList<RGBA> colors;
    colors.reserve(qsizetype(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = part.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* p = row + 4 * x;
            const double a = p[3] / 255.0;
            // Undoes the premultiplication: red 64 at alpha 128 gives 64/255 ÷ 128/255 = 0.5.
            // Alpha 0 gives 0, which avoids dividing by zero.
            const auto component = [&](int byte) { return a == 0 ? 0.0 : byte / 255.0 * (1 / a); };
            colors.append({component(p[0]), component(p[1]), component(p[2]), a});
        }
    }
    return colors;
}

std::optional<RGBA> PixelSampling::edgeColor(const QImage& image, const Rect& rect)
{
    if (!finite(rect))
        return std::nullopt;
    const QRect bounds(QPoint(), image.size());
    const QRect e = pixelRects::integral(rect).intersected(bounds);
    if (e.isEmpty())
        return std::nullopt;
    // One pixel is added on each side and then clipped, so a rect over pixels 10 to 19 gets its
    // ring at 9 and 20.
    const QRect t = e.adjusted(-1, -1, 1, 1).intersected(bounds);
    // The side strips leave out the top and bottom rows, so corners are not counted twice: a 5 × 5
    // ring has 5 + 5 + 3 + 3 = 16 pixels.
    const int inner = std::max(t.height() - 2, 0);
    const QRect strips[] = {
        {t.left(), t.top(), t.width(), 1},
        {t.left(), t.top() + t.height() - 1, t.width(), 1},
        {t.left(), t.top() + 1, 1, inner},
        {t.left() + t.width() - 1, t.top() + 1, 1, inner},
    };
    QHash<RGBA, int> counts;
    std::vector<RGBA> order;
    for (const QRect& strip : strips) {
        if (strip.isEmpty())
            continue;
        for (const RGBA& c : pixels(image, pixelRects::fromQt(strip))) {
            int& n = counts[c];
            // A new entry starts at 0, which marks the first meeting with this colour.
            if (n++ == 0)
                order.push_back(c);
        }
    }
    if (order.empty())
        return std::nullopt;
    // The first one met wins among equals, so the answer does not depend on the hash's order.
    RGBA best = order.front();
    for (const RGBA& c : order) {
        const int n = counts.value(c);
        const int b = counts.value(best);
        if (n > b || (n == b && c.luminance() > best.luminance()))
            best = c;
    }
    return best;
}

} // namespace tarnwick
