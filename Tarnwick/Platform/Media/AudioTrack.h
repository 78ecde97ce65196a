#pragma once

#include "Tarnwick/Platform/Media/AudioSamples.h"
#include "Tarnwick/Platform/Media/MediaFormats.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVFormatContext;
struct AVStream;
struct SwrContext;

namespace tarnwick {

// One AAC track of a movie. Sound arrives as float buffers stamped with their movie time;
// the track stays continuous: a gap becomes silence, an overlap is cut off, a small
// difference is played out a little faster or slower, and the sound is resampled to the AAC
// rate when the two differ.
class AudioTrack {
public:
    // Smaller differences between a buffer's stamp and where the sound before it ended are
    // steered out: a cut or a gap is heard, a pitch off by a fraction of a percent is not.
    static constexpr qint64 toleranceMicroseconds = 10'000;
    // Steering moves the sound by at most one frame in this many: 0.1 %, a pitch nobody hears
    // move, and still twice as fast as the sound clock ever moves its stamps.
    static constexpr int steeringDivisor = 1000;

    // Adds the track to the movie; the movie's header is written after.
    static std::unique_ptr<AudioTrack> create(AVFormatContext* movie, int inputChannels, int inputRate,
                                              const MediaFormats::Aac& output, QString* error);
    // Before the header: the name players list the track by, and whether they pick it.
    void describe(const QByteArray& name, bool isDefault);
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    // Float samples of the input's channel count and rate; `time` in microseconds of the
    // movie (negative: partly before its start, that part is dropped).
    std::optional<QString> write(const AudioSamples& samples, qint64 time);
    // Silence up to `end`, then everything still held is encoded.
    std::optional<QString> finish(qint64 end);

    // How far the last buffers were written from where the sound server put them on the host
    // clock (their stamps when it said nothing), in milliseconds, on average; later is positive.
    double driftMilliseconds() const { return m_driftMilliseconds; }

private:
    AudioTrack(AVFormatContext* movie, int inputChannels, int inputRate);
    // A decoder puts this many input frames' worth of priming before the first sound it
    // decodes: the sound is written that much late in its own count, so that it plays at
    // its time (the sound of the movie's first moments is lost in the priming).
    qint64 primingFrames() const;
    std::optional<QString> append(const float* interleaved, qint64 frames);
    // How long the track is so far in input frames, the sound the resampler holds included.
    qint64 trackFrames() const;
    // Stretches or squeezes the coming sound until it makes up `difference` input frames.
    std::optional<QString> steer(qint64 difference);
    void noteDrift(qint64 frames);
    std::optional<QString> appendSilence(qint64 frames);
    std::optional<QString> encode(bool draining);
    std::optional<QString> send(const AVFrame* frame);

    AVFormatContext* m_movie;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    int m_inputChannels;
    int m_inputRate;
    qint64 m_inputFrames = 0;  // input frames taken so far, silence included
    qint64 m_convertedFrames = 0;  // output frames the resampler gave
    // Where the track ends once finishing, in the encoder's time base: the last packet, padded
    // to a whole AAC frame, is declared shorter so that the track ends with the movie.
    std::optional<int64_t> m_endPts;
    qint64 m_encodedFrames = 0;  // output frames handed to the encoder
    static constexpr size_t driftWindow = 50;
    std::deque<double> m_recentDrift;
    double m_driftMilliseconds = 0;
    std::vector<uint8_t*> m_planes;  // the resampler's output, one plane per channel
    int m_planeCapacity = 0;  // frames
};

} // namespace tarnwick
