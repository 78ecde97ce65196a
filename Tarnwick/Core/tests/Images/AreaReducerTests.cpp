/*
 * Checks the reducer that shrinks RGBA rows to a small grid by averaging the pixels of each cell.
 * The helper feeds the same pixels either from top to bottom or out of order in partial rows, then
 * takes the result, and both ways must give identical images. gridFor() is checked apart: it
 * enlarges a requested grid whose cells would hold too many pixels.
 */
#include "Tarnwick/Core/Images/AreaReducer.h"

#include "Tarnwick/Core/Images/Bitmap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;

namespace {

QImage reduced(const std::vector<uchar>& rgba, QSize source, QSize grid, AreaReducer::Order order)
{
    AreaReducer reducer(source, grid, order);
    // Rows are tightly packed at 4 bytes a pixel, with no padding between them.
    const auto row = [&](int y) { return rgba.data() + size_t(y) * source.width() * 4; };
    if (order == AreaReducer::Order::topDown) {
        for (int y = 0; y < source.height(); ++y)
            reducer.add(y, row(y));
    } else {
        // Odd rows first, each in two halves as interlaced passes deliver them.
        for (int first : {1, 0})
            for (int y = first; y < source.height(); y += 2) {
                reducer.add(y, row(y), 0, 2);
                reducer.add(y, row(y), 1, 2);
            }
    }
    return reducer.result();
}

} // namespace

TEST(AreaReducer, EachPixelIsTheMeanOfItsCellPremultiplied)
{
    // Two cells of 2 x 2: opaque colours, then one half-transparent white among clear pixels.
    const std::vector<uchar> rgba = {
        200, 100, 0, 255,  100, 50, 0, 255,  255, 255, 255, 128,  0, 0, 0, 0,
        0,   0,   0, 255,  0,   0,  0, 255,  0,   0,   0,   0,    9, 9, 9, 0,
    };
    for (const auto order : {AreaReducer::Order::topDown, AreaReducer::Order::any}) {
        const QImage image = reduced(rgba, QSize(4, 2), QSize(2, 1), order);
        ASSERT_EQ(image.size(), QSize(2, 1));
        EXPECT_EQ(image.format(), Bitmap::standardFormat);
        const uchar* p = image.constScanLine(0);
        // Left cell: red (200 + 100) / 4 = 75, green 150 / 4 = 37.5, rounded to 38. Right cell:
        // white at alpha 128 is 128 in each premultiplied channel, and 128 / 4 = 32; the clear 9,
        // 9, 9 pixel adds nothing.
        EXPECT_EQ(std::vector<uchar>(p, p + 8), (std::vector<uchar>{75, 38, 0, 255, 32, 32, 32, 32}));
    }
}

TEST(AreaReducer, RowsInAnyOrderGiveWhatRowsTopDownGive)
{
    const QSize source(53, 31);
    std::vector<uchar> rgba;
    // A fixed seed gives the same noise on every run. The bytes come from bit 16 up, as the low
    // bits of such a generator repeat quickly.
    quint32 seed = 1;
    for (int i = 0; i < source.width() * source.height() * 4; ++i) {
        seed = seed * 1103515245u + 12345u;
        rgba.push_back(uchar(seed >> 16));
    }
    // 53 / 7 and 31 / 5 are not whole, so cells differ in size; the others cover a single cell and
    // a side that is not reduced.
    for (const QSize grid : {QSize(7, 5), QSize(1, 1), QSize(53, 2), QSize(20, 31)}) {
        const QImage topDown = reduced(rgba, source, grid, AreaReducer::Order::topDown);
        EXPECT_EQ(topDown.size(), grid);
        EXPECT_EQ(reduced(rgba, source, grid, AreaReducer::Order::any), topDown)
            << grid.width() << "x" << grid.height();
    }
}

TEST(AreaReducer, CellsStaySmallEnoughForTheirSums)
{
    EXPECT_EQ(AreaReducer::gridFor(QSize(400, 300), QSize(40, 30)), QSize(40, 30));
    // Both enlarged grids fit a cell side of at most 4096: 100000 / 4096 = 24.4, so 25 columns,
    // and 400000000 / 4096 = 97656.25, so 97657 rows.
    EXPECT_EQ(AreaReducer::gridFor(QSize(100000, 4000), QSize(1, 1)), QSize(25, 1));
    EXPECT_EQ(AreaReducer::gridFor(QSize(1, 400000000), QSize(1, 4)), QSize(1, 97657));
}
