/*
 * Pixelates or blurs a rect of a picture on the processor, with noise mixed in. Both filters
 * refuse a rect that is not wholly inside the picture, read it as four-byte premultiplied pixels
 * and answer an image of the rect's size. pixelate() adds the noise before averaging, so that it
 * shifts each cell's mean; blur() shrinks, blurs, enlarges and posterizes, and adds the noise
 * last. Work is split by rows, and writable bits are fetched before the split because QImage may
 * detach when asked for them.
 */
#include "Tarnwick/EditorModel/Rendering/RedactionFilters.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/BoxBlur.h"
#include "Tarnwick/EditorModel/Rendering/ParallelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace tarnwick {

namespace {

// The % operator keeps the sign of its left side, so -1 with size 256 must be lifted to 255.
// Negative values occur when a cell starts left of or above the picture.
int wrapped(int value, int size)
{
    const int m = value % size;
    return m < 0 ? m + size : m;
}

// A standard bitmap whose every pixel the caller writes: not cleared first, which at 4K
// costs as much as the filter.
std::optional<QImage> uncleared(QSize size, const QColorSpace& space)
{
    QImage image(size, Bitmap::standardFormat);
    if (image.isNull())
        return std::nullopt;
    image.setColorSpace(Bitmap::colorSpaceFor(space));
    return image;
}

// What a filter reads of a picture, in the standard format: the picture itself when it is in
// that format, else only the area it reads, converted; `origin` is where the image begins.
struct StandardArea {
    QImage image;
    QPoint origin;
};

// Callers subtract origin from picture coordinates, which is (0, 0) when the whole picture is
// handed on. The area must lie inside the picture, as QImage::copy fills anything beyond it with
// transparent pixels.
StandardArea standardArea(const QImage& picture, const QRect& area)
{
    if (picture.format() == Bitmap::standardFormat)
        return {Bitmap::standardized(picture), QPoint()};
    return {Bitmap::standardized(picture.copy(area)), area.topLeft()};
}

// The filters index scan lines by raw pointer after this check, so an empty rect or one that
// sticks out has to stop here.
bool usable(const QImage& picture, const QRect& rect)
{
    return !picture.isNull() && rect.isValid() && QRect(QPoint(), picture.size()).contains(rect);
}

// Cell edges of a grid of size `cell` through `origin`, covering [from, to): each pixel
// belongs to the cell that holds its centre.
std::vector<int> cellEdges(int from, int to, double cell, double origin)
{
    // For pixels 0 to 7, a cell of 2.5 and origin 0, the centres fall into cells 0 0 1 1 1 2 2 3,
    // which gives the edges 0, 2, 5, 7, 8. There is one edge more than there are cells.
    const auto cellOf = [&](int pixel) { return std::floor((pixel + 0.5 - origin) / cell); };
    std::vector<int> edges{from};
    for (int p = from + 1; p < to; ++p) {
        if (cellOf(p) != cellOf(p - 1))
            edges.push_back(p);
    }
    edges.push_back(to);
    return edges;
}

// The pixel range of a whole cell that holds pixel p.
std::pair<int, int> wholeCell(int p, double cell, double origin)
{
    // Has to agree with the centre rule of cellEdges(). Pixel 3 with a cell of 2.5 and origin 0
    // gives k = 1, first = ceil(2.0) = 2 and last = ceil(4.5) = 5, one past the end.
    const double k = std::floor((p + 0.5 - origin) / cell);
    const int first = int(std::ceil(origin + k * cell - 0.5));
    const int last = int(std::ceil(origin + (k + 1) * cell - 0.5));
    return {first, std::max(last, first + 1)};
}

// The area averaged over blocks of k × k pixels (blocks at the far edges hold fewer).
QImage shrunk(const QImage& source, const QRect& area, int k)
{
    // Rounded up so that a partial block counts: a width of 10 with k = 4 gives 3 blocks of 4, 4
    // and 2 pixels.
    const int w = (area.width() + k - 1) / k;
    const int h = (area.height() + k - 1) / k;
    QImage small(w, h, Bitmap::standardFormat);
    if (small.isNull())
        return small;
    small.setColorSpace(source.colorSpace());
    uchar* bits = small.bits();
    const qsizetype stride = small.bytesPerLine();
    // Each band has its own sums and writes its own output rows, so the bands need no locking.
    ParallelRows::run(h, 8, [&](int begin, int end) {
        std::vector<std::uint32_t> sums(std::size_t(w) * 4);
        for (int by = begin; by < end; ++by) {
            std::fill(sums.begin(), sums.end(), 0);
            const int y0 = area.y() + by * k;
            const int y1 = std::min(y0 + k, area.y() + area.height());
            for (int y = y0; y < y1; ++y) {
                const uchar* row = source.constScanLine(y) + 4 * area.x();
                for (int x = 0; x < area.width(); ++x) {
                    std::uint32_t* sum = &sums[std::size_t(x / k) * 4];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += row[4 * x + c];
                }
            }
            uchar* out = bits + by * stride;
            for (int bx = 0; bx < w; ++bx) {
                // The pixels really in the block, so a partial block at the far edge is not
                // darkened; adding half the count rounds to nearest.
                const int count = (std::min(k, area.width() - bx * k)) * (y1 - y0);
                for (int c = 0; c < 4; ++c)
                    out[4 * bx + c] = uchar((sums[std::size_t(bx) * 4 + std::size_t(c)] + std::uint32_t(count / 2)) / std::uint32_t(count));
            }
        }
    });
    return small;
}

// The part `rect` (pixels of the full-size area) of a picture shrunk by k, bilinearly enlarged.
QImage enlarged(const QImage& small, const QRect& rect, int k)
{
    QImage result(rect.size(), Bitmap::standardFormat);
    if (result.isNull())
        return result;
    result.setColorSpace(small.colorSpace());
    // Maps a pixel's centre into the small picture and answers two neighbours and the second one's
    // weight out of 256. With k = 4, pixel 5 lands at 5.5 / 4 - 0.5 = 0.875, so samples 0 and 1
    // with weight 224; pixel 0 lands at -0.375 and is held at 0.
    const auto sample = [&](int pixel, int limit) {
        const double at = std::clamp((pixel + 0.5) / k - 0.5, 0.0, double(limit - 1));
        const int low = int(at);
        return std::tuple{low, std::min(low + 1, limit - 1), int(std::lround((at - low) * 256))};
    };
    // The horizontal samples are the same for every row, so they are worked out once.
    std::vector<std::tuple<int, int, int>> columns;
    columns.reserve(std::size_t(rect.width()));
    for (int x = 0; x < rect.width(); ++x)
        columns.push_back(sample(rect.x() + x, small.width()));
    uchar* bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    ParallelRows::run(rect.height(), 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto [top, bottom, fy] = sample(rect.y() + y, small.height());
            const uchar* a = small.constScanLine(top);
            const uchar* b = small.constScanLine(bottom);
            uchar* out = bits + y * stride;
            for (int x = 0; x < rect.width(); ++x) {
                const auto [left, right, fx] = columns[std::size_t(x)];
                for (int c = 0; c < 4; ++c) {
                    const int upper = a[4 * left + c] * (256 - fx) + a[4 * right + c] * fx;
                    const int lower = b[4 * left + c] * (256 - fx) + b[4 * right + c] * fx;
                    // The two weightings multiply the value by 256 × 256, which the shift by 16
                    // takes off again after half a unit is added for rounding. The largest sum,
                    // 255 × 65536 + 32768, fits an int.
                    out[4 * x + c] = uchar((upper * (256 - fy) + lower * fy + (1 << 15)) >> 16);
                }
            }
        }
    });
    return result;
}

} // namespace

// Changes the image in place and repeats the tile as needed. The image's first pixel takes the
// tile's pixel at `at`, so passing a picture position ties the grain to the picture.
void RedactionFilters::addNoise(QImage& image, const QImage& tile, QPoint at)
{
    if (image.isNull() || tile.isNull())
        return;
    const QImage noise = Bitmap::standardized(tile);
    const int width = image.width();
    const int tileWidth = noise.width();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    ParallelRows::run(image.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar* n = noise.constScanLine(wrapped(at.y() + y, noise.height()));
            uchar* row = bits + y * stride;
            int column = wrapped(at.x(), tileWidth);
            for (int x = 0; x < width; ++x, column = column + 1 == tileWidth ? 0 : column + 1) {
                const uchar* s = n + 4 * column;
                // Premultiplied source-over, alpha included. A tile pixel of grey 30 and alpha 56
                // over 200 keeps 199/255 of it: 156 + 30 = 186.
                const int keep = 255 - s[3];
                uchar* d = row + 4 * x;
                for (int c = 0; c < 4; ++c)
                    d[c] = uchar(std::min(255, s[c] + (d[c] * keep + 127) / 255));
            }
        }
    });
}

// Rounds each colour channel to the nearest of evenly spaced levels and leaves alpha as it is.
// Fewer than 2 levels changes nothing, as the table divides by levels - 1.
void RedactionFilters::posterize(QImage& image, int levels)
{
    if (image.isNull() || levels < 2)
        return;
    std::array<uchar, 256> step{};
    // With 12 levels, 100 becomes round(4.31) = 4 steps, and 4 × 255 / 11 rounds to 93.
    for (int v = 0; v < 256; ++v)
        step[std::size_t(v)] = uchar(std::lround(std::round(v / 255.0 * (levels - 1)) * 255.0 / (levels - 1)));
    const int width = image.width();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    ParallelRows::run(image.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uchar* row = bits + y * stride;
            for (int x = 0; x < width; ++x) {
                uchar* p = row + 4 * x;
                const int a = p[3];
                if (a == 255) {
                    for (int c = 0; c < 3; ++c)
                        p[c] = step[p[c]];
                } else if (a > 0) {
                    // The levels apply to the straight colour, so a translucent pixel is divided
                    // by its alpha, looked up and multiplied back. A value of 50 at alpha 128 is
                    // 100 straight, becomes 93 and is stored as 47. Without this, the levels would
                    // shift with the alpha.
                    for (int c = 0; c < 3; ++c) {
                        const int straight = std::min(255, (p[c] * 255 + a / 2) / a);
                        p[c] = uchar((step[std::size_t(straight)] * a + 127) / 255);
                    }
                }
            }
        }
    });
}

// Gives each grid cell one colour. A cell that the rect cuts is still averaged over its full
// extent, so pixels outside the rect count towards its mean.
std::optional<QImage> RedactionFilters::pixelate(const QImage& picture, const QRect& rect, double cell,
                                                 QPointF gridOrigin, const QImage* noise)
{
    // Written as !(cell >= 1) so that NaN is refused too.
    if (!usable(picture, rect) || !(cell >= 1) || !std::isfinite(cell))
        return std::nullopt;
    // The cells that touch the rect, whole.
    const int left = wholeCell(rect.left(), cell, gridOrigin.x()).first;
    const int top = wholeCell(rect.top(), cell, gridOrigin.y()).first;
    // right and bottom are one past the last pixel, which is why 1 is taken off where the area to
    // read is built from inclusive corners.
    const int right = wholeCell(rect.right(), cell, gridOrigin.x()).second;
    const int bottom = wholeCell(rect.bottom(), cell, gridOrigin.y()).second;
    auto result = uncleared(rect.size(), picture.colorSpace());
    if (!result)
        return std::nullopt;
    const int lastColumn = picture.width() - 1;
    const int lastRow = picture.height() - 1;
    const StandardArea read = standardArea(
        picture, QRect(QPoint(std::clamp(left, 0, lastColumn), std::clamp(top, 0, lastRow)),
                       QPoint(std::clamp(right - 1, 0, lastColumn), std::clamp(bottom - 1, 0, lastRow))));
    const QImage& source = read.image;
    const QImage tile = noise ? Bitmap::standardized(*noise) : QImage();

    const std::vector<int> columns = cellEdges(left, right, cell, gridOrigin.x());
    const std::vector<int> rows = cellEdges(top, bottom, cell, gridOrigin.y());
    // Beyond the picture its edge pixels repeat; the noise lies over them all the same.
    std::vector<int> sourceColumn(std::size_t(right - left));
    for (int x = left; x < right; ++x)
        sourceColumn[std::size_t(x - left)] = std::clamp(x, 0, lastColumn) - read.origin.x();
    uchar* bits = result->bits();
    const qsizetype stride = result->bytesPerLine();
    // Split by rows of cells, so that no two tasks write the same output row.
    ParallelRows::run(int(rows.size()) - 1, 1, [&](int begin, int end) {
        // 64-bit sums, because a cell of more than about 16.8 million pixels could overflow 32
        // bits.
        std::vector<std::array<std::uint64_t, 4>> sums(columns.size() - 1);
        for (int r = begin; r < end; ++r) {
            std::fill(sums.begin(), sums.end(), std::array<std::uint64_t, 4>{});
            const int y0 = rows[std::size_t(r)];
            const int y1 = rows[std::size_t(r) + 1];
            for (int y = y0; y < y1; ++y) {
                const uchar* row = source.constScanLine(std::clamp(y, 0, lastRow) - read.origin.y());
                // Wraps the unclamped y, so repeated edge rows still get differing noise; starting
                // the columns at left ties the tile to picture coordinates, as in blur().
                const uchar* shade = tile.isNull() ? nullptr : tile.constScanLine(wrapped(y, tile.height()));
                int noiseColumn = tile.isNull() ? 0 : wrapped(left, tile.width());
                for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
                    auto& sum = sums[c];
                    for (int x = columns[c]; x < columns[c + 1]; ++x) {
                        const uchar* p = row + 4 * sourceColumn[std::size_t(x - left)];
                        if (!shade) {
                            for (int k = 0; k < 4; ++k)
                                sum[std::size_t(k)] += p[k];
                            continue;
                        }
                        // The noise laid over the pixel, source-over.
                        const uchar* n = shade + 4 * noiseColumn;
                        noiseColumn = noiseColumn + 1 == tile.width() ? 0 : noiseColumn + 1;
                        const int keep = 255 - n[3];
                        for (int k = 0; k < 4; ++k)
                            sum[std::size_t(k)] += std::uint64_t(std::min(255, n[k] + (p[k] * keep + 127) / 255));
                    }
                }
            }
            // Each cell's mean where the cell meets the rect.
            for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
                const std::uint64_t count = std::uint64_t(columns[c + 1] - columns[c]) * std::uint64_t(y1 - y0);
                quint32 mean = 0;
                // Filled byte by byte in the picture's memory order, so that whole pixels can be
                // written at once below whatever the machine's byte order.
                auto* bytes = reinterpret_cast<uchar*>(&mean);
                for (int k = 0; k < 4; ++k)
                    bytes[k] = uchar((sums[c][std::size_t(k)] + count / 2) / count);
                // Cells reach beyond the rect, so the fill is cut to it and then moved to the
                // result's own coordinates.
                const int x0 = std::max(columns[c], rect.left()) - rect.left();
                const int x1 = std::min(columns[c + 1], rect.left() + rect.width()) - rect.left();
                const int yEnd = std::min(y1, rect.top() + rect.height());
                for (int y = std::max(y0, rect.top()); y < yEnd; ++y)
                    std::fill_n(reinterpret_cast<quint32*>(bits + (y - rect.top()) * stride) + x0, x1 - x0, mean);
            }
        }
    });
    return result;
}

// Runs its steps on the rect plus a margin and cuts the margin off at the end, so that
// surroundings blend in at the rect's borders.
std::optional<QImage> RedactionFilters::blur(const QImage& picture, const QRect& rect, double sigma, int levels,
                                             const QImage* noise)
{
    if (!usable(picture, rect))
        return std::nullopt;
    // Wide blurs run on a picture shrunk by k: a deviation of 8 or more pixels leaves nothing
    // finer than k to keep, and the work falls by k².
    const int k = std::max(1, int(std::min(sigma, BoxBlur::largestSigma) / 8));
    // The deviation is counted in shrunken pixels. A sigma of 12 gives k = 1 and full-size work;
    // 40, if within largestSigma, gives k = 5 and a deviation of 8.
    const BoxBlur blur(sigma / k);
    // The support is in shrunken pixels too, hence times k; the extra k leaves one more block
    // beyond it.
    const int margin = blur.support() * k + k;
    // Cut with a margin as wide as the blur reaches, but not beyond the picture: at its edges
    // each pass repeats its own edge pixels, which comes close to repeating the picture's.
    const QRect area = rect.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), picture.size()));
    const StandardArea read = standardArea(picture, area);
    // The area in the coordinates of the image that was read, which may begin at the area's corner
    // and not the picture's.
    const QRect cut = area.translated(-read.origin);
    QImage source = k == 1 ? read.image.copy(cut) : shrunk(read.image, cut, k);
    if (source.isNull())
        return std::nullopt;
    blur.apply(source.bits(), source.width(), source.height(), source.bytesPerLine(), 4);
    // The source begins at the area's top-left corner, so the rect is moved by that; enlarged()
    // takes it in full-size pixels.
    QImage result = k == 1 ? source.copy(rect.translated(-area.topLeft()))
                           : enlarged(source, rect.translated(-area.topLeft()), k);
    if (result.isNull())
        return std::nullopt;
    // Posterizing comes before the noise; the other way round, the fine grain would be rounded to
    // the levels.
    posterize(result, levels);
    if (noise)
        addNoise(result, *noise, rect.topLeft());
    return result;
}

} // namespace tarnwick
