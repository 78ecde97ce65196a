#pragma once

#include "Tarnwick/VideoEditor/MovieInspecting.h"

#include <QThreadPool>

#include <memory>
#include <mutex>

namespace tarnwick {

class MovieFrames;

// MovieInspecting over MovieFrames, on a worker thread of its own. The movie last read stays
// open, so the fourteen thumbnails of a timeline cost one opening; facts() opens it afresh.
class LiveMovieInspector final : public MovieInspecting {
public:
    LiveMovieInspector();
    ~LiveMovieInspector() override;

    QCoro::Task<std::optional<Facts>> facts(QString movie) override;
    QCoro::Task<std::optional<QImage>> thumbnail(QString movie, double seconds, double tolerance,
                                                 QSize maxSize) override;

private:
    // The open reader of the movie, opened when it is another one; null when unreadable.
    MovieFrames* reader(const QString& movie);

    QThreadPool m_worker;
    std::mutex m_mutex;
    QString m_movie;
    std::unique_ptr<MovieFrames> m_reader;
};

} // namespace tarnwick
