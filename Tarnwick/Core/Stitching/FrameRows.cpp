#include "Tarnwick/Core/Stitching/FrameRows.h"

#include "Tarnwick/Core/Stitching/LinearTap.h"
#include "Tarnwick/Core/Geometry/Point.h"

#include <QHashFunctions>
#include <QSysInfo>

#include <algorithm>
#include <array>

namespace tarnwick {

namespace {

constexpr int rowCells = FrameRows::cellsPerRow;
constexpr quint64 fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 fnvPrime = 0x100000001b3ULL;
constexpr int detailRange = 23;

// Byte offsets of red, green and blue inside one 4-byte pixel.
struct Channels {
    int red;
    int green;
    int blue;
};

std::optional<Channels> channelsOf(QImage::Format format)
{
    constexpr bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB as a native 32-bit word.
        return littleEndian ? Channels{2, 1, 0} : Channels{1, 2, 3};
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return Channels{0, 1, 2};
    default:
        return std::nullopt;
    }
}

// Squeezes the source columns span.x ..< span.x + span.width of the frame to reducedWidth gray
// columns, each blending the two source pixels nearest its centre (low-quality resampling);
// every pixel row stays one row. The colours are premultiplied, which is the frame laid over
// black. Only the columns firstColumn ..< endColumn are filled (the others stay 0): nothing
// else is read.
std::vector<std::uint8_t> grayReduction(const QImage& image, Channels ch, ColumnSpan span, int firstColumn,
                                        int endColumn)
{
    const int height = image.height();
    const std::vector<LinearTap> taps = linearTaps(FrameRows::reducedWidth, span.width);
    std::vector<std::uint8_t> gray(size_t(FrameRows::reducedWidth) * size_t(height), 0);
    auto luma = [ch](const uchar* p) { return 77u * p[ch.red] + 150u * p[ch.green] + 29u * p[ch.blue]; };
    for (int y = 0; y < height; ++y) {
        const uchar* line = image.constScanLine(y) + 4 * span.x;
        std::uint8_t* out = gray.data() + size_t(y) * FrameRows::reducedWidth;
        for (int c = firstColumn; c < endColumn; ++c) {
            const LinearTap& t = taps[size_t(c)];
            const quint32 mixed = luma(line + 4 * t.near) * (256 - t.weight) + luma(line + 4 * t.far) * t.weight;
            out[c] = std::uint8_t((mixed + (1u << 15)) >> 16);
        }
    }
    return gray;
}

// Squeezes the source columns span.x ..< span.x + span.width of the frame to reducedWidth gray
// columns, each the mean of all the source pixels it spans, so that no thin stroke is skipped
// (the digit that tells two numbered lines apart). Premultiplied, as grayReduction.
std::vector<std::uint8_t> averagedGrayReduction(const QImage& image, Channels ch, ColumnSpan span)
{
    constexpr int width = FrameRows::reducedWidth;
    const int height = image.height();
    std::array<int, width + 1> edges{};
    for (int c = 0; c <= width; ++c)
        edges[size_t(c)] = int(qint64(c) * span.width / width);
    std::vector<std::uint8_t> gray(size_t(width) * size_t(height), 0);
    auto luma = [ch](const uchar* p) { return 77u * p[ch.red] + 150u * p[ch.green] + 29u * p[ch.blue]; };
    for (int y = 0; y < height; ++y) {
        const uchar* line = image.constScanLine(y) + 4 * span.x;
        std::uint8_t* out = gray.data() + size_t(y) * width;
        for (int c = 0; c < width; ++c) {
            const int from = edges[size_t(c)];
            const int to = std::max(edges[size_t(c) + 1], from + 1);
            quint32 sum = 0;
            for (int x = from; x < to; ++x)
                sum += luma(line + 4 * x);
            const quint32 count = quint32(to - from);
            out[c] = std::uint8_t((sum + count * 128) / (count * 256));
        }
    }
    return gray;
}

// The columns of each cell, and every byte of a row in the order the cells visit them.
struct CellBounds {
    std::array<int, rowCells> from;
    std::array<int, rowCells> to;
    std::vector<int> visits;

    int firstColumn() const { return from[0]; }
    int endColumn() const { return *std::max_element(to.begin(), to.end()); }
};

CellBounds cellBounds(int width, FrameRows::Columns columns)
{
    const bool central = columns == FrameRows::Columns::central;
    const int left = central ? int(width * 0.1) : 0;
    const int right = central ? int(width * 0.86) : width;
    const float step = float(right - left) / rowCells;
    CellBounds bounds;
    for (int j = 0; j < rowCells; ++j) {
        bounds.from[j] = left + int(step * float(j));
        bounds.to[j] = std::max(bounds.from[j] + 1, left + int(step * float(j + 1)));
        for (int x = bounds.from[j]; x < bounds.to[j]; ++x)
            bounds.visits.push_back(x);
    }
    return bounds;
}

quint64 hashRow(const std::uint8_t* line, const std::vector<int>& visits)
{
    quint64 hash = fnvOffsetBasis;
    for (int x : visits)
        hash = (hash ^ line[x]) * fnvPrime;
    return hash;
}

// FNV-1a of four rows at once: the four chains of multiplications are independent and overlap.
void hashFourRows(const std::uint8_t* first, size_t stride, const std::vector<int>& visits, quint64* hashes)
{
    const std::uint8_t* line0 = first;
    const std::uint8_t* line1 = first + stride;
    const std::uint8_t* line2 = first + 2 * stride;
    const std::uint8_t* line3 = first + 3 * stride;
    quint64 hash0 = fnvOffsetBasis;
    quint64 hash1 = fnvOffsetBasis;
    quint64 hash2 = fnvOffsetBasis;
    quint64 hash3 = fnvOffsetBasis;
    for (int x : visits) {
        hash0 = (hash0 ^ line0[x]) * fnvPrime;
        hash1 = (hash1 ^ line1[x]) * fnvPrime;
        hash2 = (hash2 ^ line2[x]) * fnvPrime;
        hash3 = (hash3 ^ line3[x]) * fnvPrime;
    }
    hashes[0] = hash0;
    hashes[1] = hash1;
    hashes[2] = hash2;
    hashes[3] = hash3;
}

// The frame in a format whose channels can be read; nothing for a frame that is too small or
// cannot be converted.
struct Readable {
    QImage image;
    Channels channels;
};

std::optional<Readable> readable(const QImage& image)
{
    if (image.isNull() || image.height() < 3 || image.width() < 1)
        return std::nullopt;
    if (const std::optional<Channels> channels = channelsOf(image.format()))
        return Readable{image, *channels};
    QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const std::optional<Channels> channels = channelsOf(converted.format());
    if (converted.isNull() || !channels)
        return std::nullopt;
    return Readable{std::move(converted), *channels};
}

// A span of the frame that lies inside it, else the whole width.
ColumnSpan within(ColumnSpan span, int width)
{
    if (span.x < 0 || span.width < 1 || span.x + span.width > width)
        return {0, width};
    return span;
}

} // namespace

std::optional<FrameRows> FrameRows::fromImage(const QImage& image)
{
    const std::optional<Readable> source = readable(image);
    if (!source)
        return std::nullopt;
    const CellBounds bounds = cellBounds(reducedWidth, Columns::central);
    const std::vector<std::uint8_t> gray = grayReduction(source->image, source->channels, {0, image.width()},
                                                         bounds.firstColumn(), bounds.endColumn());
    return fromPixels(gray, reducedWidth, image.height());
}

std::optional<FramePrints> FramePrints::fromImage(const QImage& image, ColumnSpan content)
{
    const std::optional<Readable> source = readable(image);
    if (!source)
        return std::nullopt;
    const int height = image.height();
    const ColumnSpan whole{0, image.width()};
    content = within(content, image.width());
    constexpr int width = FrameRows::reducedWidth;
    if (content == whole) {
        std::vector<std::uint8_t> gray = grayReduction(source->image, source->channels, whole, 0, width);
        FrameRows central = FrameRows::fromPixels(gray, width, height);
        return FramePrints{std::move(central), std::move(gray), std::nullopt};
    }
    const CellBounds bounds = cellBounds(width, FrameRows::Columns::central);
    const std::vector<std::uint8_t> central =
        grayReduction(source->image, source->channels, whole, bounds.firstColumn(), bounds.endColumn());
    // A span wider than the squeeze is averaged: it holds short lines, whose few differing
    // strokes the two pixels of a blend could miss.
    return FramePrints{FrameRows::fromPixels(central, width, height),
                       content.width > width ? averagedGrayReduction(source->image, source->channels, content)
                                             : grayReduction(source->image, source->channels, content, 0, width),
                       std::nullopt};
}

const FrameRows& FramePrints::all()
{
    if (!contentRows)
        contentRows = FrameRows::fromPixels(contentGray, FrameRows::reducedWidth, central.height, FrameRows::Columns::all);
    return *contentRows;
}

ColumnSpan FramePrints::contentColumns(const QImage& image)
{
    const std::optional<Readable> source = readable(image);
    if (!source)
        return {0, std::max(image.width(), 0)};
    const int width = image.width();
    const int height = image.height();
    const Channels ch = source->channels;
    auto luma = [ch](const uchar* p) { return (77 * p[ch.red] + 150 * p[ch.green] + 29 * p[ch.blue]) >> 8; };
    // Changes of more than a faint shade from one row to the next, per column.
    std::vector<int> changes(size_t(width), 0);
    const uchar* above = source->image.constScanLine(0);
    for (int y = 1; y < height; ++y) {
        const uchar* line = source->image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            changes[size_t(x)] += std::abs(luma(line + 4 * x) - luma(above + 4 * x)) > 24 ? 1 : 0;
        above = line;
    }
    // A title bar or the edge of a window changes a column a few times; lines of text many times.
    const int busy = std::max(8, height / 40);
    const auto isBusy = [busy](int count) { return count >= busy; };
    const auto first = std::find_if(changes.begin(), changes.end(), isBusy);
    if (first == changes.end())
        return {0, width};
    const auto last = std::find_if(changes.rbegin(), changes.rend(), isBusy);
    const int margin = std::max(2, width / 50);
    const int x = std::max(int(first - changes.begin()) - margin, 0);
    const int end = std::min(int(changes.rend() - last) + margin, width);
    // Squeezing most of the width apart would tell little more, at the cost of a second squeeze.
    if (4 * (end - x) >= 3 * width)
        return {0, width};
    return {x, end - x};
}

FrameRows FrameRows::fromPixels(std::span<const std::uint8_t> pixels, int width, int height, Columns columns)
{
    FrameRows rows;
    if (width < 1 || height < 1 || pixels.size() < size_t(width) * size_t(height))
        return rows;

    const CellBounds bounds = cellBounds(width, columns);
    rows.height = height;
    rows.hashes.resize(height);
    rows.detailed.resize(height);
    const size_t stride = size_t(width);
    int i = 0;
    for (; i + 4 <= height; i += 4)
        hashFourRows(pixels.data() + size_t(i) * stride, stride, bounds.visits, rows.hashes.data() + i);
    for (; i < height; ++i)
        rows.hashes[i] = hashRow(pixels.data() + size_t(i) * stride, bounds.visits);

    std::vector<float> raw(size_t(height) * rowCells);
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* line = pixels.data() + size_t(i) * stride;
        float* rawRow = raw.data() + size_t(i) * rowCells;
        int lowest = 255;
        int highest = 0;
        for (int j = 0; j < rowCells; ++j) {
            quint32 sum = 0;
            for (int x = bounds.from[j]; x < bounds.to[j]; ++x) {
                const std::uint8_t byte = line[x];
                sum += byte;
                lowest = std::min<int>(lowest, byte);
                highest = std::max<int>(highest, byte);
            }
            rawRow[j] = float(sum) / float(bounds.to[j] - bounds.from[j]);
        }
        rows.detailed[i] = highest - lowest > detailRange;
    }

    // Smoothing reads the raw values only; the edge rows stand in for their missing neighbour.
    rows.profile.resize(raw.size());
    rows.means.resize(height);
    for (int i = 0; i < height; ++i) {
        const float* up = raw.data() + size_t(std::max(i - 1, 0)) * rowCells;
        const float* mid = raw.data() + size_t(i) * rowCells;
        const float* down = raw.data() + size_t(std::min(i + 1, height - 1)) * rowCells;
        float* out = rows.profile.data() + size_t(i) * rowCells;
        float sum = 0;
        for (int j = 0; j < rowCells; ++j) {
            out[j] = (up[j] + 2 * mid[j] + down[j]) * 0.25f;
            sum += out[j];
        }
        rows.means[i] = sum * 0.015625f;
    }
    return rows;
}

size_t qHash(const FrameRows& rows, size_t seed)
{
    seed = ::qHash(rows.height, seed);
    for (quint64 hash : rows.hashes)
        seed = ::qHash(hash, seed);
    for (bool detailed : rows.detailed)
        seed = ::qHash(detailed, seed);
    for (float value : rows.profile)
        seed = hashCoordinate(value, seed);
    for (float value : rows.means)
        seed = hashCoordinate(value, seed);
    return seed;
}

} // namespace tarnwick
