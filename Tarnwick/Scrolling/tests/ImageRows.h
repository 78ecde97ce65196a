#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <string>

namespace tarnwick::testing {

// Where a stitched picture differs from the one expected, row by row, so that a failure
// says which stretches of the page went wrong rather than only that something did.
struct RowComparison {
    // First and last row of each run of differing rows, within the height both share.
    struct Run {
        int first = 0;
        int last = 0;
    };

    QSize expected;
    QSize actual;
    QList<Run> runs;
    // The first pixel that differs, and both its values.
    QPoint first;
    QRgb expectedPixel = 0;
    QRgb actualPixel = 0;

    bool same() const { return expected == actual && runs.isEmpty(); }
    int differingRows() const;
    // "800x7912 as expected; 120 rows differ: 600-719" and the like; empty when the same.
    std::string describe() const;
};

// Compares the two pixel by pixel, leaving out the pixels inside `ignored` (in the
// expected picture's coordinates).
RowComparison compareRows(const QImage& expected, const QImage& actual, const QList<QRect>& ignored = {});

} // namespace tarnwick::testing
