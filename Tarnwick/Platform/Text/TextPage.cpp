#include "Tarnwick/Platform/Text/TextPage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tarnwick::TextPage {

namespace {

// A difference between neighbouring pixels that counts as an edge of a glyph.
constexpr int edgeStep = 24;

// Per row, the number of strong horizontal steps: high through text, near zero between lines.
std::vector<int> rowInk(const QImage& gray)
{
    std::vector<int> ink(size_t(gray.height()), 0);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        int steps = 0;
        for (int x = 1; x < gray.width(); ++x)
            steps += std::abs(int(row[x]) - int(row[x - 1])) > edgeStep;
        ink[size_t(y)] = steps;
    }
    return ink;
}

int bandCount(int height, int engines)
{
    const int forEngines = std::clamp(engines, 1, std::max(1, height / minBandHeight));
    return std::max(forEngines, (height + maxBandHeight - 1) / maxBandHeight);
}

// Where each inner border should lie: dividing the ink evenly, or the rows evenly for tall
// images (and for images without any ink).
std::vector<int> targets(const std::vector<int>& ink, int count, bool byInk)
{
    const int height = int(ink.size());
    std::vector<int> result;
    long long total = 0;
    for (int value : ink)
        total += value;
    if (!byInk || total == 0) {
        for (int i = 1; i < count; ++i)
            result.push_back(int((long long)height * i / count));
        return result;
    }
    long long sum = 0;
    int y = 0;
    for (int i = 1; i < count; ++i) {
        const long long goal = total * i / count;
        while (y < height && sum + ink[size_t(y)] <= goal)
            sum += ink[size_t(y++)];
        result.push_back(y);
    }
    return result;
}

// The quietest row within the window around the target; the nearest one among equals.
int quietRowNear(const std::vector<int>& ink, int target, int window, int low, int high)
{
    const int from = std::max(low, target - window);
    const int to = std::min(high, target + window);
    int best = std::clamp(target, from, to);
    for (int y = from; y <= to; ++y) {
        const int a = ink[size_t(y)];
        const int b = ink[size_t(best)];
        if (a < b || (a == b && std::abs(y - target) < std::abs(best - target)))
            best = y;
    }
    return best;
}

// Per pixel of the rows [top, bottom): whether most pixels within `radius` are dark.
std::vector<uint8_t> darkNeighbourhoods(const QImage& gray, int top, int bottom, int radius)
{
    const int width = gray.width();
    const int height = gray.height();
    std::vector<uint8_t> result(size_t(width) * size_t(bottom - top));
    // Dark pixels per column within the rows [y - radius, y + radius], kept up to date row by row.
    std::vector<int> dark(size_t(width), 0);
    std::vector<int> prefix(size_t(width) + 1, 0);
    const auto count = [&](int y, int delta) {
        if (y < 0 || y >= height)
            return;
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < width; ++x)
            dark[size_t(x)] += row[x] < 128 ? delta : 0;
    };
    // Primed so that the first step below, which adds row top + radius and drops row
    // top - radius - 1, leaves exactly the rows around `top`.
    for (int y = top - radius - 1; y < top + radius; ++y)
        count(y, 1);
    for (int y = top; y < bottom; ++y) {
        count(y + radius, 1);
        count(y - radius - 1, -1);
        for (int x = 0; x < width; ++x)
            prefix[size_t(x) + 1] = prefix[size_t(x)] + dark[size_t(x)];
        const int rows = std::min(height, y + radius + 1) - std::max(0, y - radius);
        uint8_t* out = result.data() + size_t(y - top) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(0, x - radius);
            const int x1 = std::min(width, x + radius + 1);
            out[x] = 2 * (prefix[size_t(x1)] - prefix[size_t(x0)]) > rows * (x1 - x0);
        }
    }
    return result;
}

// Neighbouring pixels that differ by no more than this belong to one flat area.
constexpr int flatStep = 2;

// A flat area at least `largeArea` pixels big is ground, and ground is turned as a whole, the
// way most of its pixels would be: near the corners of a dark panel the neighbourhoods are
// mostly light, and turning pixel by pixel would leave dark specks there that read as letters.
// Areas are found as flat runs of pixels in each row, joined where they touch the row above.
void settleFlatAreas(const QImage& gray, int top, int bottom, int largeArea, std::vector<uint8_t>& dark)
{
    struct Run {
        int x0;
        int x1;
        int32_t parent;
    };
    const int width = gray.width();
    std::vector<Run> runs;
    std::vector<int32_t> size;   // of the run, then of the area at its root
    std::vector<int32_t> votes;  // pixels with a mostly dark neighbourhood, likewise
    const auto find = [&runs](int32_t i) {
        while (runs[size_t(i)].parent != i) {
            runs[size_t(i)].parent = runs[size_t(runs[size_t(i)].parent)].parent;
            i = runs[size_t(i)].parent;
        }
        return i;
    };
    const auto unite = [&](int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a != b)
            runs[size_t(std::max(a, b))].parent = std::min(a, b);
    };
    size_t previous = 0;  // first run of the row above
    for (int y = top; y < bottom; ++y) {
        const uchar* row = gray.constScanLine(y);
        const uint8_t* d = dark.data() + size_t(y - top) * size_t(width);
        const size_t first = runs.size();
        for (int x = 0; x < width;) {
            int end = x + 1;
            int32_t v = d[x];
            while (end < width && std::abs(int(row[end]) - int(row[end - 1])) <= flatStep)
                v += d[end++];
            runs.push_back({x, end, int32_t(runs.size())});
            size.push_back(end - x);
            votes.push_back(v);
            x = end;
        }
        if (y > top) {
            const uchar* above = gray.constScanLine(y - 1);
            for (size_t i = previous, j = first; i < first && j < runs.size();) {
                const int from = std::max(runs[i].x0, runs[j].x0);
                const int to = std::min(runs[i].x1, runs[j].x1);
                for (int x = from; x < to; ++x) {
                    if (std::abs(int(row[x]) - int(above[x])) <= flatStep) {
                        unite(int32_t(i), int32_t(j));
                        break;
                    }
                }
                if (runs[i].x1 <= runs[j].x1)
                    ++i;
                else
                    ++j;
            }
        }
        previous = first;
    }
    // Sizes and votes gathered at the roots; a root has a lower index than its members.
    for (size_t i = 0; i < runs.size(); ++i) {
        const size_t root = size_t(find(int32_t(i)));
        if (root != i) {
            size[root] += size[i];
            votes[root] += votes[i];
        }
    }
    for (size_t i = 0, y = 0; i < runs.size(); ++i) {
        if (runs[i].x0 == 0 && i > 0)
            ++y;  // every row begins with a run at x = 0
        const size_t root = size_t(find(int32_t(i)));
        if (size[root] < largeArea)
            continue;
        const uint8_t decision = 2 * votes[root] > size[root];
        uint8_t* d = dark.data() + y * size_t(width);
        std::fill(d + runs[i].x0, d + runs[i].x1, decision);
    }
}

} // namespace

QImage gray(const QImage& image)
{
    // Our own loop: Qt's conversion to grey goes through colour management and takes ten
    // times as long, and it would read transparent pixels as black.
    const bool bytes = image.format() == QImage::Format_RGBA8888_Premultiplied;
    const QImage source = bytes || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(source.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            int r, g, b, a;
            if (bytes) {
                r = in[4 * x];
                g = in[4 * x + 1];
                b = in[4 * x + 2];
                a = in[4 * x + 3];
            } else {
                const QRgb pixel = reinterpret_cast<const QRgb*>(in)[x];
                r = qRed(pixel);
                g = qGreen(pixel);
                b = qBlue(pixel);
                a = qAlpha(pixel);
            }
            // Premultiplied colour over white, then Qt's weights of qGray().
            const int white = 255 - a;
            o[x] = uchar((11 * (r + white) + 16 * (g + white) + 5 * (b + white)) >> 5);
        }
    }
    return out;
}

QList<Band> bands(const QImage& gray, int engines)
{
    const int height = gray.height();
    const int count = bandCount(height, engines);
    std::vector<int> borders{0};
    std::vector<bool> quiet{true};  // whether no glyph crosses the border row
    if (count > 1) {
        const std::vector<int> ink = rowInk(gray);
        const int window = height / (4 * count);
        for (int target : targets(ink, count, count <= std::max(engines, 1))) {
            const int low = borders.back() + 1;
            const int high = height - (count - int(borders.size())) - 1;
            const int border = quietRowNear(ink, target, window, low, high);
            borders.push_back(border);
            quiet.push_back(ink[size_t(border)] == 0);
        }
    }
    borders.push_back(height);
    quiet.push_back(true);
    QList<Band> result;
    for (size_t i = 0; i + 1 < borders.size(); ++i) {
        // Reading past a quiet border would only read the neighbour's lines twice.
        const int top = borders[i];
        const int bottom = borders[i + 1];
        result.append({top, bottom, quiet[i] ? top : std::max(0, top - overlap),
                       quiet[i + 1] ? bottom : std::min(height, bottom + overlap)});
    }
    return result;
}

QImage darkTextOnLight(const QImage& gray, int top, int bottom, int radius)
{
    std::vector<uint8_t> dark = darkNeighbourhoods(gray, top, bottom, radius);
    settleFlatAreas(gray, top, bottom, 2 * radius * radius, dark);
    QImage out(gray.width(), bottom - top, QImage::Format_Grayscale8);
    for (int y = top; y < bottom; ++y) {
        const uchar* in = gray.constScanLine(y);
        uchar* o = out.scanLine(y - top);
        const uint8_t* invert = dark.data() + size_t(y - top) * size_t(gray.width());
        for (int x = 0; x < gray.width(); ++x)
            o[x] = invert[x] ? uchar(255 - in[x]) : in[x];
    }
    return out;
}

Rect normalizedBox(int left, int top, int right, int bottom, QSize imageSize)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    return Rect(left / width, (height - bottom) / height, (right - left) / width, (bottom - top) / height);
}

} // namespace tarnwick::TextPage
