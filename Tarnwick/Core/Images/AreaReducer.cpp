/*
 * Averages source pixels into a smaller grid using integer arithmetic. The constructor allocates
 * the sums and the result, add() puts each pixel's premultiplied values into the sums of its cell,
 * and finishRow() divides those sums into result bytes and clears them. Top-down input reuses a
 * single row of sums, so add() finishes the earlier cell rows before it moves on; with Order::any
 * all rows wait for result().
 */
#include "Tarnwick/Core/Images/AreaReducer.h"

#include "Tarnwick/Core/Images/Bitmap.h"

#include <algorithm>
#include <new>

namespace tarnwick {

QSize AreaReducer::gridFor(QSize source, QSize target)
{
    // A cell of 4096 x 4096 pixels of 255 still fits a 32-bit sum.
    constexpr int maxCellSide = 4096;
    // Rounding up keeps cells within the limit: a source width of 10,000 with a target of 2 gives
    // (10,000 + 4,095) / 4,096 = 3 columns.
    return QSize(std::max(target.width(), (source.width() + maxCellSide - 1) / maxCellSide),
                 std::max(target.height(), (source.height() + maxCellSide - 1) / maxCellSide));
}

AreaReducer::AreaReducer(QSize source, QSize grid, Order order)
    : m_source(source)
    , m_grid(grid)
    , m_order(order)
{
    const qint64 openRows = order == Order::topDown ? 1 : grid.height();
    try {
        m_sums.assign(size_t(openRows * grid.width() * 4), 0);
    } catch (const std::bad_alloc&) {
        // m_result stays null, which is what makes isValid() false.
        return;
    }
    m_result = QImage(grid, Bitmap::standardFormat);
}

// The first source column (row) of a cell: the smallest x with x * cells / pixels >= cell.
qint64 AreaReducer::firstColumnOf(qint64 cell) const
{
    // With 10 columns in 4 cells, the cells start at 0, 3, 5 and 8, so their widths are 3, 2, 3
    // and 2.
    return (cell * m_source.width() + m_grid.width() - 1) / m_grid.width();
}

qint64 AreaReducer::firstRowOf(qint64 cell) const
{
    return (cell * m_source.height() + m_grid.height() - 1) / m_grid.height();
}

int AreaReducer::cellRowOf(int y) const
{
    return int(qint64(y) * m_grid.height() / m_source.height());
}

void AreaReducer::add(int y, const uchar* rgba, int firstX, int stepX)
{
    if (!isValid() || y < 0 || y >= m_source.height() || stepX < 1)
        return;
    const int cellRow = cellRowOf(y);
    if (m_order == Order::topDown) {
        for (; m_openRow < cellRow; ++m_openRow)
            finishRow(m_openRow);
    }
    quint32* sums = m_sums.data() + size_t(m_order == Order::topDown ? 0 : cellRow) * m_grid.width() * 4;
    qint64 cell = qint64(firstX) * m_grid.width() / m_source.width();
    qint64 nextCellAt = firstColumnOf(cell + 1);
    for (qint64 x = firstX; x < m_source.width(); x += stepX) {
        // A step can jump over several cells, so the boundary advances until it lies beyond x.
        while (x >= nextCellAt)
            nextCellAt = firstColumnOf(++cell + 1);
        const uchar* p = rgba + x * 4;
        const uint alpha = p[3];
        quint32* s = sums + cell * 4;
        if (alpha == 255) {
            for (int c = 0; c < 3; ++c)
                s[c] += p[c];
        } else {
            for (int c = 0; c < 3; ++c)
                s[c] += (p[c] * alpha * 2 + 255) / 510; // premultiplied, rounded as the decoder does
        }
        s[3] += alpha;
    }
}

void AreaReducer::finishRow(int cellRow)
{
    quint32* sums = m_sums.data() + size_t(m_order == Order::topDown ? 0 : cellRow) * m_grid.width() * 4;
    const qint64 rows = firstRowOf(cellRow + 1) - firstRowOf(cellRow);
    uchar* out = m_result.scanLine(cellRow);
    for (int cell = 0; cell < m_grid.width(); ++cell) {
        // The divisor comes from the cell's geometry, not from what was added, so a pixel that was
        // not given counts as transparent black.
        const quint64 count = quint64(firstColumnOf(cell + 1) - firstColumnOf(cell)) * quint64(rows);
        for (int c = 0; c < 4; ++c) {
            quint32& sum = sums[cell * 4 + c];
            out[cell * 4 + c] = uchar((sum + count / 2) / count);
            sum = 0;
        }
    }
}

QImage AreaReducer::result()
{
    if (!isValid())
        return {};
    if (m_order == Order::topDown) {
        for (; m_openRow < m_grid.height(); ++m_openRow)
            finishRow(m_openRow);
    } else {
        // finishRow() clears the sums, so in this order result() is to be called once: a second
        // pass would write zeros over the picture.
        for (int row = 0; row < m_grid.height(); ++row)
            finishRow(row);
    }
    return m_result;
}

} // namespace tarnwick
