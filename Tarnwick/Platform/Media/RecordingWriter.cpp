/*
 * Turns the pictures and sound of one recording into a movie file. Public calls mostly post work
 * to one serial queue, so the movie, the pause timeline and the failure state need no lock; the
 * end time, frame rate and frame counts are atomics because other threads use them too. The first
 * usable picture opens the movie, warmed up beforehand or on the spot, and sound arriving earlier
 * only feeds the level meter. Stamps go from host time to time without pauses, then to time since
 * the first picture. A failure or a finish stops further writing until a reset.
 */
#include "Tarnwick/Platform/Media/RecordingWriter.h"

#include "Tarnwick/Platform/Media/MovieFile.h"
#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"

#include <QFile>

#include <algorithm>

namespace tarnwick {

namespace {

// Takes its own copy because nth_element reorders the values. The index is rounded down: four
// values at 0.5 give index 2, the upper of the middle two, and ten at 0.95 give index 9, the
// largest. The cap on the index keeps a fraction of 1 inside the vector.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(index), values.end());
    return values[index];
}

} // namespace

// The last two initialisers read m_settings, not the parameter, which has been moved from by then.
// This relies on m_settings being declared before both members in the class.
RecordingWriter::RecordingWriter(QString path, int width, int height, RecordingSettings settings, int soundRate,
                                 Events events)
    : m_path(std::move(path)), m_width(width), m_height(height), m_settings(std::move(settings)),
      m_soundRate(soundRate), m_events(std::move(events)),
      m_maxPendingFrames(pendingFrameLimit(width, height, m_settings.framesPerSecond)),
      m_framesPerSecond(int(std::clamp<qint64>(m_settings.framesPerSecond, 1, 240)))
{
}

// At 60 fps a quarter second is 15 frames. 1920x1080 takes 3,110,400 bytes a frame, so memory
// allows 43 and the limit is 15; at 3840x2160 memory allows 10, which wins. At 7680x4320 memory
// allows only 2, but the floor of 6 applies to both sides and the limit is 6.
int RecordingWriter::pendingFrameLimit(int width, int height, qint64 framesPerSecond)
{
    constexpr int fewest = 6;
    constexpr double mostBytes = 128.0 * 1024 * 1024;
    // Planar 4:2:0: a byte and a half per pixel.
    const double frameBytes = std::max(1.0, 1.5 * std::max(1, width) * std::max(1, height));
    // Adding 3 rounds the quarter up: 30 fps gives 8 frames, not 7.
    const int quarterSecond = int((std::clamp<qint64>(framesPerSecond, 1, 240) + 3) / 4);
    const int byMemory = std::max(1, int(mostBytes / frameBytes));
    return std::min(std::max(fewest, quarterSecond), std::max(fewest, byMemory));
}

// Defined here, where MovieFile is a complete type; the header only declares it, and the
// unique_ptr members need the full type to delete it.
RecordingWriter::~RecordingWriter() = default;

bool RecordingWriter::offerVideo(VideoFrame frame)
{
    ++m_framesCaptured;
    // The place is claimed before the test, so concurrent offers cannot both take the last one.
    // fetch_add returns the count before this frame: with a limit of 15, an old value of 14 is
    // accepted and 15 is refused, its claim handed back.
    if (m_pendingFrames.fetch_add(1) >= m_maxPendingFrames) {
        --m_pendingFrames;
        ++m_framesDropped;
        fellBehind(frame.time);
        return false;
    }
    m_queue.post([this, frame = std::move(frame)] {
        writeVideo(frame);
        // Released only after the write, so the frame being encoded still counts towards the
        // limit.
        --m_pendingFrames;
    });
    return true;
}

// Counts refusals in a sliding second measured by the frames' own stamps, not by the clock. At 60
// fps the tenth refusal within a second lowers the rate to 30; at 30 it takes five.
void RecordingWriter::fellBehind(qint64 time)
{
    m_turnedAway.push_back(time);
    while (!m_turnedAway.empty() && m_turnedAway.front() <= time - 1'000'000)
        m_turnedAway.pop_front();
    const int rate = m_framesPerSecond;
    const int half = rate / 2;
    if (int(m_turnedAway.size()) < fallingBehindFrames(rate) || half < VideoEncoderSettings::minFramesPerSecond)
        return;
    // The refusals so far belong to the old rate; left in, they could halve the new one at once.
    m_turnedAway.clear();
    m_framesPerSecond = half;
    m_log.warn(QStringLiteral("The encoder fell behind: recording at %1 fps from here instead of %2").arg(half).arg(rate));
}

void RecordingWriter::offerSound(SoundSource source, AudioSamples samples)
{
    m_queue.post([this, source, samples = std::move(samples)] { writeSound(source, samples); });
}

void RecordingWriter::prepare(std::function<void()> ready, CancellationToken stop)
{
    m_queue.post([this, ready = std::move(ready), stop = std::move(stop)] {
        // The encoders' threads, started from this one, are raised with it.
        if (!m_queueRaised) {
            m_queueRaised = true;
            m_log.info(QStringLiteral("Recording threads: ") + ThreadPriority().raise(ProcessThreads::current()).describe());
        }
        // A movie already open or already warmed up is left alone, so repeated calls do no second
        // warm-up. The error is dropped because begin() tries again when nothing is prepared, and
        // reports what it meets.
        if (!m_file && !m_prepared && !stop.isCancelled()) {
            QString ignored;
            m_prepared = prepared(&ignored, stop);
        }
        if (ready)
            ready();
    });
}

void RecordingWriter::retarget(QString path)
{
    m_queue.post([this, path = std::move(path)] {
        // Once the file is open the call has no effect, and the movie stays at its first path.
        if (m_file)
            return;
        m_path = path;
        // The prepared movie was given the old path when it was made, so it has to be told as
        // well.
        if (m_prepared)
            m_prepared->retarget(m_path);
    });
}

void RecordingWriter::setPaused(bool paused, qint64 at)
{
    m_queue.post([this, paused, at] {
        if (paused)
            m_timeline.pause(at);
        else
            m_timeline.resume(at);
    });
}

void RecordingWriter::reset(std::function<void()> done)
{
    m_queue.post([this, done = std::move(done)] {
        doReset();
        if (done)
            done();
    });
}

void RecordingWriter::finish(qint64 at, Completion completion)
{
    // Set before posting: frames still queued ahead of doFinish() and stamped at or after the end
    // are then skipped instead of encoded.
    endAt(at);
    m_queue.post([this, at, completion = std::move(completion)] { doFinish(at, completion); });
}

// Sends the event on the caller's thread and records no failure, so what was written so far can
// still be finished into a movie.
void RecordingWriter::captureStopped(const QString& reason)
{
    m_events(RecordingEvent{RecordingEvent::Interrupted{reason}});
}

void RecordingWriter::writeVideo(const VideoFrame& frame)
{
    const auto shifted = m_timeline.shifted(frame.time);
    // The end is compared with the unshifted stamp, since both are host times; the shifted one
    // would run behind by the length of the pauses.
    if (!shifted || m_failure || m_finished || !frame.picture || frame.time >= m_endAt)
        return;
    if (!m_file)
        begin(*shifted);
    // begin() has already reported why there is no movie.
    if (!m_file)
        return;
    // With the first picture at 5 s and a pause from 8 s to 10 s, a picture stamped 11 s shifts to
    // 9 s and lands at 4 s in the movie.
    if (auto failed = m_file->writeVideo(*frame.picture, *shifted - *m_startTime))
        fail(*failed);
}

void RecordingWriter::writeSound(SoundSource source, const AudioSamples& samples)
{
    // Levels flow before the movie begins and while paused: the user sees the microphone live.
    if (source == SoundSource::microphone && m_meter.shouldReport(samples.time))
        m_events(RecordingEvent{RecordingEvent::MicrophoneLevel{AudioLevelMeter::peak(samples)}});
    // Sound never opens a movie.
    const std::optional<size_t> track = trackOf(source);
    // The rate check also protects slice(), which divides by it.
    if (!m_file || m_failure || m_finished || !track || samples.sampleRate <= 0)
        return;
    // Every sample is judged by its own time: the part of a buffer inside a pause or from the
    // end on stays out, the rest keeps its place.
    const qint64 end = std::min<qint64>(samples.endTime(), m_endAt);
    qint64 from = samples.time;
    // Each round writes one stretch between pauses. A buffer from 0 to 20 ms with a pause from 5
    // to 12 ms is written as 0 to 5 and 12 to 20, the second part following directly on the first
    // in movie time.
    while (from < end) {
        const std::optional<qint64> live = m_timeline.liveFrom(from);
        if (!live || *live >= end)
            return;
        const qint64 until = std::min(end, m_timeline.liveUntil(*live));
        const AudioSamples part = slice(samples, *live, until);
        if (part.frameCount() > 0) {
            // `live` lies outside every pause; the part begins within a sample of it.
            const qint64 shifted = *m_timeline.shifted(*live) + (part.time - *live);
            if (auto failed = m_file->writeSound(*track, part, shifted - *m_startTime))
                return fail(*failed);
        }
        from = until;
    }
}

AudioSamples RecordingWriter::slice(const AudioSamples& samples, qint64 from, qint64 until)
{
    // The nearest frame: host times are whole microseconds, most buffers are not, and a time
    // a hair short of a frame (the buffer's own end) still means that frame.
    const auto frameAt = [&](qint64 time) {
        // Adding half a million rounds to the nearest frame. 1024 frames at 48,000 Hz last
        // 21,333.3 µs; the whole number 21,333 would otherwise give frame 1023 and lose the last
        // one.
        const qint64 frame = ((time - samples.time) * samples.sampleRate + 500'000) / 1'000'000;
        return std::clamp<qint64>(frame, 0, samples.frameCount());
    };
    const qint64 first = frameAt(from);
    const qint64 shift = first * 1'000'000 / samples.sampleRate;
    AudioSamples part = samples;
    part.data = samples.data.mid(qsizetype(first) * samples.bytesPerFrame(),
                                 qsizetype(frameAt(until) - first) * samples.bytesPerFrame());
    part.time = samples.time + shift;
    // Both stamps move by the same amount, so the distance between the two clocks is kept.
    if (part.serverTime)
        *part.serverTime += shift;
    return part;
}

// These indexes must match the order in which prepared() adds its sound inputs: microphone first,
// then system sound, which moves up to 0 when there is no microphone.
std::optional<size_t> RecordingWriter::trackOf(SoundSource source) const
{
    if (source == SoundSource::microphone)
        return m_settings.recordsMicrophone ? std::optional<size_t>(0) : std::nullopt;
    if (!m_settings.recordsSystemAudio)
        return std::nullopt;
    return m_settings.recordsMicrophone ? 1 : 0;
}

std::unique_ptr<MovieFile> RecordingWriter::prepared(QString* error, const CancellationToken& stop)
{
    // Settings found once are used again for later movies, without another search.
    if (m_video)
        return prepared(*m_video, error, stop);
    VideoEncoderSettings video = VideoEncoderSettings::make(m_width, m_height, m_settings);
    for (;;) {
        auto file = prepared(video, error, stop);
        if (!file)
            return nullptr;
        const double holds = file->sustainedFramesPerSecond();
        const auto lighter = video.lighter(m_settings);
        // For 60 fps the warm-up must reach 75 frames a second. Settings are also accepted when no
        // speed was measured or nothing lighter is left, which is what ends the loop.
        if (holds <= 0 || holds >= keepUpMargin * video.framesPerSecond || !lighter) {
            if (video.framesPerSecond < m_settings.framesPerSecond)
                m_log.warn(QStringLiteral("Recording at %1 fps instead of %2: the %3 encoder holds no more on this "
                                          "machine now")
                               .arg(video.framesPerSecond)
                               .arg(m_settings.framesPerSecond)
                               .arg(QString::fromLatin1(video.encoder)));
            m_log.info(QStringLiteral("Recording with %1 %2 at %3 fps; it took %4 frames a second warming up")
                           .arg(QString::fromLatin1(video.encoder), QString::fromLatin1(video.preset))
                           .arg(video.framesPerSecond)
                           .arg(holds, 0, 'f', 0));
            m_video = video;
            // Published for the capturing thread, which paces its ticks by this rate.
            m_framesPerSecond = video.framesPerSecond;
            return file;
        }
        m_log.info(QStringLiteral("The %1 encoder at %2 took %3 frames a second warming up, for %4 fps: trying "
                                  "lighter settings")
                       .arg(QString::fromLatin1(video.encoder), QString::fromLatin1(video.preset))
                       .arg(holds, 0, 'f', 0)
                       .arg(video.framesPerSecond));
        video = *lighter;
    }
}

std::unique_ptr<MovieFile> RecordingWriter::prepared(const VideoEncoderSettings& video, QString* error,
                                                     const CancellationToken& stop) const
{
    // Players and upload sites play one sound track, the first and default: the narration,
    // when there is one. The computer sound keeps a track of its own beside it.
    std::vector<MovieFile::SoundInput> sound;
    if (m_settings.recordsMicrophone)
        sound.push_back({1, m_soundRate, MediaFormats::aac(1, m_soundRate), "Microphone", true});
    if (m_settings.recordsSystemAudio) {
        const int channels = systemSoundChannels();
        sound.push_back({channels, m_soundRate, MediaFormats::aac(channels, m_soundRate), "Computer sound",
                         !m_settings.recordsMicrophone});
    }
    // x265's workers widen their own processors as they start: they are put back before its
    // speed is timed, and timed on what the recording will have.
    return MovieFile::prepare(m_path, video, sound, error, stop, [this] { keepOnProcessors(); });
}

// Does nothing when the processor set could not be read at construction. A thread that cannot be
// confined is logged and the recording goes on.
void RecordingWriter::keepOnProcessors() const
{
    if (m_cpus) {
        if (const auto threads = ProcessThreads::list()) {
            for (const CpuSet::Failure& failure : m_cpus->confine(threads.value()).failed)
                m_log.warn(QStringLiteral("Thread %1 could not be kept on this process's processors: %2")
                               .arg(failure.thread)
                               .arg(QString::fromStdString(failure.error.message())));
        }
    }
}

void RecordingWriter::begin(qint64 time)
{
    QString error;
    // Moving out empties m_prepared, so a movie begun after a reset needs a warm-up of its own.
    std::unique_ptr<MovieFile> file = m_prepared ? std::move(m_prepared) : prepared(&error);
    if (file) {
        if (auto failed = file->open())
            error = *failed;
        else
            m_file = std::move(file);
    }
    if (!m_file) {
        // No further beginning is tried until a reset.
        fail(error);
        return;
    }
    // Set only once the file is open. It is already free of pauses, so later shifted stamps can be
    // subtracted from it directly.
    m_startTime = time;
    m_events(RecordingEvent{RecordingEvent::Started{}});
}

void RecordingWriter::fail(const QString& reason)
{
    // Only the first failure is kept and sent; later ones are often its consequences. A reset
    // allows a new one.
    if (m_failure)
        return;
    m_failure = reason.isEmpty() ? QStringLiteral("The recording could not be written") : reason;
    m_events(RecordingEvent{RecordingEvent::Interrupted{*m_failure}});
}

void RecordingWriter::doFinish(qint64 at, const Completion& completion)
{
    if (m_finished)
        return completion(CaptureError::captureFailed(QStringLiteral("The recording could not be finished")));
    if (!m_file || !m_startTime)
        return completion(CaptureError::captureFailed(QStringLiteral("No frames were recorded")));
    if (m_failure)
        return completion(CaptureError::captureFailed(*m_failure));
    // Set before the file is closed, so a second finish is refused even if this one fails.
    m_finished = true;
    // A pause that lasts until the stop is cut out like any other.
    m_timeline.resume(at);
    const qint64 shiftedEnd = m_timeline.shifted(at).value_or(at - m_timeline.offset());
    // The movie never ends before its last picture. With a start at 5 s, a pause from 8 s to 10 s
    // and a stop at 12 s, the shifted end is 10 s and the length 5 s.
    const qint64 end = std::max<qint64>(shiftedEnd - *m_startTime, m_file->lastVideoTime().value_or(0));
    if (auto failed = m_file->finish(end))
        return completion(CaptureError::captureFailed(*failed));
    completion(RecordedVideo{m_path, double(end) / 1e6, m_width, m_height, statistics()});
}

void RecordingWriter::doReset()
{
    // The movie object goes before its file is removed, so nothing still writes to that path. The
    // chosen encoder settings and any prepared movie stay, which lets the next picture begin
    // quickly.
    m_file.reset();
    QFile::remove(m_path);
    m_startTime.reset();
    m_timeline = {};
    m_failure.reset();
    m_finished = false;
}

RecordingStatistics RecordingWriter::statistics() const
{
    RecordingStatistics result;
    result.framesCaptured = m_framesCaptured;
    // Includes ticks reported through countDroppedFrame(), which were never captured, so captured
    // minus dropped is not the number written.
    result.framesDropped = m_framesDropped;
    if (m_file) {
        result.framesWritten = m_file->framesWritten();
        result.encodeMillisecondsMedian = percentile(m_file->encodeMilliseconds(), 0.5);
        result.encodeMilliseconds95 = percentile(m_file->encodeMilliseconds(), 0.95);
        result.audioDriftMilliseconds = m_file->soundDriftMilliseconds();
    }
    return result;
}

} // namespace tarnwick
