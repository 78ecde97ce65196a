#pragma once

#include "Tarnwick/Core/Settings/RecordingSettings.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tarnwick {

// How the screen is encoded: the codec, the bit rate and the key-frame spacing that the
// recording settings ask for, and an encoder preset fast enough for the processors at hand.
// Colours are always tagged BT.709 (primaries, transfer and matrix) with video range.
struct VideoEncoderSettings {
    static constexpr double maxKeyFrameIntervalDuration = 0.5;  // seconds

    QByteArray encoder;  // FFmpeg's encoder name: "libx264" or "libx265"
    int width = 0;
    int height = 0;
    int framesPerSecond = 30;
    qint64 bitRate = 0;  // average, bits per second
    int maxKeyFrameInterval = 1;  // frames
    std::optional<QByteArray> profile;  // H.264 only: High, level chosen by the encoder
    QByteArray preset;  // the encoder's speed preset
    int cores = 1;  // the processors the encoder may run on

    // `cores`: the processors this process may run on.
    static VideoEncoderSettings make(int width, int height, const RecordingSettings& settings,
                                     int cores = availableCores());
    static int availableCores();

    // The settings to try when these did not keep up with the screen: x264's next faster
    // preset, then half the frame rate at the fastest preset, never below `minFramesPerSecond`;
    // nothing when there is no lighter one. `settings` are those these were made from.
    static constexpr int minFramesPerSecond = 10;
    std::optional<VideoEncoderSettings> lighter(const RecordingSettings& settings) const;

    friend bool operator==(const VideoEncoderSettings&, const VideoEncoderSettings&) = default;
};

} // namespace tarnwick
