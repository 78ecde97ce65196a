/*
 * Finds the peak of float sound buffers and spaces out the measurements by the buffers' own times,
 * not by a clock.
 */
#include "Tarnwick/Platform/Media/AudioLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {

bool AudioLevelMeter::shouldReport(qint64 time)
{
    if (lastReport && time - *lastReport < reportInterval)
        return false;
    lastReport = time;
    return true;
}

float AudioLevelMeter::peak(const AudioSamples& samples)
{
    if (samples.format != AudioSamples::Format::float32)
        return 0;
    // The division drops an incomplete sample at the end. The bytes are copied out below because
    // they need not be aligned for float.
    const qsizetype count = samples.data.size() / qsizetype(sizeof(float));
    float result = 0;
    for (qsizetype i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, samples.data.constData() + i * sizeof(float), sizeof value);
        // NaN never wins the comparison.
        if (std::fabs(value) > result)
            result = std::fabs(value);
    }
    return std::min(result, 1.0f);
}

} // namespace tarnwick
