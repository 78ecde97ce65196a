#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tarnwick {

// Output settings of the encoders the recorder and the video export share.
struct MediaFormats {
    struct Aac {
        QByteArray encoder = "aac";  // FFmpeg's native AAC encoder
        int sampleRate = 48000;
        int channels = 2;
        qint64 bitRate = 160'000;
        friend bool operator==(const Aac&, const Aac&) = default;
    };

    // AAC at 96,000 bits per second for one channel and 160,000 for more. The rate is the
    // given one when AAC can carry it, otherwise the next rate AAC has above it (the highest
    // for anything beyond): the sound is resampled to it rather than the movie failing.
    static Aac aac(int channels, double sampleRate);
};

} // namespace tarnwick
