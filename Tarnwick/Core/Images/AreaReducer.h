#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace tarnwick {

// Shrinks a picture that arrives a row at a time, so that a thumbnail never needs the whole
// picture in memory: each pixel of the result is the mean of the source pixels that fall into
// it (a box filter). Pixels come as straight-alpha RGBA and are averaged premultiplied, as the
// standard bitmap holds them.
//
// Rows given top-down cost one row of sums; rows in any order (an interlaced file) keep sums
// for the whole result, 16 bytes a pixel.
class AreaReducer {
public:
    enum class Order { topDown, any };

    // The size to reduce to on the way to `target` (no larger than `source`): at least
    // `target`, and small enough cells that their sums cannot overflow.
    static QSize gridFor(QSize source, QSize target);

    // `grid` from gridFor. isValid() is false when the memory cannot be had.
    AreaReducer(QSize source, QSize grid, Order order);

    bool isValid() const { return !m_result.isNull(); }

    // The pixels firstX, firstX + stepX, ... of row y, taken from a row as wide as the source.
    // Each source pixel is to be given exactly once; top-down rows come in increasing order.
    void add(int y, const uchar* rgba, int firstX = 0, int stepX = 1);

    // The standard bitmap of the means, once every pixel has been given.
    QImage result();

private:
    qint64 firstColumnOf(qint64 cell) const;
    qint64 firstRowOf(qint64 cell) const;
    int cellRowOf(int y) const;
    void finishRow(int cellRow);

    QSize m_source;
    QSize m_grid;
    Order m_order;
    std::vector<quint32> m_sums; // red, green, blue, alpha of each cell of the open rows
    QImage m_result;
    int m_openRow = 0; // top-down: the row of cells being summed
};

} // namespace tarnwick
