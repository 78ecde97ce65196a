#include "Tarnwick/Core/Stitching/FixedColumns.h"

#include "Tarnwick/Core/Images/Bitmap.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

// Fewer compared rows than this say nothing about a column.
constexpr int minimumRows = 24;
// Rows of a column that may differ from the rest without counting (the soft shadow a fixed
// header casts on the page below it).
constexpr int strayRows = 8;
// A run needs this many columns with detail that stayed: one is a thin rule of the page.
constexpr int detailedColumnsNeeded = 2;
// Columns beside a run whose colours tell the page's background.
constexpr int besideColumns = 8;
// Plain columns of one colour at a side of the area narrower than this are a window's edge.
constexpr size_t edgeColumns = 4;

const quint32* pixels(const QImage& image, int row)
{
    return reinterpret_cast<const quint32*>(image.constScanLine(row));
}

// A pixel of a 32-bit format in the standard one.
quint32 standardPixel(quint32 pixel, QImage::Format format)
{
    if (format == Bitmap::standardFormat)
        return pixel;
    QImage one(1, 1, format);
    std::memcpy(one.scanLine(0), &pixel, sizeof pixel);
    const QImage converted = one.convertToFormat(Bitmap::standardFormat);
    quint32 out = 0;
    std::memcpy(&out, converted.constScanLine(0), sizeof out);
    return out;
}

std::optional<quint32> commonest(const QHash<quint32, int>& counts)
{
    std::optional<quint32> best;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most || (it.value() == most && best && it.key() < *best)) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

// The most common colour of the pixels in columns beside the runs, rows top ..< end.
std::optional<quint32> commonestBeside(const QImage& image, const std::vector<FixedColumns::Run>& runs, int top,
                                       int end)
{
    QHash<quint32, int> counts;
    const int width = image.width();
    for (int row = top; row < end; ++row) {
        const quint32* line = pixels(image, row);
        for (const FixedColumns::Run& run : runs) {
            for (int x = std::max(run.x - besideColumns, 0); x < run.x; ++x)
                ++counts[line[x]];
            for (int x = run.end(); x < std::min(run.end() + besideColumns, width); ++x)
                ++counts[line[x]];
        }
    }
    return commonest(counts);
}

// Thin groups of plain columns at a side of the area are the window's edge.
void markEdges(std::vector<FixedColumns::Kind>& kinds, const std::vector<quint32>& colours)
{
    using Kind = FixedColumns::Kind;
    const size_t width = kinds.size();
    auto groupEnd = [&](size_t i) {
        size_t j = i + 1;
        while (j < width && kinds[j] == Kind::plain && colours[j] == colours[i])
            ++j;
        return j;
    };
    if (width > 0 && kinds[0] == Kind::plain) {
        const size_t end = groupEnd(0);
        if (end < edgeColumns)
            std::fill(kinds.begin(), kinds.begin() + qsizetype(end), Kind::edge);
    }
    size_t start = width;
    while (start > 0 && kinds[start - 1] == Kind::plain && colours[start - 1] == colours[width - 1])
        --start;
    if (start < width && width - start < edgeColumns)
        std::fill(kinds.begin() + qsizetype(start), kinds.end(), Kind::edge);
}

} // namespace

std::optional<FixedColumns> FixedColumns::find(const QImage& earlier, const QImage& later, int shift, int top,
                                               int bottom)
{
    if (earlier.isNull() || earlier.size() != later.size() || shift < 1)
        return std::nullopt;
    const int width = later.width();
    int from = std::max(top, 0);
    const int end = later.height() - std::max(bottom, 0) - shift;
    if (end - from < minimumRows)
        return std::nullopt;
    // Frames of one 32-bit format are compared as they are.
    const bool asTheyAre = earlier.format() == later.format() && later.depth() == 32;
    const QImage a = asTheyAre ? earlier : earlier.convertToFormat(Bitmap::standardFormat);
    const QImage b = asTheyAre ? later : later.convertToFormat(Bitmap::standardFormat);
    if (a.isNull() || b.isNull())
        return std::nullopt;
    // Rows the same across the whole width are still the fixed header (its lower edge), whose
    // every column would count as fixed.
    while (from < end && std::memcmp(pixels(a, from), pixels(b, from), size_t(width) * 4) == 0)
        ++from;
    if (end - from < minimumRows)
        return std::nullopt;

    // Columns still the same as in the earlier frame; for each, the rows in which it would
    // differ had it moved with the page, and the rows off the colour of its last compared row.
    std::vector<int> same(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        same[size_t(x)] = x;
    std::vector<int> detailRows(static_cast<size_t>(width), 0);
    std::vector<int> offRows(static_cast<size_t>(width), 0);
    const quint32* lastRow = pixels(b, end - 1);
    for (int y = from; y < end && !same.empty(); ++y) {
        const quint32* now = pixels(b, y);
        const quint32* before = pixels(a, y);
        const quint32* moved = pixels(a, y + shift);
        size_t kept = 0;
        for (int x : same) {
            if (now[x] != before[x])
                continue;
            detailRows[size_t(x)] += now[x] != moved[x] ? 1 : 0;
            offRows[size_t(x)] += now[x] != lastRow[x] ? 1 : 0;
            same[kept++] = x;
        }
        same.resize(kept);
    }

    std::vector<Kind> kinds(static_cast<size_t>(width), Kind::moved);
    std::vector<quint32> colours(static_cast<size_t>(width), 0);
    for (int x : same) {
        // A column that looks the same moved and unmoved without being one colour repeats
        // with the shift (the first digits of numbered lines): it shows nothing either way.
        if (detailRows[size_t(x)] >= strayRows)
            kinds[size_t(x)] = Kind::detailed;
        else if (offRows[size_t(x)] < strayRows)
            kinds[size_t(x)] = Kind::plain;
        else
            kinds[size_t(x)] = Kind::edge;
        colours[size_t(x)] = lastRow[x];
    }
    markEdges(kinds, colours);
    FixedColumns fixed(std::move(kinds), std::move(colours), b);
    std::optional<quint32> background = commonestPlain(fixed);
    if (!background)
        background = commonestBeside(b, fixed.m_runs, from, end);
    if (background)
        fixed.m_background = standardPixel(*background, b.format());
    return fixed;
}

std::optional<quint32> FixedColumns::commonestPlain(const FixedColumns& fixed)
{
    QHash<quint32, int> counts;
    size_t x = 0;
    for (const Run& run : fixed.m_runs) {
        for (; x < size_t(run.x); ++x) {
            if (fixed.m_columns[x] == Kind::plain)
                ++counts[fixed.m_colours[x]];
        }
        x = size_t(run.end());
    }
    for (; x < fixed.m_columns.size(); ++x) {
        if (fixed.m_columns[x] == Kind::plain)
            ++counts[fixed.m_colours[x]];
    }
    return commonest(counts);
}

FixedColumns::FixedColumns(std::vector<Kind> columns, std::vector<quint32> colours, const QImage& later)
    : m_columns(std::move(columns))
    , m_colours(std::move(colours))
{
    const int width = int(m_columns.size());
    // Columns alike from i towards limit (exclusive), none with detail.
    auto alike = [&](int i, int j) {
        return m_columns[size_t(j)] != Kind::detailed && m_columns[size_t(j)] == m_columns[size_t(i)]
            && m_colours[size_t(j)] == m_colours[size_t(i)];
    };
    auto stretchRight = [&](int i, int limit) {
        int j = i + 1;
        while (j < limit && alike(i, j))
            ++j;
        return j;
    };
    auto stretchLeft = [&](int i, int limit) {
        int j = i;
        while (j > limit && alike(i, j - 1))
            --j;
        return j;
    };
    for (int x = 0; x < width;) {
        if (m_columns[size_t(x)] == Kind::moved) {
            ++x;
            continue;
        }
        const int start = x;
        std::vector<int> detailed;
        for (; x < width && m_columns[size_t(x)] != Kind::moved; ++x) {
            if (m_columns[size_t(x)] == Kind::detailed)
                detailed.push_back(x);
        }
        if (int(detailed.size()) < detailedColumnsNeeded || x - start == width)
            continue;
        int from = start;
        int to = x;
        if (to < width) {
            to = detailed.back() + 1;
            if (to < x)
                to = stretchRight(to, x);
            while (to < x && stretchRight(to, x) - to < int(edgeColumns))
                to = stretchRight(to, x);
        }
        if (from > 0) {
            from = detailed.front();
            if (from > start)
                from = stretchLeft(from - 1, start);
            while (from > start && from - stretchLeft(from - 1, start) < int(edgeColumns))
                from = stretchLeft(from - 1, start);
        }
        Run run{from, {m_columns.begin() + from, m_columns.begin() + to}, {}};
        run.element = later.copy(from, 0, to - from, later.height()).convertToFormat(Bitmap::standardFormat);
        m_runs.push_back(std::move(run));
    }
}

FixedColumns FixedColumns::followedBy(const FixedColumns& next) const
{
    if (m_columns.size() != next.m_columns.size() || (next.m_runs.empty() && m_runs.empty()))
        return next;
    const int height = (next.m_runs.empty() ? m_runs : next.m_runs).front().element.height();
    std::vector<Kind> columns = next.m_columns;
    std::vector<quint32> colours = next.m_colours;
    for (size_t x = 0; x < columns.size(); ++x) {
        if (columns[x] == Kind::plain && m_columns[x] == Kind::detailed)
            columns[x] = Kind::detailed;
    }
    // The element as the later pair's frame showed it; columns that only the earlier pair saw
    // with detail are the same in both frames.
    QImage later(int(columns.size()), height, Bitmap::standardFormat);
    later.fill(0u);
    for (const FixedColumns* found : {this, &next}) {
        for (const Run& run : found->m_runs) {
            for (int row = 0; row < std::min(later.height(), run.element.height()); ++row)
                std::memcpy(reinterpret_cast<quint32*>(later.scanLine(row)) + run.x, pixels(run.element, row),
                            run.kinds.size() * 4);
        }
    }
    FixedColumns merged(std::move(columns), std::move(colours), later);
    merged.m_background = next.m_background ? next.m_background : m_background;
    return merged;
}

void FixedColumns::cover(QImage& strip, Rows rows, const QImage& first, int shownRows) const
{
    if (m_runs.empty() || strip.isNull())
        return;
    if (strip.format() != Bitmap::standardFormat)
        strip = strip.convertToFormat(Bitmap::standardFormat);
    const int width = strip.width();
    const int from = std::clamp(rows.stripRow, 0, strip.height());
    const int to = std::clamp(rows.stripRow + rows.count, from, strip.height());
    // Rows that the first screen showed.
    const int shown = std::clamp(std::min(shownRows, first.height()) - rows.tallRow, 0, to - from);
    QImage firstRows;
    if (shown > 0 && first.width() == width && rows.tallRow >= 0)
        firstRows = first.copy(0, rows.tallRow, width, shown).convertToFormat(Bitmap::standardFormat);

    for (const Run& run : m_runs) {
        const int x = std::max(run.x, 0);
        const int end = std::min(run.end(), width);
        if (x >= end)
            continue;
        for (int k = 0; k < to - from; ++k) {
            auto* line = reinterpret_cast<quint32*>(strip.scanLine(from + k));
            if (k < shown) {
                if (!firstRows.isNull())
                    std::memcpy(line + x, pixels(firstRows, k) + x, size_t(end - x) * 4);
                continue;
            }
            const int screenRow = rows.screenRow + k;
            if (!m_background || screenRow < 0 || screenRow >= run.element.height())
                continue;
            const quint32* element = pixels(run.element, screenRow);
            for (int c = x; c < end; ++c) {
                if (run.kinds[size_t(c - run.x)] != Kind::edge && line[c] == element[c - run.x])
                    line[c] = *m_background;
            }
        }
    }
}

} // namespace tarnwick
