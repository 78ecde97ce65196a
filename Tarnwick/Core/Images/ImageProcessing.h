#pragma once

#include "Tarnwick/Core/Geometry/PixelRect.h"
#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Images/RGBColor.h"

#include <QImage>

#include <optional>

// The few pixel operations the features need. Results are standard bitmaps (Bitmap.h) unless
// said otherwise; a null image, or a bitmap that cannot be made, gives nothing.
namespace tarnwick::ImageProcessing {

// A drop shadow: blur and downward offset in points, opacity as a fraction.
struct Shadow {
    double blur = 24;
    double offsetY = 10;
    double opacity = 0.45;

    // The shadow given to captured windows.
    static const Shadow window;

    friend bool operator==(const Shadow&, const Shadow&) = default;
};

inline constexpr Shadow Shadow::window{};

inline size_t qHash(const Shadow& shadow, size_t seed = 0)
{
    return hashCoordinate(shadow.opacity, hashCoordinate(shadow.offsetY, hashCoordinate(shadow.blur, seed)));
}

// The pixels inside the rectangle (top-left origin), clipped to the image; nothing when empty.
// A piece of at least half the image's pixels shares the image's memory, which
// it holds as long as it lives (a 4K copy would be 33 MB of fresh memory to fault in); a
// smaller one is a copy, so as not to hold the whole. Writing to a shared piece copies it.
std::optional<QImage> crop(const QImage& image, const PixelRect& rect);

// Scaled by longestSide / longer side when the longer side exceeds longestSide; otherwise the
// very image given.
std::optional<QImage> thumbnail(const QImage& image, double longestSide);

// Redrawn at max(1, round(width x factor)) x max(1, round(height x factor)).
std::optional<QImage> scale(const QImage& image, double factor);

// Redrawn at exactly width x height (smooth), in the image's colour space.
std::optional<QImage> resize(const QImage& image, int width, int height);

// Left and right exchanged.
std::optional<QImage> flippedHorizontally(const QImage& image);

// Composited over opaque white, for formats and readers without alpha (which would show the
// premultiplied colours: black where the picture is transparent); the image itself when it
// is opaque already.
std::optional<QImage> flattenedOntoWhite(const QImage& image);

// The very image when it is sRGB (or untagged, which counts as sRGB); otherwise a converted copy.
std::optional<QImage> convertToSRGB(const QImage& image);

// The image on a transparent canvas larger by ceil((offsetY + 1.5 x blur) x scale) pixels on
// every side, over a black shadow blurred with a Gaussian of sigma blur x scale / 2 and
// moved down by offsetY x scale.
std::optional<QImage> addShadow(const QImage& image, const Shadow& shadow, double scale);

// The magnifier's size x size square of pixels centred on (x, y) (the centre is at size / 2,
// integer division), sRGB and opaque: what lies outside the image is black. Nothing for a
// size of 0 or less.
std::optional<QImage> patch(const QImage& image, int x, int y, int size);

// One pixel's sRGB colour as stored premultiplied (a transparent pixel reads as black);
// nothing outside the image.
std::optional<RGBColor> pixelColor(const QImage& image, int x, int y);

} // namespace tarnwick::ImageProcessing
