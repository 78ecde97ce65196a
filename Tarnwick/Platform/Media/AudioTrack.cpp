/*
 * Turns stamped float buffers into one continuous AAC track. write compares each buffer's place
 * with where the track has got to, then fills, cuts or steers, and passes the sound to append,
 * which resamples it into a FIFO; encode takes encoder-sized frames from there, and send hands the
 * packets to the muxer. Places are counted in input frames, while the FIFO and the encoder count
 * output frames. create and describe come before the movie's header, then the writes, then one
 * finish.
 */
#include "Tarnwick/Platform/Media/AudioTrack.h"

#include "Tarnwick/Platform/Media/LibavError.h"
#include "Tarnwick/Platform/Media/SoundClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A track that steers slower than its stamps move falls behind them until it cuts.
static_assert(SoundClock::steeringPerSecond * AudioTrack::steeringDivisor < 1'000'000);

// Rounds to the nearest frame and keeps the sign, so a time before the movie's start gives a
// negative count: 10,000 microseconds at 44,100 Hz are 441 frames.
qint64 framesAt(qint64 microseconds, int rate)
{
    return qint64(std::llround(double(microseconds) * rate / 1e6));
}

} // namespace

std::unique_ptr<AudioTrack> AudioTrack::create(AVFormatContext* movie, int inputChannels, int inputRate,
                                               const MediaFormats::Aac& output, QString* error)
{
    std::unique_ptr<AudioTrack> track(new AudioTrack(movie, inputChannels, inputRate));
    const AVCodec* codec = avcodec_find_encoder_by_name(output.encoder.constData());
    if (!codec) {
        *error = QStringLiteral("No AAC encoder");
        return nullptr;
    }
    track->m_stream = avformat_new_stream(movie, nullptr);
    track->m_codec = avcodec_alloc_context3(codec);
    if (!track->m_stream || !track->m_codec) {
        *error = QStringLiteral("The sound track could not be made");
        return nullptr;
    }
    AVCodecContext* c = track->m_codec;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = output.sampleRate;
    av_channel_layout_default(&c->ch_layout, output.channels);
    c->bit_rate = output.bitRate;
    c->time_base = AVRational{1, output.sampleRate};
    if (movie->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(c, codec, nullptr); code < 0) {
        *error = libavError("Opening the AAC encoder", code);
        return nullptr;
    }
    // Copied only after opening, since the encoder fills in its setup data and frame size there.
    avcodec_parameters_from_context(track->m_stream->codecpar, c);
    track->m_stream->time_base = c->time_base;
    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, inputChannels);
    const int made = swr_alloc_set_opts2(&track->m_resampler, &c->ch_layout, AV_SAMPLE_FMT_FLTP, c->sample_rate,
                                         &inputLayout, AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr);
    // Always through the resampler, also at one rate: it stretches or squeezes the sound a
    // little where its stamps ask for that (see write).
    if (made < 0 || av_opt_set_int(track->m_resampler, "flags", SWR_FLAG_RESAMPLE, 0) < 0
        || swr_init(track->m_resampler) < 0) {
        *error = QStringLiteral("The sound could not be converted for AAC");
        return nullptr;
    }
    track->m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, output.channels, c->frame_size > 0 ? c->frame_size : 1024);
    if (!track->m_fifo) {
        *error = QStringLiteral("Not enough memory for the sound track");
        return nullptr;
    }
    return track;
}

AudioTrack::AudioTrack(AVFormatContext* movie, int inputChannels, int inputRate)
    : m_movie(movie), m_inputChannels(inputChannels), m_inputRate(inputRate)
{
}

void AudioTrack::describe(const QByteArray& name, bool isDefault)
{
    if (!name.isEmpty()) {
        av_dict_set(&m_stream->metadata, "handler_name", name.constData(), 0);
        av_dict_set(&m_stream->metadata, "title", name.constData(), 0);
    }
    m_stream->disposition = isDefault ? AV_DISPOSITION_DEFAULT : 0;
}

AudioTrack::~AudioTrack()
{
    // A half-made track can be destroyed too, as the libav functions accept null. The stream is
    // not freed here: it belongs to the movie's context.
    for (uint8_t* plane : m_planes)
        av_free(plane);
    av_audio_fifo_free(m_fifo);
    swr_free(&m_resampler);
    avcodec_free_context(&m_codec);
}

std::optional<QString> AudioTrack::write(const AudioSamples& samples, qint64 time)
{
    if (samples.format != AudioSamples::Format::float32 || samples.channels != m_inputChannels
        || samples.sampleRate != m_inputRate)
        return std::nullopt;  // not what the track was made for; never happens from our own capture
    const auto* data = reinterpret_cast<const float*>(samples.data.constData());
    qint64 frames = samples.frameCount();
    // The place in the track's own count: a buffer for 1,000,000 microseconds at 48,000 Hz with
    // 1024 frames of priming belongs at 48,000 - 1024 = 46,976.
    const qint64 position = framesAt(time, m_inputRate) - primingFrames();
    // Stays true until something is appended, so buffers dropped whole before the movie's start
    // don't use up the exact placement.
    const bool first = m_inputFrames == 0;
    const qint64 difference = position - (first ? 0 : trackFrames());
    // The first sound takes its place exactly. After it, a stamp off by more than the
    // tolerance is a gap (filled with silence) or an overlap (cut); a smaller difference is
    // steered out by playing the sound a little faster or slower, never heard as a cut.
    const qint64 tolerance = first ? 0 : framesAt(toleranceMicroseconds, m_inputRate);
    qint64 skip = 0;
    // At 48,000 Hz the tolerance is 480 frames: a buffer 600 frames late gets 600 frames of
    // silence before it, one 100 frames late is steered.
    if (difference > tolerance) {
        if (auto failed = appendSilence(difference))
            return failed;
    } else if (difference < -tolerance || position < 0) {
        // Sound the track already has, or from before the movie began.
        skip = std::min(frames, -difference);
        // The data is interleaved, so each skipped frame moves the pointer by one value per
        // channel.
        data += skip * m_inputChannels;
        frames -= skip;
    } else if (!first) {
        if (auto failed = steer(difference))
            return failed;
    }
    if (frames <= 0)
        return std::nullopt;
    // Where the sound lands against where the sound server's own report for this buffer
    // puts it on the host clock, which also stamps the pictures.
    const qint64 reported = samples.serverTime.value_or(samples.time) - samples.time;
    // Taken before the append, when trackFrames is the place where this sound will start; skip is
    // added because the first sample kept lies that many frames into the buffer.
    noteDrift(trackFrames() - (framesAt(time + reported, m_inputRate) - primingFrames() + skip));
    return append(data, frames);
}

qint64 AudioTrack::trackFrames() const
{
    // What the encoder was handed and what the resampler still holds, as input frames.
    const int64_t output = m_convertedFrames + swr_get_delay(m_resampler, m_codec->sample_rate);
    return av_rescale(output, m_inputRate, m_codec->sample_rate);
}

// A positive difference means the track is behind its stamps, so the coming sound is stretched.
// Each call replaces the compensation set before, and a difference of 0 ends it.
std::optional<QString> AudioTrack::steer(qint64 difference)
{
    // With both rates at 48,000 Hz, 48 frames are spread over 48,000, one second; 2 frames would
    // need 2000 but get the minimum of 4800, a tenth of a second.
    const int64_t delta = av_rescale(difference, m_codec->sample_rate, m_inputRate);
    // Over so many frames that the pitch moves by no more than the steering share.
    const int64_t distance = std::max<int64_t>(std::llabs(delta) * steeringDivisor, m_codec->sample_rate / 10);
    if (const int code = swr_set_compensation(m_resampler, int(delta), int(distance)); code < 0)
        return libavError("Keeping the sound in step", code);
    return std::nullopt;
}

// Averages the last 50 values anew on each call, so no rounding error builds up over a long
// recording.
void AudioTrack::noteDrift(qint64 frames)
{
    m_recentDrift.push_back(double(frames) * 1000.0 / m_inputRate);
    if (m_recentDrift.size() > driftWindow)
        m_recentDrift.pop_front();
    m_driftMilliseconds = 0;
    for (const double d : m_recentDrift)
        m_driftMilliseconds += d / double(m_recentDrift.size());
}

std::optional<QString> AudioTrack::finish(qint64 end)
{
    // Set before anything more is encoded, because send shortens packets by it.
    m_endPts = av_rescale(end, m_codec->sample_rate, 1'000'000);
    // With an end at 2,000,000 microseconds, 48,000 Hz, 1024 frames of priming and a track of
    // 94,000 frames, 976 are missing.
    const qint64 missing = framesAt(end, m_inputRate) - primingFrames() - trackFrames();
    if (missing > 0) {
        if (auto failed = appendSilence(missing))
            return failed;
    }
    // What the resampler still holds, then every frame the encoder holds.
    if (auto failed = append(nullptr, 0))
        return failed;
    if (auto failed = encode(true))
        return failed;
    // A null frame puts the encoder into draining; it takes no more sound afterwards, so nothing
    // can be written after finish.
    return send(nullptr);
}

qint64 AudioTrack::primingFrames() const
{
    // The padding is counted at the output rate: 1024 frames at 48,000 Hz are 941 at an input rate
    // of 44,100. It is known only once the encoder is open.
    return av_rescale(m_codec->initial_padding, m_inputRate, m_codec->sample_rate);
}

std::optional<QString> AudioTrack::appendSilence(qint64 frames)
{
    // One buffer of at most a second serves all rounds, so a long gap takes little memory: 120,000
    // frames at 48,000 Hz go out as 48,000, 48,000 and 24,000.
    const std::vector<float> silence(size_t(std::min<qint64>(frames, m_inputRate)) * size_t(m_inputChannels), 0.0f);
    while (frames > 0) {
        const qint64 part = std::min<qint64>(frames, m_inputRate);
        if (auto failed = append(silence.data(), part))
            return failed;
        frames -= part;
    }
    return std::nullopt;
}

std::optional<QString> AudioTrack::append(const float* interleaved, qint64 frames)
{
    m_inputFrames += frames;
    // An upper bound that includes what the resampler still holds, so the planes also have room
    // when it is flushed with 0 frames.
    const int room = swr_get_out_samples(m_resampler, int(frames));
    if (room < 0)
        return QStringLiteral("The sound could not be converted");
    const int channels = m_codec->ch_layout.nb_channels;
    if (m_planes.empty() || room > m_planeCapacity) {
        for (uint8_t* plane : m_planes)
            av_free(plane);
        m_planes.assign(size_t(channels), nullptr);
        for (uint8_t*& plane : m_planes) {
            plane = static_cast<uint8_t*>(av_malloc(size_t(std::max(room, 1)) * sizeof(float)));
            if (!plane)
                return QStringLiteral("Not enough memory for the sound track");
        }
        m_planeCapacity = std::max(room, 1);
    }
    const auto* input = reinterpret_cast<const uint8_t*>(interleaved);
    const int converted = swr_convert(m_resampler, m_planes.data(), m_planeCapacity, interleaved ? &input : nullptr,
                                      int(frames));
    if (converted < 0)
        return libavError("Converting the sound", converted);
    if (converted > 0
        && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(m_planes.data()), converted) < converted)
        return QStringLiteral("Not enough memory for the sound track");
    m_convertedFrames += std::max(converted, 0);
    return encode(false);
}

std::optional<QString> AudioTrack::encode(bool draining)
{
    const int frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
    // Until the end only whole frames go out and the rest waits for the next append. Draining also
    // sends the short remainder: 2500 frames at a size of 1024 leave as 1024, 1024 and 452.
    while (av_audio_fifo_size(m_fifo) >= frameSize || (draining && av_audio_fifo_size(m_fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(m_fifo));
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        if (!frame)
            return QStringLiteral("Not enough memory for the sound track");
        frame->nb_samples = count;
        frame->format = m_codec->sample_fmt;
        frame->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_codec->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return QStringLiteral("Not enough memory for the sound track");
        if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->data), count) < count)
            return QStringLiteral("The sound could not be read back");
        frame->pts = m_encodedFrames;
        m_encodedFrames += count;
        if (auto failed = send(frame.get()))
            return failed;
    }
    return std::nullopt;
}

std::optional<QString> AudioTrack::send(const AVFrame* frame)
{
    if (const int code = avcodec_send_frame(m_codec, frame); code < 0)
        return libavError("Encoding the sound", code);
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet)
        return QStringLiteral("Not enough memory for the sound track");
    // All packets that are ready are fetched before the next frame is sent, as the encoder may
    // refuse input while its output waits.
    for (;;) {
        const int code = avcodec_receive_packet(m_codec, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return std::nullopt;
        if (code < 0)
            return libavError("Encoding the sound", code);
        // The decoder's priming samples take the place of the sound's first moments (see
        // primingFrames), so the packets start at 0 and need no edit list.
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += m_codec->initial_padding;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += m_codec->initial_padding;
        // With an end of 96,000, a packet at 95,232 lasting 1024 would reach 96,256 and is cut to
        // 768. One that starts at the end or later keeps a length of 1.
        if (m_endPts && packet->pts != AV_NOPTS_VALUE && packet->pts + packet->duration > *m_endPts)
            packet->duration = std::max<int64_t>(1, *m_endPts - packet->pts);
        av_packet_rescale_ts(packet.get(), m_codec->time_base, m_stream->time_base);
        packet->stream_index = m_stream->index;
        if (const int written = av_write_frame(m_movie, packet.get()); written < 0)
            return libavError("Writing the movie", written);
    }
}

} // namespace tarnwick
