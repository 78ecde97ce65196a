#pragma once

#include <QHashFunctions>

namespace tarnwick {

// A selection handle: the two ends and the curve handle of arrows and lines (`end` is also
// the pointer handle of labels and counters), then the corners and edge midpoints of a
// rectangle, top meaning the smaller y.
enum class Handle { start, end, control, topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

inline size_t qHash(Handle handle, size_t seed = 0)
{
    return ::qHash(int(handle), seed);
}

} // namespace tarnwick
