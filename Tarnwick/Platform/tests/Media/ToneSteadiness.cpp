#include "Tarnwick/Platform/tests/Media/ToneSteadiness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>

namespace tarnwick::testing {

ToneSteadiness ToneSteadiness::measure(const std::vector<float>& samples, double truePeriod)
{
    // Where the tone sounds, its onset and its end left to the coder: a source may begin late.
    const auto louder = [&samples](float level) { return [level](float s) { return std::abs(s) > level; }; };
    float loudest = 0;
    for (const float s : samples)
        loudest = std::max(loudest, std::abs(s));
    const auto first = std::find_if(samples.begin(), samples.end(), louder(loudest / 4));
    const auto last = std::find_if(samples.rbegin(), samples.rend(), louder(loudest / 4));
    // 100 ms of sound at 48 kHz (the coder smears a tone that starts or stops at once over a
    // few of its frames), or a few periods of a deep tone.
    const size_t settle = size_t(std::max(4 * truePeriod, 4800.0));
    const size_t begin = size_t(first - samples.begin()) + settle;
    const size_t end = samples.size() - size_t(last - samples.rbegin());
    std::vector<double> crossings;
    for (size_t i = begin + 1; i + settle < end; ++i) {
        const double before = samples[i - 1];
        const double after = samples[i];
        if (before < 0 && after >= 0)
            crossings.push_back(double(i - 1) + before / (before - after));
    }
    ToneSteadiness tone;
    if (crossings.size() < 2)
        return tone;
    std::vector<double> spans;
    for (size_t i = 1; i < crossings.size(); ++i) {
        const double span = crossings[i] - crossings[i - 1];
        const double off = std::abs(span - truePeriod);
        tone.largestJump = std::max(tone.largestJump, off);
        tone.jumps += off > 0.5 ? 1 : 0;
        spans.push_back(span);
    }
    tone.periods = int(spans.size());
    std::nth_element(spans.begin(), spans.begin() + std::ptrdiff_t(spans.size() / 2), spans.end());
    tone.period = spans[spans.size() / 2];
    return tone;
}

double ToneSteadiness::periodError(double truePeriod) const
{
    return std::abs(period - truePeriod) / truePeriod;
}

double ToneSteadiness::jumpsPer(int count) const
{
    return periods > 0 ? double(jumps) * count / periods : 0;
}

std::ostream& operator<<(std::ostream& out, const ToneSteadiness& tone)
{
    return out << "period " << tone.period << " samples over " << tone.periods << " periods, largest jump "
               << tone.largestJump << ", " << tone.jumps << " jumps over half a sample";
}

} // namespace tarnwick::testing
