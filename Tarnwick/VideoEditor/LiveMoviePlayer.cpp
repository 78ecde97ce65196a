/*
 * Plays a movie with three threads: the main thread takes commands and shows pictures, videoLoop()
 * fills m_queue or answers a seek through m_seekPicture, and soundLoop() writes samples and
 * corrects m_clock. A command changes the shared fields under m_mutex, raises m_generation and
 * wakes both threads, which compare what they last saw with what is there now. present() then
 * takes pictures from the queue as the clock reaches them and sets its own timer for the next one.
 * m_mutex is not recursive, so currentTime(), pause(), seek() and scheduleNext(), which lock it
 * themselves, must be called without it.
 */
#include "Tarnwick/VideoEditor/LiveMoviePlayer.h"

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/MovieSound.h"
#include "Tarnwick/Platform/Media/SoundPlayback.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

// How often the main thread looks for a picture when none is queued.
constexpr int idleLookMs = 4;

} // namespace

LiveMoviePlayer::LiveMoviePlayer(const OwnSoundGate& gate, QObject* parent)
    : LiveMoviePlayer([] { return HostClock::now(); }, gate, parent)
{ }

LiveMoviePlayer::LiveMoviePlayer(PlaybackClock::HostTime host, const OwnSoundGate& gate, QObject* parent)
    : MoviePlaying(parent),
      m_clock(std::move(host)),
      m_gate(gate)
{
    // Single shot, because each present() picks the delay to the next one.
    m_presentTimer.setSingleShot(true);
    m_presentTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_presentTimer, &QTimer::timeout, this, &LiveMoviePlayer::present);
    // Whole milliseconds: 1000 / 30 gives 33.
    m_observeTimer.setInterval(1000 / observedPerSecond);
    connect(&m_observeTimer, &QTimer::timeout, this, [this] { emit timeObserved(currentTime()); });
    // Started last, since both loops use the mutex, the clock and the shared fields at once.
    m_video = std::thread([this] { videoLoop(); });
    m_sound = std::thread([this] { soundLoop(); });
}

LiveMoviePlayer::~LiveMoviePlayer()
{
    {
        // Set under the mutex, so that a thread between testing its condition and falling asleep
        // cannot miss the wake-up. Both threads are joined before the members they use are
        // destroyed.
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_video.join();
    m_sound.join();
}

void LiveMoviePlayer::setMovie(const QString& path)
{
    m_playing = false;
    m_waitingForSeek = false;
    m_picture = QImage();
    m_pictureTime = 0;
    m_clock.stopAt(0);
    {
        const std::lock_guard lock(m_mutex);
        m_path = path;
        // Raising m_movie makes both threads open the path again, even when it is the same one;
        // raising m_generation is what wakes the sound thread.
        ++m_movie;
        ++m_generation;
        m_queue.clear();
        m_seekPicture.reset();
        // A new movie starts with a seek to 0, so its first picture appears without play().
        m_seekTarget = path.isEmpty() ? std::nullopt : std::optional<double>(0);
        m_videoEnded = false;
        m_threadsPlaying = false;
        m_duration = 0;
    }
    m_wake.notify_all();
    emit pictureChanged();
    if (path.isEmpty()) {
        m_observeTimer.stop();
        m_presentTimer.stop();
    } else {
        m_observeTimer.start();
        m_presentTimer.start(idleLookMs);
    }
}

void LiveMoviePlayer::play()
{
    if (m_playing)
        return;
    m_playing = true;
    // Read before the lock and handed to the sound thread, so that sound and pictures start from
    // the same time.
    const double from = m_clock.now();
    {
        const std::lock_guard lock(m_mutex);
        m_threadsPlaying = true;
        m_soundFrom = from;
        ++m_generation;
        // The picture of an earlier seek is still being decoded: the clock stays stopped, and
        // present() starts it when that picture arrives.
        if (m_seekTarget)
            m_waitingForSeek = true;
    }
    if (!m_waitingForSeek)
        m_clock.runFrom(from);
    m_wake.notify_all();
    m_presentTimer.start(0);
}

void LiveMoviePlayer::pause()
{
    if (!m_playing && !m_waitingForSeek)
        return;
    m_playing = false;
    m_waitingForSeek = false;
    // currentTime() is held to the movie's length, so a clock that ran to 6.02 in a movie of 6
    // seconds stops at 6. It locks m_mutex, hence the call before the lock below.
    m_clock.stopAt(currentTime());
    {
        const std::lock_guard lock(m_mutex);
        m_threadsPlaying = false;
        ++m_generation;
    }
    m_wake.notify_all();
}

double LiveMoviePlayer::rate() const
{
    // Stays 1 while a seek during playback holds the clock for its picture.
    return m_playing ? 1 : 0;
}

void LiveMoviePlayer::requestSeek(double seconds)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_path.isEmpty())
            return;
        ++m_generation;
        // A newer target replaces one not yet decoded, so quick scrubbing does not pile up work.
        // The queue is emptied because its pictures belong to the old position.
        m_seekTarget = seconds;
        m_seekPicture.reset();
        m_queue.clear();
        m_videoEnded = false;
        m_soundFrom = seconds;
    }
    m_wake.notify_all();
}

void LiveMoviePlayer::seek(double seconds)
{
    seconds = std::max(0.0, seconds);
    // The clock stands at the target until the picture is there. When playing, m_waitingForSeek
    // makes present() run it on from the same time; when paused it simply stays.
    m_clock.stopAt(seconds);
    m_waitingForSeek = m_playing;
    requestSeek(seconds);
    m_presentTimer.start(0);
}

double LiveMoviePlayer::endTime() const
{
    const std::lock_guard lock(m_mutex);
    return m_duration;
}

double LiveMoviePlayer::currentTime() const
{
    const double end = endTime();
    const double now = std::max(0.0, m_clock.now());
    // A length of 0 means none is known, and then only the lower bound applies.
    return end > 0 ? std::min(now, end) : now;
}

void LiveMoviePlayer::setVolume(float volume)
{
    // Atomic, like m_muted: the sound thread reads it while writing, without m_mutex.
    m_volume = std::clamp(volume, 0.0f, 1.0f);
}

void LiveMoviePlayer::setMuted(bool muted)
{
    m_muted = muted;
}

void LiveMoviePlayer::setPictureBounds(QSize bounds)
{
    if (bounds.isEmpty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (bounds == m_bounds)
            return;
        m_bounds = bounds;
    }
    // The picture shown is made anew at the new size.
    if (!m_playing && !m_picture.isNull())
        seek(m_clock.now());
}

void LiveMoviePlayer::present()
{
    bool changed = false;
    bool ended = false;
    {
        const std::lock_guard lock(m_mutex);
        // A seek's picture is shown whether playing or paused, and without regard to the clock.
        if (m_seekPicture) {
            m_picture = std::move(m_seekPicture->image);
            m_pictureTime = m_seekPicture->time;
            m_seekPicture.reset();
            changed = true;
            // With another target already set, the clock goes on waiting for that one's picture.
            if (m_waitingForSeek && !m_seekTarget) {
                m_waitingForSeek = false;
                m_clock.runFrom(m_clock.now());
            }
        }
    }
    const double now = m_clock.now();
    if (m_playing && !m_waitingForSeek) {
        const std::lock_guard lock(m_mutex);
        m_statistics.dropped += std::exchange(m_passedOver, 0);
        // Of the pictures due, only the latest is worth showing, and only while it is on time.
        std::optional<MoviePicture> due;
        // The small allowance lets a picture due at this very moment through despite rounding.
        while (!m_queue.empty() && m_queue.front().time <= now + 1e-4) {
            if (due)
                ++m_statistics.dropped;
            due = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (due) {
            const bool late = due->time < now - lateAfter;
            // At now = 10, a picture of 9.9 is late, being before 9.95. With one of 9.8 on screen
            // it is dropped, as 9.8 is not before 9.75; with one of 9.7 on screen it is shown and
            // counted as late.
            if (late && m_pictureTime >= now - staleAfter) {
                ++m_statistics.dropped;
            } else {
                m_picture = std::move(due->image);
                m_pictureTime = due->time;
                ++m_statistics.shown;
                if (late)
                    ++m_statistics.late;
                changed = true;
            }
            // Room in the queue again: the video thread may be asleep because it was full.
            m_wake.notify_all();
        }
        // Without a known length, the movie ends with the time of the last picture shown.
        const double end = m_duration > 0 ? m_duration : m_pictureTime;
        // The last picture may be shown well before the sound is over, so the clock must reach the
        // end too.
        ended = m_queue.empty() && m_videoEnded && now >= end;
    }
    if (changed)
        emit pictureChanged();
    if (ended) {
        // Stopped by itself at the end: the rate is 0 and the clock stays there.
        pause();
        return;
    }
    scheduleNext(now);
}

void LiveMoviePlayer::scheduleNext(double now)
{
    // Nothing is due by the clock here, but a seek's picture may still come, so the timer keeps
    // looking.
    if (!m_playing || m_waitingForSeek) {
        m_presentTimer.start(idleLookMs);
        return;
    }
    const std::lock_guard lock(m_mutex);
    if (m_queue.empty()) {
        m_presentTimer.start(idleLookMs);
        return;
    }
    const double wait = m_queue.front().time - now;
    // Rounded down so as not to wake late: 0.0375 seconds gives 37 ms, and a present() that comes
    // too early just sets the timer again. The limit of 100 ms matters because a sound report can
    // move the clock during the wait.
    m_presentTimer.start(std::clamp(int(std::floor(wait * 1000)), 0, 100));
}

void LiveMoviePlayer::videoLoop()
{
    std::unique_ptr<MovieFrames> frames;
    quint64 opened = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A new movie or a seek is served even when paused; decoding ahead happens only during
        // playback, until the queue is full or the movie ends.
        m_wake.wait(lock, [this, &opened] {
            return m_quit || m_movie != opened || m_seekTarget
                   || (m_threadsPlaying && !m_videoEnded && m_queue.size() < queuedPictures);
        });
        if (m_quit)
            return;
        if (m_movie != opened) {
            opened = m_movie;
            const QString path = m_path;
            // Opening and decoding run unlocked, so that the main thread is not held up. Whatever
            // was read before must be compared again after locking.
            lock.unlock();
            auto made = path.isEmpty() ? CaptureResult<std::unique_ptr<MovieFrames>>(CaptureError::encodingFailed())
                                       : MovieFrames::open(path);
            frames = made ? std::move(made).value() : nullptr;
            const double duration = frames ? frames->duration() : 0;
            lock.lock();
            // setMovie() may have been called during the opening; then this length is stale and
            // the next round opens the newer movie.
            if (opened == m_movie) {
                m_duration = duration;
                if (!frames) {
                    m_seekTarget.reset();
                    m_videoEnded = true;
                }
            }
            continue;
        }
        if (!frames) {
            // Clearing the target and marking the end makes the wait condition false again;
            // otherwise the loop would spin without a movie.
            m_seekTarget.reset();
            m_videoEnded = true;
            continue;
        }
        const quint64 generation = m_generation;
        const QSize bounds = m_bounds;
        if (m_seekTarget) {
            const double target = *m_seekTarget;
            lock.unlock();
            std::optional<MoviePicture> picture = frames->pictureAt(target, bounds);
            lock.lock();
            // A seek to another time came in during decoding: this picture is thrown away and the
            // next round decodes the newer target.
            if (m_seekTarget == target) {
                m_seekTarget.reset();
                // A failed decode still hands over a null picture, because present() needs one to
                // let a waiting clock run.
                m_seekPicture = picture ? std::move(picture) : MoviePicture{QImage(), target};
                QMetaObject::invokeMethod(this, &LiveMoviePlayer::present, Qt::QueuedConnection);
            }
            continue;
        }
        lock.unlock();
        // Behind the clock, pictures whose time is over are decoded but not converted.
        const double now = m_clock.isRunning() ? m_clock.now() : 0;
        std::optional<MoviePicture> picture = frames->catchUpTo(now, bounds);
        lock.lock();
        // A pause or play also raises m_generation, but this picture is still the next in order
        // and is kept. Only a seek or another movie makes it useless.
        if (generation != m_generation && (m_seekTarget || m_movie != opened))
            continue;
        if (picture) {
            m_passedOver += picture->passedOver;
            m_queue.push_back(std::move(*picture));
        }
        else
            m_videoEnded = true;
    }
}

void LiveMoviePlayer::soundLoop()
{
    std::unique_ptr<MovieSound> sound;
    std::unique_ptr<SoundPlayback> speakers;
    bool triedSpeakers = false;
    quint64 opened = 0;
    quint64 generation = 0;
    qint64 written = 0;
    double from = 0;
    bool ended = false;
    // The speakers took nothing for a while; the pictures run on the host's clock meanwhile.
    bool stalled = false;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Sleeps through a pause, after the end of the track and without speakers; a change of
        // generation wakes it from each of these.
        m_wake.wait(lock, [&] {
            return m_quit || m_generation != generation || (m_threadsPlaying && sound && speakers && !ended);
        });
        if (m_quit)
            return;
        if (m_generation != generation) {
            generation = m_generation;
            from = m_soundFrom;
            const bool playing = m_threadsPlaying;
            const QString path = m_path;
            const quint64 movie = m_movie;
            lock.unlock();
            if (movie != opened) {
                opened = movie;
                auto made = path.isEmpty() ? CaptureResult<std::unique_ptr<MovieSound>>(CaptureError::encodingFailed())
                                           : MovieSound::open(path);
                sound = made ? std::move(made).value() : nullptr;
            }
            // The speakers are opened at the first playback of a movie with sound, and tried only
            // once for the life of the player.
            if (sound && playing && !triedSpeakers) {
                triedSpeakers = true;
                speakers = SoundPlayback::open("Brackwen video editor").playback;
            }
            // Drops what was written for the old position, so that it is not heard after the seek
            // or pause.
            if (speakers)
                speakers->flush();
            ended = !sound || !sound->seek(from);
            // Counts samples per channel since `from`; the two together give the movie time of the
            // last sample written, so they are always set together.
            written = 0;
            stalled = false;
            m_sounding = sound && speakers;
            // The generation may have changed again during the work, so the condition is tested
            // anew before any sound is read.
            lock.lock();
            continue;
        }
        if (!m_threadsPlaying)
            continue;
        lock.unlock();
        if (stalled) {
            // Waits a little at a time, so that a seek, a pause or the end is seen meanwhile.
            const SoundPlayback::State room = speakers->waitForRoom(std::chrono::milliseconds(100));
            // Without speakers this thread waits for the next command, and the clock runs on by
            // the host.
            if (room == SoundPlayback::State::failed)
                speakers.reset();
            if (room == SoundPlayback::State::playing) {
                // The sound picks up where the pictures are now.
                from = m_clock.now();
                speakers->flush();
                ended = !sound->seek(from);
                written = 0;
                stalled = false;
                m_sounding = true;
            }
            lock.lock();
            continue;
        }
        const std::vector<float> samples = sound->read();
        if (samples.empty()) {
            // The sound may be shorter than the pictures; the clock then runs on without reports.
            ended = true;
            lock.lock();
            continue;
        }
        // Asked for every piece as it goes out: one read may give seconds of sound, which must
        // not keep playing once the gate closes or the sound is muted.
        const auto gain = [this] { return m_muted || !m_gate.isOpen() ? 0.0f : m_volume.load(); };
        // Samples are interleaved, one float for each channel.
        const size_t count = samples.size() / MovieSound::channels;
        const SoundPlayback::State state = speakers->write(samples.data(), count, gain);
        if (state == SoundPlayback::State::playing)
            written += qint64(count);
        else if (state == SoundPlayback::State::failed)
            speakers.reset();
        stalled = state == SoundPlayback::State::stalled;
        m_sounding = state == SoundPlayback::State::playing;
        lock.lock();
        // The sample heard now is the last one written less what is still under way: one second
        // written from 10, with a latency of 0.2, sets the clock to 10.8. After a change of
        // generation the sum belongs to the old position and must not move the clock.
        if (speakers && !stalled && generation == m_generation)
            m_clock.heard(from + double(written) / MovieSound::sampleRate - speakers->latency());
    }
}

} // namespace tarnwick
