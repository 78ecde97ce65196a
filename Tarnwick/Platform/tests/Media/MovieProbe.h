#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick::testing {

// What ffprobe and ffmpeg read from a movie file.
struct MovieProbe {
    struct Frame {
        double time = 0;  // presentation time, seconds
        bool key = false;
    };

    // Streams and format as ffprobe's JSON; empty when ffprobe cannot read the file.
    static QJsonObject describe(const QString& path);
    // The video stream's frames in presentation order.
    static std::vector<Frame> videoFrames(const QString& path);
    // Every picture of the video track in presentation order, decoded to RGB; the size is
    // the track's.
    static std::vector<QImage> pictures(const QString& path, QSize size);
    // The loudest sample of the n-th sound track in dB (0 is full scale); nothing when unreadable.
    static std::optional<double> maxVolume(const QString& path, int soundTrack);
    // When the first sound track first plays a sample louder than `level` (0 to 1), in seconds
    // from the movie's start, as a player hears it; nothing when it never does or is unreadable.
    static std::optional<double> soundOnset(const QString& path, float level);
    // The n-th sound track decoded to mono 32-bit float samples at 48 kHz, from `from` seconds
    // on for `seconds` (all of it when 0); empty when unreadable.
    static std::vector<float> sound(const QString& path, int soundTrack, double from = 0, double seconds = 0);
    // The amplitude (0 to 1 for a full-scale sine) of the tone at `frequency` Hz in samples at
    // `rate` taken every `stride`-th value from `offset` on.
    static double toneLevel(const std::vector<float>& samples, int rate, double frequency, int stride = 1,
                            int offset = 0);
    // How many movie fragments (moof boxes) the file holds.
    static int fragmentCount(const QString& path);
    // The encoder's option text that x264 writes into the stream ("... keyint=15 ... bitrate=...").
    static QString x264Options(const QString& path);
    // The n-th stream of describe()'s streams of that kind ("video", "audio").
    static QJsonObject stream(const QJsonObject& description, const QString& kind, int n = 0);
};

} // namespace tarnwick::testing
