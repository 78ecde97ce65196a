#pragma once

#include <QHashFunctions>

#include <cmath>
#include <limits>

namespace tarnwick {

// A whole number of pixels from an already floored, ceiled or rounded value. Absurd geometry
// (NaN, or beyond the range of int) must not overflow the conversion: NaN gives 0 and
// anything out of range saturates.
inline int saturatedPixel(double whole)
{
    if (std::isnan(whole))
        return 0;
    if (whole <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (whole >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(whole);
}

// Pixels of one display's captured image: origin at its top-left corner, y growing down.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline size_t qHash(const PixelRect& r, size_t seed = 0)
{
    return qHashMulti(seed, r.x, r.y, r.width, r.height);
}

} // namespace tarnwick
