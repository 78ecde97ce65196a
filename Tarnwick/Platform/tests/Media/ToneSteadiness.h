#pragma once

#include <iosfwd>
#include <vector>

namespace tarnwick::testing {

// How steadily a pure tone runs through decoded sound: the spans between its rising zero
// crossings, each crossing placed between its two samples. A stretched stretch of sound shows
// as a longer period; sound lost or repeated shows as one period that jumps.
struct ToneSteadiness {
    int periods = 0;
    // Samples; the median, so that a few jumps do not hide how long the sound between them runs.
    double period = 0;
    // The largest difference of one period from the tone's true one, in samples.
    double largestJump = 0;
    // Periods off by more than half a sample.
    int jumps = 0;

    // `samples` hold the tone alone, measured from where it begins to sound until it ends (a
    // few periods aside at either end); `truePeriod` in samples.
    static ToneSteadiness measure(const std::vector<float>& samples, double truePeriod);
    // How far the period is from the true one, as a share of it.
    double periodError(double truePeriod) const;
    // Jumps in so many periods, scaled from all that were measured.
    double jumpsPer(int count) const;
};

std::ostream& operator<<(std::ostream& out, const ToneSteadiness& tone);

} // namespace tarnwick::testing
