#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarnwick {

// What the video editor learns of a movie before it shows it: its length, whether it has
// sound, and thumbnails for the timeline. Answers arrive on the main thread.
class MovieInspecting {
public:
    struct Facts {
        double duration = 0;  // seconds; not finite when the movie does not say
        bool hasAudio = false;
    };

    virtual ~MovieInspecting() = default;

    // Nothing when the movie cannot be read.
    virtual QCoro::Task<std::optional<Facts>> facts(QString movie) = 0;
    // A picture within `tolerance` seconds of the time, at most `maxSize` large.
    virtual QCoro::Task<std::optional<QImage>> thumbnail(QString movie, double seconds, double tolerance,
                                                         QSize maxSize) = 0;
};

} // namespace tarnwick
