#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

namespace tarnwick {

// The player that previews a movie: plays, pauses and seeks exactly, shows one picture at a
// time and reports where it is thirty times a second. At the end of the movie it pauses by
// itself (its rate becomes 0). Main thread.
class MoviePlaying : public QObject {
    Q_OBJECT

public:
    // Every report of timeObserved() is this far apart.
    static constexpr int observedPerSecond = 30;

    using QObject::QObject;

    // The movie to play; an empty path leaves the player without one.
    virtual void setMovie(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // 1 while playing, 0 when paused or stopped at the end.
    virtual double rate() const = 0;
    // Exactly to the time, in seconds; playback goes on from there when it was on.
    virtual void seek(double seconds) = 0;
    virtual double currentTime() const = 0;
    // 0 to 1.
    virtual void setVolume(float volume) = 0;
    virtual void setMuted(bool muted) = 0;
    // The picture to show now; null before the first.
    virtual QImage picture() const = 0;
    // How large pictures are wanted, in pixels (the view's size).
    virtual void setPictureBounds(QSize bounds) = 0;

signals:
    void pictureChanged();
    // The player's time, observedPerSecond times a second while it has a movie.
    void timeObserved(double seconds);
};

} // namespace tarnwick
