#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Platform/Media/AudioSamples.h"
#include "Tarnwick/Platform/Media/MediaFormats.h"
#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace tarnwick {

class AudioTrack;

// A movie file being written with FFmpeg: one video track and any number of AAC tracks, as a
// fragmented MP4/QuickTime file (a fragment every half second), so that a recording cut
// short by a crash or a power loss plays up to its last fragment, less than a second ago. Times are microseconds
// from the movie's start. One thread at a time.
class MovieFile {
public:
    static constexpr qint64 fragmentMicroseconds = 500'000;

    struct SoundInput {
        int channels = 2;
        int sampleRate = 48000;
        MediaFormats::Aac output;
        // The track's handler name and title; empty leaves the muxer's own.
        QByteArray name;
        // The track players pick; without one, the muxer takes the first sound track.
        bool isDefault = false;
    };

    // The container follows the file's extension (".mov" QuickTime, anything else MP4).
    static std::unique_ptr<MovieFile> create(const QString& path, const VideoEncoderSettings& video,
                                             const std::vector<SoundInput>& sound, QString* error);
    // Everything but the file: the encoders opened and the video encoder run through its
    // start-up (threads, look-ahead and buffers filled once with black pictures that never
    // reach the movie), so that its first real pictures take no longer than any other.
    // Nothing is on the disk until open(). `stop` ends the warm-up at its next picture, and
    // then there is no file to open. `encoderStarted` is called once every thread of the video
    // encoder runs, before its speed is timed.
    static std::unique_ptr<MovieFile> prepare(const QString& path, const VideoEncoderSettings& video,
                                              const std::vector<SoundInput>& sound, QString* error,
                                              const CancellationToken& stop = CancellationToken(),
                                              const std::function<void()>& encoderStarted = {});
    // Before open(): the movie goes to `path`, of the same kind as the one prepared.
    void retarget(const QString& path);
    // Creates the file and writes its header; once only.
    std::optional<QString> open();
    // A movie not finished keeps what its fragments hold.
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // Pictures are placed on the frame rate's nearest step. A picture whose step is not later
    // than the last one's is dropped, not an error; an encoder or disk failure is.
    std::optional<QString> writeVideo(const AVFrame& picture, qint64 time);
    std::optional<QString> writeSound(size_t track, const AudioSamples& samples, qint64 time);
    // The last picture is shown until `end`, the sound tracks are filled up to it, and the
    // movie is closed and flushed to the disk with its folder entry.
    std::optional<QString> finish(qint64 end);

    // Pictures a second that the encoder took at the end of its warm-up, with the load the
    // machine had then; 0 when not measured.
    double sustainedFramesPerSecond() const { return m_sustainedFramesPerSecond; }
    std::optional<qint64> lastVideoTime() const { return m_lastVideoTime; }
    qint64 framesWritten() const { return m_framesWritten; }
    // Per frame, as measured.
    const std::vector<double>& encodeMilliseconds() const { return m_encodeMilliseconds; }
    double soundDriftMilliseconds() const;

private:
    MovieFile() = default;
    std::optional<QString> warmUp(int framesPerSecond, const CancellationToken& stop,
                                  const std::function<void()>& encoderStarted);
    // Moves a packet of the movie onto the movie's clock; true for one of the warm-up's.
    bool isWarmUp(AVPacket& packet);
    std::optional<QString> addEncoderNote(AVPacket& packet);
    std::optional<QString> encodeVideo(const AVFrame* picture);
    std::optional<QString> writeHeldPacket(qint64 duration);

    struct PacketDeleter {
        void operator()(AVPacket* packet) const;
    };
    std::optional<QString> close();

    QByteArray m_path;
    AVFormatContext* m_movie = nullptr;
    AVCodecContext* m_video = nullptr;
    AVStream* m_videoStream = nullptr;
    std::vector<std::unique_ptr<AudioTrack>> m_sound;
    std::shared_ptr<AVFrame> m_lastPicture;
    std::unique_ptr<AVPacket, PacketDeleter> m_heldPacket;
    std::optional<qint64> m_lastVideoTime;
    qint64 m_lastStep = -1;
    // The frame rate's step nearest to `time` (microseconds), and where a step lies in the
    // video time base.
    qint64 stepAt(qint64 time) const;
    qint64 ptsOf(qint64 step) const;

    int m_framesPerSecond = 30;
    qint64 m_frameTicks = 1;  // one frame's duration in the video time base
    // The encoder's clock runs ahead of the movie's by the warm-up: x264 takes a first
    // picture before its time 0 for a step back in time.
    qint64 m_warmUpTicks = 0;
    qint64 m_framesWritten = 0;
    double m_sustainedFramesPerSecond = 0;
    std::vector<double> m_encodeMilliseconds;
    std::optional<QByteArray> m_encoderNote;  // taken from the warm-up, not yet written
    bool m_closed = false;
};

} // namespace tarnwick
