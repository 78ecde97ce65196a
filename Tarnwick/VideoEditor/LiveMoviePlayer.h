#pragma once

#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/VideoEditor/MoviePlaying.h"
#include "Tarnwick/VideoEditor/PlaybackClock.h"

#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnwick {

// The video editor's player: one thread decodes pictures ahead at the size they are shown,
// another decodes the sound into a PulseAudio stream whose position is the clock; the main
// thread shows each picture when the clock reaches it. Every sound track is heard, mixed. A
// movie without sound, or a desktop without a sound server, plays on the host's clock, as
// does one whose speakers stall: its sound comes back where the pictures are once they take
// more. While the gate is held the sound plays on silently: the clock runs as before.
class LiveMoviePlayer final : public MoviePlaying {
    Q_OBJECT

public:
    // Pictures decoded ahead of the one shown.
    static constexpr size_t queuedPictures = 8;

    // A picture this far behind the clock is dropped rather than shown...
    static constexpr double lateAfter = 0.05;
    // ...unless the one on screen is this far behind: a slow machine still shows motion.
    static constexpr double staleAfter = 0.25;

    struct Statistics {
        qint64 shown = 0;
        // Pictures whose time passed before they could be shown: dropped after decoding, or
        // decoded without being converted while catching up.
        qint64 dropped = 0;
        // Pictures shown more than lateAfter behind their time (only when the one on screen
        // was stale).
        qint64 late = 0;
    };

    explicit LiveMoviePlayer(const OwnSoundGate& gate, QObject* parent = nullptr);
    // `host`: the steady clock that runs playback between the sound's reports (and without sound).
    LiveMoviePlayer(PlaybackClock::HostTime host, const OwnSoundGate& gate, QObject* parent = nullptr);
    ~LiveMoviePlayer() override;

    void setMovie(const QString& path) override;
    void play() override;
    void pause() override;
    double rate() const override;
    void seek(double seconds) override;
    double currentTime() const override;
    void setVolume(float volume) override;
    void setMuted(bool muted) override;
    QImage picture() const override { return m_picture; }
    void setPictureBounds(QSize bounds) override;

    Statistics statistics() const { return m_statistics; }
    // Whether sound reaches the speakers (false without a sound track or a sound server, and
    // while the speakers take nothing).
    bool isSounding() const { return m_sounding; }

private:
    void present();
    void scheduleNext(double now);
    void videoLoop();
    void soundLoop();
    void requestSeek(double seconds);
    double endTime() const;

    PlaybackClock m_clock;
    const OwnSoundGate& m_gate;
    QTimer m_presentTimer;
    QTimer m_observeTimer;
    QImage m_picture;
    double m_pictureTime = 0;
    Statistics m_statistics;
    bool m_playing = false;
    // A seek while playing holds the clock until its picture is there.
    bool m_waitingForSeek = false;

    // Shared with the threads, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    QString m_path;
    // Every setMovie, so a file replaced under the same name is opened again.
    quint64 m_movie = 0;
    quint64 m_generation = 0;  // every movie, seek and pause
    std::optional<double> m_seekTarget;
    std::optional<MoviePicture> m_seekPicture;
    std::deque<MoviePicture> m_queue;
    qint64 m_passedOver = 0;  // by the decoding thread, not yet counted as dropped
    bool m_videoEnded = false;
    bool m_threadsPlaying = false;
    double m_soundFrom = 0;  // where the sound starts after a change of generation
    QSize m_bounds{1280, 720};
    double m_duration = 0;

    std::atomic<float> m_volume{1};
    std::atomic<bool> m_muted{false};
    std::atomic<bool> m_sounding{false};

    std::thread m_video;
    std::thread m_sound;
};

} // namespace tarnwick
