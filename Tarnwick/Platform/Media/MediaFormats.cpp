/*
 * Chooses AAC encoder settings, fitting the sample rate to one that AAC offers.
 */
#include "Tarnwick/Platform/Media/MediaFormats.h"

#include <array>
#include <cmath>

namespace tarnwick {

namespace {

// The MPEG-4 sampling-frequency table, rising.
constexpr std::array<int, 13> aacRates{7350, 8000, 11025, 12000, 16000, 22050, 24000,
                                       32000, 44100, 48000, 64000, 88200, 96000};

int aacRateFor(double sampleRate)
{
    // Written as a negation so that NaN falls in here along with zero and negative rates.
    if (!(sampleRate > 0))
        return 48000;
    for (const int rate : aacRates) {
        // The fraction is dropped first, so 44,100.5 stays at 44,100 while 50,000 moves up to
        // 64,000.
        if (rate >= std::floor(sampleRate))
            return rate;
    }
    return aacRates.back();
}

} // namespace

MediaFormats::Aac MediaFormats::aac(int channels, double sampleRate)
{
    return Aac{"aac", aacRateFor(sampleRate), channels, channels == 1 ? 96'000 : 160'000};
}

} // namespace tarnwick
