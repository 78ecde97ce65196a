#pragma once

#include <QtGlobal>

#include <vector>

namespace tarnwick {

// Linear resampling of a line of samples: the two source samples nearest to a destination
// sample's centre, and the share of the second in 1/256.
struct LinearTap {
    int near = 0;
    int far = 0;
    quint32 weight = 0;
};

// One tap per destination sample; both counts at least 1.
std::vector<LinearTap> linearTaps(int destination, int source);

} // namespace tarnwick
