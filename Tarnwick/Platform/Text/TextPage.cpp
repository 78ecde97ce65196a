#include "Tarnwick/Platform/Text/TextPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace tarnwick::TextPage {

namespace {

// Neighbouring pixels that differ by no more than this belong to one flat area.
constexpr int flatStep = 2;
// Pixels within this of an area's level are taken for the area when its holes are measured.
constexpr int sameLevel = 8;
// Holes of an area at most this share of its own width are the strokes of text written on it
// (measured on badges: a quarter to a third; the counters of large glyphs measure more than
// half their strokes).
constexpr double thinHoles = 0.45;
// Distances from the ground below this are stretched only in part, so that faint separator
// lines stay light while faint text still turns dark.
constexpr int minContrast = 128;
// A pixel of the ink image below this is a stroke of a glyph (for the measures of amount and
// height of text).
constexpr int strokeLevel = 128;
// Text has crisp edges when at most this share of its ink lies between stroke and ground:
// measured on xterm's bitmap fonts, none; on DejaVu Sans Mono, more than half.
constexpr double crispSoftShare = 0.1;
// Text with crisp edges that measures less than this (xterm's bitmap fonts up to 10x20) is
// enlarged at least one and three quarter times, smoothed. Measured on listings, ps and df
// tables in 6x13, 7x13, 9x15 and 10x20: so its letters read best (at 1.25 times, 6x13's m read
// as n or nm: "tnmfs", "systend", "InageMagick"); twice reads a few more words but 6x13's z
// as 2, one and a half times reads fewer, three times and pixel for pixel enlargements far
// fewer.
constexpr int crispLargest = 16;
constexpr double crispScale = 1.75;
// Crisp text of this measure or more is enlarged, in quarter steps, to some 20 pixels where
// that is more: 9x15 (10 pixels) read at 1.75 times took ls for 1s and ps's "?" for 7, twice
// it reads both. Smaller text stays at 1.75 times, where 6x13's z is no 2 yet.
constexpr int crispFullFrom = 10;
constexpr double crispWanted = 20;

// The flat areas of some rows of a grey image: runs of near-equal pixels in each row, joined
// where they touch a run of the row above at near-equal pixels. The runs are kept in row
// order; every row begins with a run at x = 0.
class FlatAreas {
public:
    struct Run {
        int x0;
        int x1;
        int32_t parent;
    };

    FlatAreas(const QImage& gray, int top, int bottom)
    {
        const int width = gray.width();
        m_runs.reserve(size_t(bottom - top) * 16);
        for (int y = top; y < bottom; ++y) {
            const uchar* row = gray.constScanLine(y);
            m_rowStarts.push_back(m_runs.size());
            for (int x = 0; x < width;) {
                int end = x + 1;
                while (end < width && std::abs(int(row[end]) - int(row[end - 1])) <= flatStep)
                    ++end;
                m_runs.push_back({x, end, int32_t(m_runs.size())});
                x = end;
            }
            if (y > top)
                joinWithRowAbove(row, gray.constScanLine(y - 1), m_rowStarts[m_rowStarts.size() - 2], m_rowStarts.back());
        }
        m_rowStarts.push_back(m_runs.size());
        for (size_t i = 0; i < m_runs.size(); ++i)
            root(int32_t(i));
    }

    const std::vector<Run>& runs() const { return m_runs; }
    // The runs of a row (counted from the first row) are [rowStart(y), rowStart(y + 1)).
    size_t rowStart(int y) const { return m_rowStarts[size_t(y)]; }
    int rows() const { return int(m_rowStarts.size()) - 1; }
    // The run that stands for the run's area; lower than all its other runs.
    int32_t rootOf(size_t i) const { return m_runs[i].parent; }

private:
    int32_t root(int32_t i)
    {
        while (m_runs[size_t(i)].parent != i) {
            m_runs[size_t(i)].parent = m_runs[size_t(m_runs[size_t(i)].parent)].parent;
            i = m_runs[size_t(i)].parent;
        }
        return i;
    }

    void joinWithRowAbove(const uchar* row, const uchar* above, size_t i, size_t j)
    {
        const size_t first = j;
        while (i < first && j < m_runs.size()) {
            const int from = std::max(m_runs[i].x0, m_runs[j].x0);
            const int to = std::min(m_runs[i].x1, m_runs[j].x1);
            for (int x = from; x < to; ++x) {
                if (std::abs(int(row[x]) - int(above[x])) <= flatStep) {
                    unite(int32_t(i), int32_t(j));
                    break;
                }
            }
            if (m_runs[i].x1 <= m_runs[j].x1)
                ++i;
            else
                ++j;
        }
    }

    void unite(int32_t a, int32_t b)
    {
        a = root(a);
        b = root(b);
        if (a != b)
            m_runs[size_t(std::max(a, b))].parent = std::min(a, b);
    }

    std::vector<Run> m_runs;
    std::vector<size_t> m_rowStarts;
};

// Calls visit(y, x, mean, variance) for every `step`-th pixel of every `step`-th row of the
// rows [top, bottom), with the mean and variance of the grey levels within `radius` of it
// (the square, cut at the image edges).
template <typename Visit>
void forLocalStatistics(const QImage& gray, int top, int bottom, int radius, int step, Visit&& visit)
{
    const int width = gray.width();
    const int height = gray.height();
    std::vector<int32_t> sums(size_t(width), 0);
    std::vector<int32_t> squares(size_t(width), 0);
    const auto count = [&](int y, int sign) {
        if (y < 0 || y >= height)
            return;
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            sums[size_t(x)] += sign * int32_t(row[x]);
            squares[size_t(x)] += sign * int32_t(row[x]) * row[x];
        }
    };
    // Primed so that the first step below, which adds row top + radius and drops row
    // top - radius - 1, leaves exactly the rows around `top`.
    for (int y = top - radius - 1; y < top + radius; ++y)
        count(y, 1);
    for (int y = top; y < bottom; ++y) {
        count(y + radius, 1);
        count(y - radius - 1, -1);
        if ((y - top) % step != 0)
            continue;
        const int rows = std::min(height, y + radius + 1) - std::max(0, y - radius);
        int64_t sum = 0;
        int64_t square = 0;
        for (int x = 0; x < std::min(width, radius); ++x) {
            sum += sums[size_t(x)];
            square += squares[size_t(x)];
        }
        for (int x = 0; x < width; ++x) {
            if (x + radius < width) {
                sum += sums[size_t(x + radius)];
                square += squares[size_t(x + radius)];
            }
            if (x - radius - 1 >= 0) {
                sum -= sums[size_t(x - radius - 1)];
                square -= squares[size_t(x - radius - 1)];
            }
            if (x % step != 0)
                continue;
            const double n = double(rows) * double(std::min(width, x + radius + 1) - std::max(0, x - radius));
            const double mean = double(sum) / n;
            visit(y, x, mean, std::max(0.0, double(square) / n - mean * mean));
        }
    }
}

// What is known of one flat area.
struct Area {
    int64_t size = 0;
    int level = 0;    // of its first pixel: it is flat
    int samples = 0;  // pixels whose surroundings were measured
    double offset = 0;  // over them, the squared distance of the local mean from the pixel
    double spread = 0;  // and the local variance
    int left = std::numeric_limits<int>::max();
    int right = 0;
    int top = std::numeric_limits<int>::max();
    int bottom = 0;
};

// What each pixel of an area's box is, when its holes are measured.
enum class Part : uint8_t { hole, area, edge };

// Whether the holes of an area are the letters of text written on it: much thinner than the
// area itself. The width at a pixel is the shorter of its horizontal and vertical runs of the
// same part; for holes only runs closed at both ends count, so that the space around the
// area is left out.
bool holesAreLetters(const std::vector<Part>& parts, int width, int height, int radius)
{
    std::vector<int> across(parts.size(), 0);  // 0: a hole's run that is open at an end
    std::vector<int> down(parts.size(), 0);
    const auto measure = [&](std::vector<int>& out, int lines, int length, auto index) {
        for (int line = 0; line < lines; ++line) {
            for (int start = 0; start < length;) {
                const Part part = parts[index(line, start)];
                int end = start + 1;
                while (end < length && parts[index(line, end)] == part)
                    ++end;
                const bool closed = part != Part::hole || (start > 0 && end < length);
                for (int k = start; k < end; ++k)
                    out[index(line, k)] = closed ? end - start : 0;
                start = end;
            }
        }
    };
    measure(across, height, width, [width](int y, int x) { return size_t(y) * size_t(width) + size_t(x); });
    measure(down, width, height, [width](int x, int y) { return size_t(y) * size_t(width) + size_t(x); });
    double areaWidths = 0;
    double holeWidths = 0;
    int areaPixels = 0;
    int holePixels = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == Part::area) {
            areaWidths += std::min(across[i], down[i]);
            ++areaPixels;
        } else if (parts[i] == Part::hole && (across[i] > 0 || down[i] > 0)) {
            const int a = across[i] > 0 ? across[i] : down[i];
            const int b = down[i] > 0 ? down[i] : across[i];
            holeWidths += std::min(a, b);
            ++holePixels;
        }
    }
    if (holePixels < radius || areaPixels == 0)
        return false;
    return holeWidths / holePixels <= thinHoles * areaWidths / areaPixels;
}

// The rows [from, to) of a grey image judged against their ground: per pixel, how far it lies
// from the level of the nearest ground (0 on the ground itself).
class GroundDistance {
public:
    // Buffers of a pixel each, kept by each thread between images: on some systems the first
    // touch of that many fresh pages costs more than the work done in them.
    struct Scratch {
        std::vector<uint8_t> distance;
        std::vector<uint8_t> reach;
    };

    GroundDistance(const QImage& gray, int from, int to, int radius, Scratch& scratch)
        : m_width(gray.width())
        , m_from(from)
        , m_rows(to - from)
        , m_step(std::max(1, radius / 6))
        , m_distance(scratch.distance)
    {
        const size_t pixels = size_t(m_width) * size_t(m_rows);
        std::vector<uint8_t>& reach = scratch.reach;
        reach.resize(pixels);
        m_distance.resize(pixels);
        const FlatAreas areas(gray, from, to);
        const std::vector<bool> groundAreas = groundRoots(gray, areas, radius);
        const auto& runs = areas.runs();
        for (int y = 0; y < m_rows; ++y) {
            uint8_t* row = reach.data() + size_t(y) * size_t(m_width);
            for (size_t i = areas.rowStart(y); i < areas.rowStart(y + 1); ++i)
                std::fill(row + runs[i].x0, row + runs[i].x1, groundAreas[size_t(areas.rootOf(i))] ? 0 : unreached);
        }
        // The level of the nearest ground, for now.
        for (int y = 0; y < m_rows; ++y)
            std::copy_n(gray.constScanLine(from + y), m_width, m_distance.data() + size_t(y) * size_t(m_width));
        spreadNearest(reach, std::min(4 * radius, (unreached - 1) / straight));
        for (int y = 0; y < m_rows; ++y) {
            const uchar* row = gray.constScanLine(from + y);
            const size_t offset = size_t(y) * size_t(m_width);
            for (int x = 0; x < m_width; ++x) {
                const size_t at = offset + size_t(x);
                if (reach[at] == 0) {
                    m_distance[at] = 0;
                } else if (reach[at] == unreached) {
                    // Out of reach of any ground (a photograph, say): judged against the local mean.
                    m_distance[at] = uint8_t(std::abs(int(row[x]) - int(localMean(x, y))));
                } else {
                    const bool edge = betweenGrounds(gray, reach, x, y);
                    m_distance[at] = edge ? 0 : uint8_t(std::abs(int(row[x]) - int(m_distance[at])));
                }
            }
        }
    }

    const uint8_t* row(int y) const { return m_distance.data() + size_t(y - m_from) * size_t(m_width); }

private:
    static constexpr uint8_t unreached = std::numeric_limits<uint8_t>::max();
    // Chamfer steps of the distance to the nearest ground.
    static constexpr int straight = 3;
    static constexpr int diagonal = 4;

    uint8_t localMean(int x, int y) const
    {
        const int columns = (m_width + m_step - 1) / m_step;
        return m_means[size_t(y / m_step) * size_t(columns) + size_t(x / m_step)];
    }

    // Whether each area (by its root run) is ground: a flat area that makes up most of its
    // surroundings, or one that fills most of its own box and whose holes are the letters of
    // text written on it (a badge, a button or a selected row, too small for the first test).
    //
    // The first test is on the local mean and variance: around a ground whose neighbourhood
    // holds a share f of other pixels, the mean lies f of the contrast away from it and the
    // spread is √(f(1 - f)) of it, so the mean lies within the spread while f < 1/2. The glyphs
    // of large text are flat and large too, but surrounded by their ground; and their holes,
    // the counters of letters and the space between strokes, are wide. Also notes the local
    // means, which judge the pixels out of reach of any ground.
    std::vector<bool> groundRoots(const QImage& gray, const FlatAreas& areas, int radius)
    {
        const auto& runs = areas.runs();
        // Most areas are single pixels at the smoothed edges of glyphs: only those of a badge's
        // size or more are looked at closely.
        const int64_t smallest = int64_t(radius) * radius;
        std::vector<int32_t> size(runs.size(), 0);
        for (size_t i = 0; i < runs.size(); ++i)
            size[size_t(areas.rootOf(i))] += runs[i].x1 - runs[i].x0;
        std::vector<int32_t> index(runs.size(), -1);  // per root: its place in `area`
        std::vector<Area> area;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (size[i] >= smallest) {
                index[i] = int32_t(area.size());
                area.push_back({size[i], gray.constScanLine(m_from + rowOf(areas, i))[runs[i].x0]});
            }
        }
        for (int y = 0; y < areas.rows(); ++y) {
            for (size_t i = areas.rowStart(y); i < areas.rowStart(y + 1); ++i) {
                const int32_t at = index[size_t(areas.rootOf(i))];
                if (at < 0)
                    continue;
                Area& a = area[size_t(at)];
                a.left = std::min(a.left, runs[i].x0);
                a.right = std::max(a.right, runs[i].x1);
                a.top = std::min(a.top, y);
                a.bottom = std::max(a.bottom, y + 1);
            }
        }
        const int columns = (m_width + m_step - 1) / m_step;
        m_means.assign(size_t(columns) * size_t((m_rows + m_step - 1) / m_step), 0);
        size_t run = 0;
        forLocalStatistics(gray, m_from, m_from + m_rows, radius, m_step, [&](int y, int x, double mean, double variance) {
            const int row = y - m_from;
            m_means[size_t(row / m_step) * size_t(columns) + size_t(x / m_step)] = uint8_t(std::lround(mean));
            if (x == 0)
                run = areas.rowStart(row);
            while (runs[run].x1 <= x)
                ++run;
            const int32_t at = index[size_t(areas.rootOf(run))];
            if (at < 0)
                return;
            Area& a = area[size_t(at)];
            const double d = mean - a.level;
            a.offset += d * d;
            a.spread += variance;
            ++a.samples;
        });

        // A little slack for areas without anything around them (both measures near 0).
        constexpr double slack = 4;
        constexpr double filled = 0.5;
        const int64_t largeArea = 2 * int64_t(radius) * radius;
        // Larger ones pass the first test when they are ground.
        const int64_t largestBox = 64 * int64_t(radius) * radius;
        std::vector<bool> ground(runs.size(), false);
        for (size_t i = 0; i < runs.size(); ++i) {
            if (index[i] < 0)
                continue;
            const Area& a = area[size_t(index[i])];
            const int64_t width = a.right - a.left;
            const int64_t height = a.bottom - a.top;
            ground[i] = a.size >= largeArea && a.offset <= a.spread + slack * a.samples;
            if (!ground[i] && std::min(width, height) >= radius && width * height <= largestBox
                && double(a.size) >= filled * double(width * height))
                ground[i] = holesAreLetters(parts(gray, a), int(width), int(height), radius);
        }
        return ground;
    }

    // The row (counted from the first) of a run.
    static int rowOf(const FlatAreas& areas, size_t run)
    {
        int low = 0;
        int high = areas.rows() - 1;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (areas.rowStart(middle) <= run)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }

    // The pixels of the area's box: at its level (the counters of letters written on a badge
    // count as badge, not as holes), far from it (nearer the most distant level in the box
    // than the area's: the cores of the strokes written on it), or in between (their smoothed
    // edges).
    std::vector<Part> parts(const QImage& gray, const Area& a) const
    {
        const int width = a.right - a.left;
        int farthest = 0;
        for (int y = a.top; y < a.bottom; ++y) {
            const uchar* row = gray.constScanLine(m_from + y) + a.left;
            for (int x = 0; x < width; ++x)
                farthest = std::max(farthest, std::abs(int(row[x]) - a.level));
        }
        std::vector<Part> result(size_t(width) * size_t(a.bottom - a.top));
        for (int y = a.top; y < a.bottom; ++y) {
            const uchar* row = gray.constScanLine(m_from + y) + a.left;
            for (int x = 0; x < width; ++x) {
                const int distance = std::abs(int(row[x]) - a.level);
                result[size_t(y - a.top) * size_t(width) + size_t(x)] = distance <= sameLevel ? Part::area
                    : 2 * distance >= farthest                                               ? Part::hole
                                                                                             : Part::edge;
            }
        }
        return result;
    }

    // Whether a pixel that is no ground lies between the levels of two grounds that touch it:
    // the smoothed edge between a badge and the paper, which is no ink.
    bool betweenGrounds(const QImage& gray, const std::vector<uint8_t>& reach, int x, int y) const
    {
        int low = 256;
        int high = -1;
        for (int j = std::max(0, y - 1); j <= std::min(m_rows - 1, y + 1); ++j) {
            const uchar* row = gray.constScanLine(m_from + j);
            for (int i = std::max(0, x - 1); i <= std::min(m_width - 1, x + 1); ++i) {
                if (reach[size_t(j) * size_t(m_width) + size_t(i)] == 0) {
                    low = std::min(low, int(row[i]));
                    high = std::max(high, int(row[i]));
                }
            }
        }
        const int value = gray.constScanLine(m_from + y)[x];
        return high - low > sameLevel && value >= low - flatStep && value <= high + flatStep;
    }

    // Gives every pixel the level (in m_distance) of the nearest ground pixel within `range`
    // pixels, by a two-pass chamfer distance kept in `reach` (0 on the ground); beyond it the
    // pixel stays unreached.
    void spreadNearest(std::vector<uint8_t>& reach, int range)
    {
        const int limit = straight * range;
        const auto relax = [&](size_t at, int x, int y, int cost) {
            if (x < 0 || x >= m_width || y < 0 || y >= m_rows)
                return;
            const size_t from = size_t(y) * size_t(m_width) + size_t(x);
            const int via = reach[from] + cost;
            if (reach[from] != unreached && via < reach[at] && via <= limit) {
                reach[at] = uint8_t(via);
                m_distance[at] = m_distance[from];
            }
        };
        for (int y = 0; y < m_rows; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const size_t at = size_t(y) * size_t(m_width) + size_t(x);
                if (reach[at] == 0)
                    continue;
                relax(at, x - 1, y, straight);
                relax(at, x - 1, y - 1, diagonal);
                relax(at, x, y - 1, straight);
                relax(at, x + 1, y - 1, diagonal);
            }
        }
        for (int y = m_rows - 1; y >= 0; --y) {
            for (int x = m_width - 1; x >= 0; --x) {
                const size_t at = size_t(y) * size_t(m_width) + size_t(x);
                if (reach[at] == 0)
                    continue;
                relax(at, x + 1, y, straight);
                relax(at, x + 1, y + 1, diagonal);
                relax(at, x, y + 1, straight);
                relax(at, x - 1, y + 1, diagonal);
            }
        }
    }

    int m_width;
    int m_from;
    int m_rows;
    int m_step;  // of the grid on which local means are measured
    std::vector<uint8_t>& m_distance;
    std::vector<uint8_t> m_means;
};

// How much the distance from the ground is stretched at each pixel of rows [from, to): by the
// greatest distance within the block of `size` x `size` pixels around it and the eight blocks
// next to that, so that faint text gains the contrast of dark text; but at least by
// `minContrast`. Kept per block as a factor of 65536.
class ContrastStretch {
public:
    ContrastStretch(const GroundDistance& distance, int width, int from, int to, int size)
        : m_size(size)
        , m_from(from)
        , m_columns((width + size - 1) / size)
        , m_factor(size_t(m_columns) * size_t((to - from + size - 1) / size), 0)
    {
        const int blockRows = (to - from + size - 1) / size;
        std::vector<uint8_t> most(m_factor.size(), 0);
        for (int y = from; y < to; ++y) {
            const uint8_t* row = distance.row(y);
            uint8_t* blocks = most.data() + size_t((y - from) / size) * size_t(m_columns);
            for (int x = 0; x < width; ++x)
                blocks[x / size] = std::max(blocks[x / size], row[x]);
        }
        for (int by = 0; by < blockRows; ++by) {
            for (int bx = 0; bx < m_columns; ++bx) {
                int best = minContrast;
                for (int j = std::max(0, by - 1); j <= std::min(blockRows - 1, by + 1); ++j) {
                    for (int i = std::max(0, bx - 1); i <= std::min(m_columns - 1, bx + 1); ++i)
                        best = std::max(best, int(most[size_t(j) * size_t(m_columns) + size_t(i)]));
                }
                m_factor[size_t(by) * size_t(m_columns) + size_t(bx)] = 255 * 65536 / best;
            }
        }
    }

    // The factors of the blocks along row y, one per `size` pixels.
    const int* row(int y) const { return m_factor.data() + size_t((y - m_from) / m_size) * size_t(m_columns); }
    int size() const { return m_size; }

private:
    int m_size;
    int m_from;
    int m_columns;
    std::vector<int> m_factor;
};

// The fewest rows a band of the ink image is cut to.
int thinnest(const QImage& ink)
{
    const int height = textHeight(ink, 0, ink.height());
    return height > 0 ? std::clamp(bandHeightPerTextHeight * height, thinnestBand, minBandHeight) : minBandHeight;
}

int bandCount(int height, int engines, int fewestRows)
{
    const int forEngines = std::clamp(engines, 1, std::max(1, height / fewestRows));
    return std::max(forEngines, (height + maxBandHeight - 1) / maxBandHeight);
}

struct RowProfile {
    std::vector<int> strokes;  // per row, the number of strokes crossed: the amount of text
    std::vector<bool> blank;   // per row, whether it holds no ink at all
};

RowProfile rowProfile(const QImage& ink)
{
    RowProfile profile{std::vector<int>(size_t(ink.height()), 0), std::vector<bool>(size_t(ink.height()), true)};
    for (int y = 0; y < ink.height(); ++y) {
        const uchar* row = ink.constScanLine(y);
        int strokes = 0;
        bool blank = true;
        for (int x = 0; x < ink.width(); ++x) {
            blank = blank && row[x] >= blankLevel;
            strokes += row[x] < strokeLevel && (x == 0 || row[x - 1] >= strokeLevel);
        }
        profile.strokes[size_t(y)] = strokes;
        profile.blank[size_t(y)] = blank;
    }
    return profile;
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

// The middle of the blank gap nearest the target within [low, high]; of a gap that reaches
// past those limits, the middle of its part within them. Nothing when no blank row is there.
std::optional<int> gapMiddleNear(const std::vector<bool>& blank, int target, int low, int high)
{
    std::optional<int> best;
    for (int y = low; y <= high;) {
        if (!blank[size_t(y)]) {
            ++y;
            continue;
        }
        const int start = y;
        while (y <= high && blank[size_t(y)])
            ++y;
        const int middle = (start + y - 1) / 2;
        if (!best || std::abs(middle - target) < std::abs(*best - target))
            best = middle;
    }
    return best;
}

// The row with the fewest strokes within [low, high]; the nearest one among equals.
int quietRowNear(const std::vector<int>& strokes, int target, int low, int high)
{
    int best = std::clamp(target, low, high);
    for (int y = low; y <= high; ++y) {
        const int a = strokes[size_t(y)];
        const int b = strokes[size_t(best)];
        if (a < b || (a == b && std::abs(y - target) < std::abs(best - target)))
            best = y;
    }
    return best;
}

// Enlarges a part of a grey image by `scale` with bilinear sampling into `out` at
// (margin, margin).
void scaleInto(const QImage& source, QRect part, double scale, int margin, QImage& out)
{
    const int width = part.width();
    const int rows = part.height();
    const int outWidth = out.width() - 2 * margin;
    const int outRows = out.height() - 2 * margin;
    std::vector<int> x0(static_cast<size_t>(outWidth));
    std::vector<int> wx(static_cast<size_t>(outWidth));  // weight of x0 + 1, of 256
    for (int x = 0; x < outWidth; ++x) {
        const double sx = std::clamp((x + 0.5) / scale - 0.5, 0.0, double(width - 1));
        x0[size_t(x)] = std::min(int(sx), width - 1);
        wx[size_t(x)] = int(std::lround((sx - x0[size_t(x)]) * 256));
    }
    for (int y = 0; y < outRows; ++y) {
        const double sy = std::clamp((y + 0.5) / scale - 0.5, 0.0, double(rows - 1));
        const int y0 = std::min(int(sy), rows - 1);
        const int y1 = std::min(y0 + 1, rows - 1);
        const int wy = int(std::lround((sy - y0) * 256));
        const uchar* a = source.constScanLine(part.top() + y0) + part.left();
        const uchar* b = source.constScanLine(part.top() + y1) + part.left();
        uchar* o = out.scanLine(margin + y) + margin;
        for (int x = 0; x < outWidth; ++x) {
            const int i = x0[size_t(x)];
            const int j = std::min(i + 1, width - 1);
            const int w = wx[size_t(x)];
            const int upper = a[i] * (256 - w) + a[j] * w;
            const int lower = b[i] * (256 - w) + b[j] * w;
            o[x] = uchar((upper * (256 - wy) + lower * wy + (1 << 15)) >> 16);
        }
    }
}

// A band being split at gutters: its ink per column.
struct Piece {
    Band band;
    std::vector<int> ink;  // dark pixels per column of [band.left, band.right)
    int64_t total = 0;

    Piece(const QImage& image, const Band& from) : band(from)
    {
        const int right = std::min(band.right, image.width());
        ink.assign(size_t(std::max(0, right - band.left)), 0);
        for (int y = band.readTop; y < band.readBottom; ++y) {
            const uchar* row = image.constScanLine(y);
            for (int x = band.left; x < right; ++x)
                ink[size_t(x - band.left)] += row[x] < blankLevel;
        }
        for (const int column : ink)
            total += column;
    }

    // The column to split at: the middle of the blank strip at least `gutter` wide, with ink
    // on both sides, that divides the ink most evenly; none when there is no such strip.
    std::optional<int> split(int gutter) const
    {
        std::optional<int> best;
        int64_t bestImbalance = 0;
        int64_t before = 0;
        for (size_t x = 0; x < ink.size();) {
            if (ink[x] != 0) {
                before += ink[x++];
                continue;
            }
            const size_t start = x;
            while (x < ink.size() && ink[x] == 0)
                ++x;
            if (before == 0 || x == ink.size() || int(x - start) < gutter)
                continue;
            const int64_t imbalance = std::abs(2 * before - total);
            if (!best || imbalance < bestImbalance) {
                best = band.left + int(start + x) / 2;
                bestImbalance = imbalance;
            }
        }
        return best;
    }
};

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

QImage darkTextOnLight(const QImage& gray, int top, int bottom, int radius)
{
    radius = std::max(radius, 2);
    // The rows around the band take part in the judgement, so that a band judges its edges
    // as the whole image would.
    const int from = std::max(0, top - 2 * radius);
    const int to = std::min(gray.height(), bottom + 2 * radius);
    thread_local GroundDistance::Scratch scratch;
    const GroundDistance distance(gray, from, to, radius, scratch);
    const ContrastStretch stretch(distance, gray.width(), from, to, radius);
    QImage out(gray.width(), bottom - top, QImage::Format_Grayscale8);
    for (int y = top; y < bottom; ++y) {
        const uint8_t* d = distance.row(y);
        const int* factor = stretch.row(y);
        uchar* o = out.scanLine(y - top);
        for (int x0 = 0; x0 < gray.width(); x0 += stretch.size()) {
            const int k = factor[x0 / stretch.size()];
            for (int x = x0; x < std::min(gray.width(), x0 + stretch.size()); ++x)
                o[x] = uchar(255 - std::min(255, (d[x] * k) >> 16));
        }
    }
    return out;
}

QList<Band> bands(const QImage& ink, int engines)
{
    const int height = ink.height();
    // One engine needs no measure: its bands are only those of tall images.
    const int count = bandCount(height, engines, engines > 1 ? thinnest(ink) : minBandHeight);
    std::vector<int> borders{0};
    std::vector<bool> quiet{true};  // whether the border lies in a blank gap
    if (count > 1) {
        const RowProfile profile = rowProfile(ink);
        const int window = height / (4 * count);
        for (int target : targets(profile.strokes, count, count <= std::max(engines, 1))) {
            const int low = std::max(borders.back() + 1, target - window);
            const int high = std::min(height - (count - int(borders.size())) - 1, target + window);
            const std::optional<int> gap = gapMiddleNear(profile.blank, target, low, std::max(low, high));
            borders.push_back(gap ? *gap : quietRowNear(profile.strokes, target, low, std::max(low, high)));
            quiet.push_back(gap.has_value());
        }
    }
    borders.push_back(height);
    quiet.push_back(true);
    QList<Band> result;
    for (size_t i = 0; i + 1 < borders.size(); ++i) {
        // Reading past a border in a gap would only read the neighbour's lines twice.
        const int top = borders[i];
        const int bottom = borders[i + 1];
        result.append({top, bottom, quiet[i] ? top : std::max(0, top - overlap),
                       quiet[i + 1] ? bottom : std::min(height, bottom + overlap)});
    }
    return result;
}

QList<Band> splitAtGutters(const QImage& ink, QList<Band> bands, int pieces, int gutter)
{
    std::vector<Piece> all;
    for (const Band& band : bands)
        all.emplace_back(ink, band);
    std::vector<bool> whole(all.size(), false);  // found to have no gutter
    while (int(all.size()) < pieces) {
        std::optional<size_t> fullest;
        for (size_t i = 0; i < all.size(); ++i) {
            if (!whole[i] && (!fullest || all[i].total > all[*fullest].total))
                fullest = i;
        }
        if (!fullest)
            break;
        const std::optional<int> at = all[*fullest].split(gutter);
        if (!at) {
            whole[*fullest] = true;
            continue;
        }
        Band left = all[*fullest].band;
        Band right = left;
        left.right = *at;
        right.left = *at;
        all[*fullest] = Piece(ink, left);
        all.insert(all.begin() + qsizetype(*fullest) + 1, Piece(ink, right));
        whole.insert(whole.begin() + qsizetype(*fullest) + 1, false);
    }
    QList<Band> result;
    for (const Piece& piece : all)
        result.append(piece.band);
    return result;
}

int textHeight(const QImage& ink, int top, int bottom, int left, int right)
{
    // Strips narrow enough that lines of neighbouring columns rarely meet in one.
    constexpr int strip = 96;
    // Runs shorter than this are specks or rules, longer ones pictures.
    constexpr int shortest = 4;
    constexpr int longest = 400;
    std::vector<int> heights;
    const int end = std::min(right, ink.width());
    for (int x0 = std::max(0, left); x0 < end; x0 += strip) {
        const int x1 = std::min(end, x0 + strip);
        int run = 0;
        for (int y = top; y <= bottom; ++y) {
            bool inked = false;
            if (y < bottom) {
                const uchar* row = ink.constScanLine(y);
                for (int x = x0; x < x1 && !inked; ++x)
                    inked = row[x] < strokeLevel;
            }
            if (inked) {
                ++run;
            } else {
                if (run >= shortest && run <= longest)
                    heights.push_back(run);
                run = 0;
            }
        }
    }
    if (heights.empty())
        return 0;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

bool evenLines(const QImage& ink, const Band& band)
{
    constexpr size_t fewest = 3;
    const int top = std::max(0, band.readTop);
    const int bottom = std::min(ink.height(), band.readBottom);
    const int left = std::clamp(band.left, 0, ink.width());
    const int right = std::min(band.right, ink.width());
    if (bottom <= top || right <= left)
        return false;
    // Columns inked through every row are rules (a window's frame), not text.
    std::vector<bool> rule(size_t(right - left), true);
    for (int y = top; y < bottom; ++y) {
        const uchar* row = ink.constScanLine(y);
        for (int x = left; x < right; ++x)
            rule[size_t(x - left)] = rule[size_t(x - left)] && row[x] < blankLevel;
    }
    std::vector<int> heights;
    std::vector<int> steps;  // from the top of one run to the next one's
    int previous = -1;
    int start = -1;
    for (int y = top; y <= bottom; ++y) {
        bool inked = false;
        if (y < bottom) {
            const uchar* row = ink.constScanLine(y);
            for (int x = left; x < right && !inked; ++x)
                inked = row[x] < blankLevel && !rule[size_t(x - left)];
        }
        if (inked && start < 0) {
            start = y;
        } else if (!inked && start >= 0) {
            if (start > top && y < bottom)
                heights.push_back(y - start);
            if (previous >= 0)
                steps.push_back(start - previous);
            previous = start;
            start = -1;
        }
    }
    if (heights.size() < fewest)
        return false;
    const auto median = [](std::vector<int> values) {
        std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    const int height = median(heights);
    const int pitch = median(steps);
    return std::all_of(heights.begin(), heights.end(),
                       [&](int run) { return run <= pitch && 3 * run >= 2 * height; });
}

bool crispEdges(const QImage& ink, const Band& band)
{
    // Of the pixels of ink, the share at levels between the cores of strokes and the ground.
    constexpr int core = 64;
    const int top = std::max(0, band.readTop);
    const int bottom = std::min(ink.height(), band.readBottom);
    const int left = std::clamp(band.left, 0, ink.width());
    const int right = std::min(band.right, ink.width());
    int64_t inked = 0;
    int64_t soft = 0;
    for (int y = top; y < bottom; ++y) {
        const uchar* row = ink.constScanLine(y);
        for (int x = left; x < right; ++x) {
            inked += row[x] < blankLevel;
            soft += row[x] < blankLevel && row[x] >= core;
        }
    }
    return inked > 0 && double(soft) <= crispSoftShare * double(inked);
}

double scaleFor(int textHeight, bool crisp)
{
    if (crisp && textHeight > 0 && textHeight < crispLargest) {
        const double toWanted = textHeight >= crispFullFrom ? std::round(4 * crispWanted / textHeight) / 4 : 0;
        return std::max({crispScale, toWanted, scaleFor(textHeight)});
    }
    // Lines measuring less (about 16-pixel text: the measure is some three quarters of the
    // font's size) are enlarged to it in quarter steps, at most twice. Measured on rendered
    // pages of 9 to 22 pixels: below it the engine misses letters; enlarging larger text costs
    // time and gains nothing.
    constexpr double wanted = 12;
    constexpr double most = 2;
    if (textHeight <= 0 || textHeight >= wanted)
        return 1;
    return std::min(most, std::round(4 * wanted / textHeight) / 4);
}

QRect BandImage::toImage(int left, int top, int right, int bottom) const
{
    const int x0 = int(std::floor((left - margin) / scale));
    const int y0 = int(std::floor((top - margin) / scale));
    const int x1 = int(std::ceil((right - margin) / scale));
    const int y1 = int(std::ceil((bottom - margin) / scale));
    return QRect(QPoint(this->left + x0, this->top + y0), QPoint(this->left + x1 - 1, this->top + y1 - 1));
}

BandImage bandImage(const QImage& ink, const Band& band, double scale)
{
    BandImage result;
    result.top = band.readTop;
    result.left = std::clamp(band.left, 0, ink.width());
    result.scale = scale;
    result.margin = bandMargin;
    const int rows = band.readBottom - band.readTop;
    const int columns = std::min(band.right, ink.width()) - result.left;
    const int width = std::max(1, int(std::lround(columns * scale)));
    const int height = std::max(1, int(std::lround(rows * scale)));
    result.image = QImage(width + 2 * bandMargin, height + 2 * bandMargin, QImage::Format_Grayscale8);
    result.image.fill(255);
    if (rows <= 0 || columns <= 0)
        return result;
    if (scale == 1) {
        for (int y = 0; y < rows; ++y) {
            std::copy_n(ink.constScanLine(band.readTop + y) + result.left, columns,
                        result.image.scanLine(bandMargin + y) + bandMargin);
        }
    } else {
        scaleInto(ink, QRect(result.left, band.readTop, columns, rows), scale, bandMargin, result.image);
    }
    return result;
}

Rect normalizedBox(int left, int top, int right, int bottom, QSize imageSize)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    return Rect(left / width, (height - bottom) / height, (right - left) / width, (bottom - top) / height);
}

} // namespace tarnwick::TextPage
