#include "Tarnwick/VideoEditor/LiveMovieInspector.h"

#include "Tarnwick/Platform/Media/MovieFrames.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tarnwick {

LiveMovieInspector::LiveMovieInspector()
{
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("Movie inspector"));
}

LiveMovieInspector::~LiveMovieInspector()
{
    m_worker.waitForDone();
}

MovieFrames* LiveMovieInspector::reader(const QString& movie)
{
    if (movie != m_movie || !m_reader) {
        m_movie = movie;
        // One decoding thread: thumbnails are small and the player decodes beside them.
        auto opened = MovieFrames::open(movie, 1);
        m_reader = opened ? std::move(opened).value() : nullptr;
    }
    return m_reader.get();
}

QCoro::Task<std::optional<MovieInspecting::Facts>> LiveMovieInspector::facts(QString movie)
{
    // Awaited by name: g++ 12 destroys a temporary in a co_await expression twice.
    QFuture<std::optional<Facts>> work = QtConcurrent::run(&m_worker, [this, movie]() -> std::optional<Facts> {
        const std::lock_guard lock(m_mutex);
        // A load starts here: the file may have been replaced under the same name since.
        m_reader.reset();
        const MovieFrames* frames = reader(movie);
        if (!frames)
            return std::nullopt;
        return Facts{frames->duration(), frames->hasSound()};
    });
    const std::optional<Facts> facts = co_await work;
    co_return facts;
}

QCoro::Task<std::optional<QImage>> LiveMovieInspector::thumbnail(QString movie, double seconds, double tolerance,
                                                                 QSize maxSize)
{
    QFuture<std::optional<QImage>> work = QtConcurrent::run(&m_worker, [this, movie, seconds, tolerance, maxSize]() -> std::optional<QImage> {
        const std::lock_guard lock(m_mutex);
        MovieFrames* frames = reader(movie);
        if (!frames)
            return std::nullopt;
        std::optional<MoviePicture> picture = frames->pictureNear(seconds, tolerance, maxSize);
        if (!picture)
            return std::nullopt;
        return std::move(picture->image);
    });
    std::optional<QImage> image = co_await work;
    co_return image;
}

} // namespace tarnwick
