/*
 * Compares two pictures row by row and puts the outcome into words for a failure message.
 * compareRows fills a RowComparison with both sizes, the runs of differing rows and the first
 * differing pixel, and the two methods only read it. Both pictures are converted to one format
 * without alpha first, so transparency is not compared.
 */
#include "ImageRows.h"

#include <algorithm>
#include <cstdio>

namespace tarnwick::testing {

int RowComparison::differingRows() const
{
    int count = 0;
    for (const Run& run : runs)
        count += run.last - run.first + 1;
    return count;
}

std::string RowComparison::describe() const
{
    if (same())
        return {};
    auto size = [](QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
    std::string text = expected == actual ? size(actual) + " as expected"
                                          : size(actual) + " instead of " + size(expected);
    // compareRows looks at no row when the widths differ, so the empty runs must not be read as
    // rows that are the same.
    if (expected.width() != actual.width())
        return text;
    if (runs.isEmpty())
        return text + "; the rows both have are the same";
    text += "; " + std::to_string(differingRows()) + " rows differ:";
    // At most 12 runs are listed: with 15 runs, the text ends its list with "and 3 more runs".
    const int shown = std::min<int>(runs.size(), 12);
    for (int i = 0; i < shown; ++i)
        text += " " + std::to_string(runs[i].first) + "-" + std::to_string(runs[i].last);
    if (shown < runs.size())
        text += " and " + std::to_string(runs.size() - shown) + " more runs";
    char pixels[64];
    std::snprintf(pixels, sizeof pixels, "; first at %d,%d: #%08x instead of #%08x", first.x(), first.y(),
                  actualPixel, expectedPixel);
    return text + pixels;
}

RowComparison compareRows(const QImage& expected, const QImage& actual, const QList<QRect>& ignored)
{
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    RowComparison comparison;
    comparison.expected = e.size();
    comparison.actual = a.size();
    if (e.width() != a.width())
        return comparison;
    const int height = std::min(e.height(), a.height());
    for (int y = 0; y < height; ++y) {
        const auto* er = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        const auto* ar = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        int x = 0;
        // Stops at the first differing pixel outside the ignored boxes. A row whose differences
        // all lie inside them reaches the full width and counts as the same.
        while (x < e.width()
               && (er[x] == ar[x]
                   || std::any_of(ignored.begin(), ignored.end(), [x, y](const QRect& r) { return r.contains(x, y); })))
            ++x;
        if (x == e.width())
            continue;
        if (comparison.runs.isEmpty()) {
            comparison.first = QPoint(x, y);
            comparison.expectedPixel = er[x];
            comparison.actualPixel = ar[x];
        }
        // Rows come in rising order, so only the last run can grow: differing rows 3, 4 and 7 give
        // 3-4 and 7-7.
        if (!comparison.runs.isEmpty() && comparison.runs.last().last == y - 1)
            comparison.runs.last().last = y;
        else
            comparison.runs.append({y, y});
    }
    return comparison;
}

} // namespace tarnwick::testing
