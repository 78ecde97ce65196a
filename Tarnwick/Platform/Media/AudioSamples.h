#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tarnwick {

// One buffer of interleaved sound as the sound server handed it over.
struct AudioSamples {
    enum class Format { float32, signed16 };

    Format format = Format::float32;
    int channels = 1;
    int sampleRate = 48000;
    qint64 time = 0;  // host clock (HostClock), microseconds, of the first sample
    // What the sound server reported for this very buffer, when it did; `time` is the steady
    // stamp made from such reports. Their difference is how far the stamp strays.
    std::optional<qint64> serverTime;
    QByteArray data;

    int bytesPerFrame() const { return channels * (format == Format::float32 ? 4 : 2); }
    qint64 frameCount() const { return channels > 0 ? data.size() / bytesPerFrame() : 0; }
    // Host time just after the last sample.
    qint64 endTime() const { return sampleRate > 0 ? time + frameCount() * 1'000'000 / sampleRate : time; }
};

} // namespace tarnwick
