#pragma once

#include "Tarnwick/Core/Settings/RecordingSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct AVFrame;
class QImage;

namespace tarnwick::testing {

// Small movies made for the tests with the recorder's own writer: every picture shows its
// number as 16 black or white blocks across the top, and each sound track plays a tone.
struct FixtureMovie {
    QString path;
    int width = 320;
    int height = 240;
    int framesPerSecond = 30;
    double seconds = 2;
    int keyFrameInterval = 30;
    RecordingSettings::Codec codec = RecordingSettings::Codec::h264;
    // Per sound track, the tone's peak (0 to 1); none: a silent movie without sound.
    std::vector<double> tones;
    // The tones begin here (seconds); the sound before is silence.
    double toneFrom = 0;
    // Per sound track, the tone's frequency in Hz; 440 for a track without one.
    std::vector<double> pitches;
    // Per sound track, the name it is written with; none for a track without one.
    std::vector<QByteArray> trackNames;
    // false leaves the movie as a crash would: its last fragment unfinished.
    bool finished = true;
    // Pictures left out, as a busy machine leaves gaps: the picture before stays on screen
    // until the next one, while the sound goes on.
    struct Gap {
        int first = 0;  // the number of the first picture left out
        int count = 0;
    };
    Gap gap;

    // False when the movie could not be written.
    bool write() const;

    // The number a decoded picture shows; nothing when the blocks cannot be read.
    static std::optional<int> counter(const AVFrame& picture);
    // The numbers of every picture of a movie, in order; nothing when it cannot be decoded.
    static std::optional<std::vector<int>> counters(const QString& path);
};

// The number a decoded and converted picture of a fixture movie shows in its row of blocks
// across the top; nothing when the blocks cannot be read.
std::optional<int> counterOf(const QImage& picture);

// A copy of the movie whose video is shown turned clockwise by `degrees`.
bool writeTurned(const QString& source, const QString& destination, int degrees);

} // namespace tarnwick::testing
