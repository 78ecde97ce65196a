/*
 * Crops, scales, mirrors, flattens, colour-converts and shadows images, and samples small squares
 * or single pixels. Most operations first bring the picture to the standard bitmap, whose four
 * bytes per pixel with alpha last the byte loops rely on. Work that rescales or mirrors pixels
 * then goes through redrawn, which restores the source's colour space, while sampling goes through
 * toSRgb. The functions share no state, and they report bad input or a failed allocation as an
 * empty optional.
 */
#include "Tarnwick/Core/Images/ImageProcessing.h"

#include "Tarnwick/Core/Images/Bitmap.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tarnwick::ImageProcessing {

namespace {

bool isSRgbOrUntagged(const QImage& image)
{
    // An image without a colour space reports an invalid one; its values then pass as sRGB
    // unconverted.
    const QColorSpace space = image.colorSpace();
    return !space.isValid() || space == QColorSpace(QColorSpace::SRgb);
}

// The image's pixels in the image's own colour space by the standard-bitmap rule.
QImage redrawn(const QImage& source, const QImage& result)
{
    QImage out = Bitmap::standardized(result);
    // The colour space is derived from the source, not from the intermediate result. Setting it
    // only labels the pixels and converts none.
    out.setColorSpace(Bitmap::colorSpaceFor(source.colorSpace()));
    return out;
}

QImage toSRgb(const QImage& image)
{
    if (isSRgbOrUntagged(image))
        return Bitmap::standardized(image);
    return Bitmap::standardized(image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)));
}

// Widths of three box blurs whose sequence approximates a Gaussian of the given sigma.
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int n = 3;
    // The ideal width is rarely an odd whole number, so the blurs mix the two odd widths around
    // it. For sigma 12 it is sqrt(577), about 24.02, giving lower 23 and upper 25; m is 1.5 and
    // rounds to 2, so the widths are 23, 23 and 25. Odd widths keep each box centred on its pixel.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int smaller = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[size_t(i)] = i < smaller ? lower : upper;
    return widths;
}

// One box blur of a width x height plane, horizontally then vertically; outside is 0.
void boxBlur(std::vector<float>& plane, int width, int height, int boxWidth)
{
    const int r = (boxWidth - 1) / 2;
    // A box of width 1 would leave the plane as it is.
    if (r <= 0)
        return;
    const float scale = 1.0f / float(2 * r + 1);
    std::vector<float> line(size_t(std::max(width, height)));
    for (int y = 0; y < height; ++y) {
        float* row = plane.data() + qsizetype(y) * width;
        float sum = 0;
        // The sum starts with the first r values, and each step adds the value entering on the
        // right before it writes and drops the one leaving on the left afterwards. With r = 1 the
        // row 0 3 0 becomes 1 1 1. The scale stays that of a full box at the edges, which is what
        // makes the outside count as 0.
        for (int x = 0; x < std::min(r, width); ++x)
            sum += row[x];
        for (int x = 0; x < width; ++x) {
            if (x + r < width)
                sum += row[x + r];
            // Kept apart from the row, because the unblurred row[x - r] is still needed for the
            // subtraction.
            line[size_t(x)] = sum * scale;
            if (x - r >= 0)
                sum -= row[x - r];
        }
        std::copy_n(line.data(), width, row);
    }
    // The vertical pass keeps one running sum per column and moves down a whole row at a time, so
    // memory is read in order rather than in column strides.
    std::vector<float> sums(size_t(width), 0.0f);
    std::vector<float> out(plane.size());
    auto row = [&](int y) { return plane.data() + qsizetype(y) * width; };
    for (int y = 0; y < std::min(r, height); ++y)
        for (int x = 0; x < width; ++x)
            sums[size_t(x)] += row(y)[x];
    for (int y = 0; y < height; ++y) {
        if (y + r < height)
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += row(y + r)[x];
        float* target = out.data() + qsizetype(y) * width;
        for (int x = 0; x < width; ++x)
            target[x] = sums[size_t(x)] * scale;
        if (y - r >= 0)
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] -= row(y - r)[x];
    }
    plane.swap(out);
}

// The image's alpha at (left, top) of a canvas-sized plane, blurred.
std::vector<float> shadowMask(const QImage& standard, QSize canvas, int left, int top, double sigma)
{
    std::vector<float> plane(size_t(canvas.width()) * size_t(canvas.height()), 0.0f);
    for (int y = 0; y < standard.height(); ++y) {
        // Only rows are clipped. The caller must make sure that left is not negative and that left
        // plus the image's width fits the canvas, as addShadow does.
        const int cy = top + y;
        if (cy < 0 || cy >= canvas.height())
            continue;
        const uchar* src = standard.constScanLine(y);
        float* dst = plane.data() + qsizetype(cy) * canvas.width() + left;
        for (int x = 0; x < standard.width(); ++x)
            dst[x] = src[4 * x + 3];
    }
    if (sigma >= 0.5) {
        for (const int w : boxWidths(sigma))
            boxBlur(plane, canvas.width(), canvas.height(), w);
    }
    return plane;
}

bool sharesMemory(const QImage& image, const QRect& area)
{
    // A palette would not come along with the bare pixels, and pixels smaller than a byte could
    // start inside one, so such images are copied. On 3840 x 2160, a 3840 x 1080 area is exactly
    // half and is shared.
    return image.colorCount() == 0 && image.depth() % 8 == 0
        && 2 * qint64(area.width()) * area.height() >= qint64(image.width()) * image.height();
}

// A read-only picture over the area's pixels that keeps the image (and its memory) alive.
QImage sharedPiece(const QImage& image, const QRect& area)
{
    // With 4-byte pixels and 400-byte lines, an area at (10, 2) starts at byte 2 * 400 + 40 = 840.
    // The piece keeps the full image's line length, so each of its rows skips what lies beside the
    // area.
    const uchar* first = image.constBits() + qsizetype(area.y()) * image.bytesPerLine()
        + qsizetype(area.x()) * (image.depth() / 8);
    // This QImage shares the pixels by reference count, and the cleanup function deletes it when
    // the last user of the piece's data goes.
    auto* holder = new QImage(image);
    QImage piece(first, area.width(), area.height(), image.bytesPerLine(), image.format(),
                 [](void* held) { delete static_cast<QImage*>(held); }, holder);
    if (piece.isNull()) {
        // A null piece did not take over the holder, so it is freed here.
        delete holder;
        return image.copy(area);
    }
    // An image built over raw memory starts with default metadata, so these are carried over by
    // hand.
    piece.setColorSpace(image.colorSpace());
    piece.setDevicePixelRatio(image.devicePixelRatio());
    piece.setDotsPerMeterX(image.dotsPerMeterX());
    piece.setDotsPerMeterY(image.dotsPerMeterY());
    for (const QString& key : image.textKeys())
        piece.setText(key, image.text(key));
    return piece;
}

} // namespace

std::optional<QImage> crop(const QImage& image, const PixelRect& rect)
{
    if (image.isNull() || rect.isEmpty())
        return std::nullopt;
    // In 64 bits, since x + width may exceed int. On an image 100 wide, x = -10 with width 30
    // gives left 0 and right 20.
    const qint64 left = std::max<qint64>(rect.x, 0);
    const qint64 top = std::max<qint64>(rect.y, 0);
    const qint64 right = std::min<qint64>(qint64(rect.x) + rect.width, image.width());
    const qint64 bottom = std::min<qint64>(qint64(rect.y) + rect.height, image.height());
    if (right <= left || bottom <= top)
        return std::nullopt;
    const QRect area(int(left), int(top), int(right - left), int(bottom - top));
    QImage piece = sharesMemory(image, area) ? sharedPiece(image, area) : image.copy(area);
    if (piece.isNull())
        return std::nullopt;
    return piece;
}

std::optional<QImage> thumbnail(const QImage& image, double longestSide)
{
    if (image.isNull())
        return std::nullopt;
    const int longer = std::max(image.width(), image.height());
    // Never enlarges. A NaN limit fails this comparison too, and the image comes back unchanged.
    if (longer > longestSide)
        return scale(image, longestSide / longer);
    return image;
}

std::optional<QImage> scale(const QImage& image, double factor)
{
    if (image.isNull() || !std::isfinite(factor))
        return std::nullopt;
    const auto side = [factor](int length) {
        // At least 1, so a tiny factor still gives a picture: 300 x 200 at 0.001 becomes 1 x 1.
        // The upper limit keeps the conversion to int defined.
        return int(std::clamp<double>(std::round(length * factor), 1, std::numeric_limits<int>::max()));
    };
    return resize(image, side(image.width()), side(image.height()));
}

std::optional<QImage> resize(const QImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    const QImage result =
        Bitmap::standardized(image).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.isNull())
        return std::nullopt;
    return redrawn(image, result);
}

std::optional<QImage> flippedHorizontally(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    return redrawn(image, Bitmap::standardized(image).mirrored(true, false));
}

std::optional<QImage> flattenedOntoWhite(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage flat = Bitmap::standardized(image);
    const auto opaque = [&flat](int y) {
        const uchar* p = flat.constScanLine(y);
        for (int x = 0; x < flat.width(); ++x)
            if (p[4 * x + 3] != 255)
                return false;
        return true;
    };
    // The search only reads, so an opaque picture is returned without its pixels being detached.
    // Otherwise y stays at the first row with transparency, and the rows above need no work.
    int y = 0;
    while (y < flat.height() && opaque(y))
        ++y;
    if (y == flat.height())
        return flat;
    // Premultiplied: over white each colour gains what the alpha leaves uncovered.
    for (; y < flat.height(); ++y) {
        // scanLine may have to copy shared pixels first, and gives null when that fails.
        uchar* p = flat.scanLine(y);
        if (p == nullptr)
            return std::nullopt;
        for (int x = 0; x < flat.width(); ++x, p += 4) {
            // Half-covered red, stored as 128, 0, 0, 128, leaves 127 uncovered and becomes 255,
            // 127, 127, 255.
            const uchar uncovered = uchar(255 - p[3]);
            p[0] = uchar(std::min(255, p[0] + uncovered));
            p[1] = uchar(std::min(255, p[1] + uncovered));
            p[2] = uchar(std::min(255, p[2] + uncovered));
            p[3] = 255;
        }
    }
    return flat;
}

std::optional<QImage> convertToSRGB(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    if (isSRgbOrUntagged(image))
        return image;
    QImage converted = toSRgb(image);
    if (converted.isNull())
        return std::nullopt;
    // toSRgb does not set the label itself, so it is set here.
    converted.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return converted;
}

std::optional<QImage> addShadow(const QImage& image, const Shadow& shadow, double scale)
{
    if (image.isNull() || !std::isfinite(scale) || !std::isfinite(shadow.blur) || !std::isfinite(shadow.offsetY)
        || !std::isfinite(shadow.opacity))
        return std::nullopt;
    const double offset = shadow.offsetY * scale;
    const double blur = std::max(0.0, shadow.blur * scale);
    // With the default shadow at scale 1 this is 10 + 36 = 46, so 800 x 600 becomes 892 x 692.
    // Below the shifted shadow 36 pixels remain, enough for the 11 + 11 + 12 = 34 that the three
    // boxes reach at sigma 12.
    const double margin = std::ceil(offset + 1.5 * blur);
    // Only absurd input comes near this; it also keeps the box widths within int.
    constexpr double largest = 16384;
    // An upward offset that outweighs the blur gives a negative margin and no result. Blur has its
    // own limit because such an offset can hide a huge blur in a small margin.
    if (margin < 0 || margin > largest || blur > largest)
        return std::nullopt;
    const int p = int(margin);
    std::optional<QImage> canvas = Bitmap::context(image.width() + 2 * p, image.height() + 2 * p, image.colorSpace());
    if (!canvas)
        return std::nullopt;
    const QImage standard = Bitmap::standardized(image);
    const std::vector<float> mask =
        shadowMask(standard, canvas->size(), p, p + int(std::lround(offset)), blur / 2);
    const float opacity = float(std::clamp(shadow.opacity, 0.0, 1.0));
    for (int y = 0; y < canvas->height(); ++y) {
        uchar* row = canvas->scanLine(y);
        const float* alpha = mask.data() + qsizetype(y) * canvas->width();
        // Only alpha is written: the shadow is black because the canvas's colour bytes are zero.
        // Full coverage at opacity 0.45 gives 115.
        for (int x = 0; x < canvas->width(); ++x)
            row[4 * x + 3] = uchar(std::clamp(std::lround(alpha[x] * opacity), 0L, 255L));
    }
    QPainter painter(&*canvas);
    // Drawn after the shadow, which therefore shows through translucent parts of the image.
    painter.drawImage(QPoint(p, p), standard);
    // Ended while the canvas is still in place, before it is returned.
    painter.end();
    return canvas;
}

std::optional<QImage> patch(const QImage& image, int x, int y, int size)
{
    if (image.isNull() || size <= 0)
        return std::nullopt;
    std::optional<QImage> square = Bitmap::context(size, size);
    if (!square)
        return std::nullopt;
    square->fill(Qt::black);
    const int half = size / 2;
    // In 64 bits, since x - half may fall below int's range. With size 5 and x = 0, left is -2, so
    // image columns 0 to 2 land in columns 2 to 4 of the square.
    const qint64 left = qint64(x) - half;
    const qint64 top = qint64(y) - half;
    const qint64 innerLeft = std::max<qint64>(left, 0);
    const qint64 innerTop = std::max<qint64>(top, 0);
    const qint64 innerRight = std::min<qint64>(left + size, image.width());
    const qint64 innerBottom = std::min<qint64>(top + size, image.height());
    if (innerRight > innerLeft && innerBottom > innerTop) {
        // Cut out before converting, so the cost follows the square's size and not the image's.
        const QImage piece = toSRgb(
            image.copy(int(innerLeft), int(innerTop), int(innerRight - innerLeft), int(innerBottom - innerTop)));
        QPainter painter(&*square);
        // Drawing over opaque black also leaves translucent pixels opaque.
        painter.drawImage(QPoint(int(innerLeft - left), int(innerTop - top)), piece);
    }
    return square;
}

std::optional<RGBColor> pixelColor(const QImage& image, int x, int y)
{
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return std::nullopt;
    // Only this one pixel is converted, however large the image.
    const QImage pixel = toSRgb(image.copy(x, y, 1, 1));
    if (pixel.isNull())
        return std::nullopt;
    const uchar* bytes = pixel.constScanLine(0);
    return RGBColor{bytes[0], bytes[1], bytes[2]};
}

} // namespace tarnwick::ImageProcessing
