/*
 * Maps each destination sample's centre back to a source position, split into two neighbours and a
 * weight.
 */
#include "Tarnwick/Core/Stitching/LinearTap.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

std::vector<LinearTap> linearTaps(int destination, int source)
{
    std::vector<LinearTap> taps(static_cast<size_t>(std::max(destination, 0)));
    const double ratio = double(source) / destination;
    for (int i = 0; i < destination; ++i) {
        // Enlarging 2 samples to 4 puts the first centre at -0.25, which the clamp raises to 0.
        const double at = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(source - 1));
        const int near = int(at);
        // The weight can round up to 256, which is all far.
        taps[size_t(i)] = {near, std::min(near + 1, source - 1), quint32(std::lround((at - near) * 256))};
    }
    return taps;
}

} // namespace tarnwick
