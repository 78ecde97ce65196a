#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Platform/Media/AudioLevelMeter.h"
#include "Tarnwick/Platform/Media/AudioSamples.h"
#include "Tarnwick/Platform/Media/PauseTimeline.h"
#include "Tarnwick/Platform/Media/RecordedVideo.h"
#include "Tarnwick/Platform/Media/RecordingEvent.h"
#include "Tarnwick/Platform/Media/SerialQueue.h"
#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"
#include "Tarnwick/Platform/Media/VideoFrame.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/System/ThreadScheduling.h"
#include "Tarnwick/Platform/Result.h"

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace tarnwick {

class MovieFile;

// Writes the samples of one recording into its movie, on the recording queue: it begins the
// movie at the first frame, cuts out paused spans, ends the movie at the moment of stopping,
// and reports the microphone's level and failures as events. Every call may come from any
// thread; the work runs on the queue in the order of the calls.
class RecordingWriter {
public:
    static constexpr auto queueLabel = "com.fenwold.quillmere.recording";

    enum class SoundSource { system, microphone };
    using Events = std::function<void(const RecordingEvent&)>;
    using Completion = std::function<void(Result<RecordedVideo, CaptureError>)>;

    // `settings.recordsSystemAudio` and `recordsMicrophone` say which sound tracks the movie
    // gets (the recorder turns off what it could not open); both arrive at `soundRate` Hz,
    // system sound in one channel when `settings.mono`, else two; the microphone in one.
    RecordingWriter(QString path, int width, int height, RecordingSettings settings, int soundRate, Events events);
    // Runs what is still queued first.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // False when the frame was dropped because the encoder is behind; it is counted. An
    // encoder that keeps falling behind has the rate halved (never below
    // VideoEncoderSettings::minFramesPerSecond), evenly spaced pictures instead of random
    // gaps; the log says so.
    bool offerVideo(VideoFrame frame);
    void offerSound(SoundSource source, AudioSamples samples);
    // A frame the screen could not give in time.
    void countDroppedFrame() { ++m_framesDropped; }

    // Opens and warms the encoders of the next movie ahead of its first frame (which then
    // only creates the file), and calls `ready` on the queue when done. The first warm-up
    // finds settings that keep up with the frame rate on this machine (see
    // VideoEncoderSettings::lighter); framesPerSecond() tells the rate they hold. A failure here is
    // met again, and reported, when the first frame begins the movie. `stop` ends the
    // warm-up early and leaves nothing prepared.
    void prepare(std::function<void()> ready = {}, CancellationToken stop = CancellationToken());
    // The movie is written to `path` instead, of the same kind (extension); before the first
    // frame only.
    void retarget(QString path);
    // `at` is the host time the user asked at; samples are judged against it by their own time.
    void setPaused(bool paused, qint64 at);
    // Deletes the movie begun so far; the next frame begins a new one at the same path.
    void reset(std::function<void()> done = {});
    // The recording ends at host time `at`: pictures and sound stamped from then on, still on
    // their way when the user stopped, stay out of the movie. At once, from any thread;
    // finish() does it too.
    void endAt(qint64 at) { m_endAt = at; }
    void finish(qint64 at, Completion completion);
    // Capture ended by itself.
    void captureStopped(const QString& reason);

    // Frames waiting to be encoded at most, for that size and rate: a quarter of a second's
    // worth, so that a short stall of the encoder or the disk loses no frame, but never
    // fewer than 6 nor more than 128 MiB of pictures. A frame beyond them is dropped.
    static int pendingFrameLimit(int width, int height, qint64 framesPerSecond);
    int maxPendingFrames() const { return m_maxPendingFrames; }

    int systemSoundChannels() const { return m_settings.mono ? 1 : 2; }
    // The rate at which pictures are to be offered: the one asked for, or a lower one the
    // encoder holds once prepared, halved again during the recording when the encoder falls
    // behind (see offerVideo). The screen's capture follows it from one tick to the next.
    int framesPerSecond() const { return m_framesPerSecond; }
    // Frames turned away for lack of room within one second of their stamps that halve the
    // rate: a sixth of its frames.
    static int fallingBehindFrames(int framesPerSecond) { return std::max(2, framesPerSecond / 6); }
    // The share by which an encoder must outrun the frame rate in its warm-up to be kept:
    // grabbing and conversion share the processors with it while recording.
    static constexpr double keepUpMargin = 1.25;
    // Frames handed over and not yet written.
    int pendingFrames() const { return m_pendingFrames; }

private:
    void writeVideo(const VideoFrame& frame);
    // A frame stamped `time` was turned away for lack of room.
    void fellBehind(qint64 time);
    void writeSound(SoundSource source, const AudioSamples& samples);
    // The samples of the buffer taken from `from` until `until`, host times.
    static AudioSamples slice(const AudioSamples& samples, qint64 from, qint64 until);
    // The movie's sound track of the source: the microphone first; none when not recorded.
    std::optional<size_t> trackOf(SoundSource source) const;
    void begin(qint64 time);
    std::unique_ptr<MovieFile> prepared(QString* error, const CancellationToken& stop = CancellationToken());
    std::unique_ptr<MovieFile> prepared(const VideoEncoderSettings& video, QString* error,
                                        const CancellationToken& stop) const;
    void fail(const QString& reason);
    // Every thread kept on the CPUs this process was given: x265 widens its own.
    void keepOnProcessors() const;
    void doFinish(qint64 at, const Completion& completion);
    void doReset();
    RecordingStatistics statistics() const;

    QString m_path;  // queue only once constructed
    const int m_width;
    const int m_height;
    const RecordingSettings m_settings;
    const int m_soundRate;
    const Events m_events;
    const int m_maxPendingFrames;
    // Taken before any encoder runs.
    const Result<CpuSet, std::error_code> m_cpus = CpuSet::ofProcess();

    // Queue only.
    std::optional<VideoEncoderSettings> m_video;  // chosen by the first warm-up
    std::unique_ptr<MovieFile> m_file;
    std::unique_ptr<MovieFile> m_prepared;  // the next movie, its file not yet created
    std::optional<qint64> m_startTime;  // shifted host time of the movie's first frame
    PauseTimeline m_timeline;
    AudioLevelMeter m_meter;
    std::optional<QString> m_failure;
    bool m_finished = false;
    bool m_queueRaised = false;

    std::atomic<qint64> m_endAt{std::numeric_limits<qint64>::max()};
    std::atomic<int> m_framesPerSecond;
    std::atomic<int> m_pendingFrames{0};
    // Stamps of the frames lately turned away for lack of room; the offering thread only.
    std::deque<qint64> m_turnedAway;
    std::atomic<qint64> m_framesCaptured{0};
    std::atomic<qint64> m_framesDropped{0};
    AppLog m_log{LogCategory::capture};

    SerialQueue m_queue{QString::fromLatin1(queueLabel)};  // last: it ends before the rest goes
};

} // namespace tarnwick
