#pragma once

#include <QString>
#include <QtGlobal>

namespace tarnwick {

// How a recording went, frame by frame.
struct RecordingStatistics {
    qint64 framesCaptured = 0;  // grabbed from the screen
    qint64 framesWritten = 0;   // encoded into the movie
    qint64 framesDropped = 0;   // not captured in time, or not taken by a busy encoder
    double encodeMillisecondsMedian = 0;  // per frame
    double encodeMilliseconds95 = 0;
    // How far the sound had to be moved at the end to stay with the picture (the sound
    // clock against the host clock), largest of the tracks; 0 without sound.
    double audioDriftMilliseconds = 0;

    friend bool operator==(const RecordingStatistics&, const RecordingStatistics&) = default;
};

// A finished movie.
struct RecordedVideo {
    QString url;  // the movie file's path
    double duration = 0;  // seconds, paused time left out
    int pixelWidth = 0;
    int pixelHeight = 0;
    RecordingStatistics statistics;

    friend bool operator==(const RecordedVideo&, const RecordedVideo&) = default;
};

} // namespace tarnwick
