#include "Tarnwick/Platform/Media/LibavMovieSound.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

LibavMovieSound::LibavMovieSound(MovieSource source, int stream, Libav::Codec codec, Libav::Resampler resampler)
    : m_source(std::move(source)), m_stream(stream), m_codec(std::move(codec)), m_resampler(std::move(resampler))
{ }

CaptureResult<std::unique_ptr<MovieSound>> LibavMovieSound::open(const QString& movie)
{
    CaptureResult<MovieSource> source = MovieSource::open(movie);
    if (!source)
        return source.error();
    const std::vector<int> tracks = source->audioStreams();
    if (tracks.empty())
        return CaptureError::captureFailed(QStringLiteral("The movie has no sound"));
    const int index = tracks.front();
    const AVStream* stream = source->context()->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return CaptureError::encodingFailed();
    Libav::Codec codec(avcodec_alloc_context3(decoder));
    if (!codec)
        return CaptureError::encodingFailed();
    if (const int code = avcodec_parameters_to_context(codec.get(), stream->codecpar); code < 0)
        return mediaError("Reading the sound", code);
    codec->pkt_timebase = stream->time_base;
    if (const int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0)
        return mediaError("Opening the sound decoder", code);
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = std::max(1, codec->ch_layout.nb_channels);
        av_channel_layout_uninit(&codec->ch_layout);
        av_channel_layout_default(&codec->ch_layout, channels);
    }
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, channels);
    SwrContext* resampling = nullptr;
    const int made = swr_alloc_set_opts2(&resampling, &stereo, AV_SAMPLE_FMT_FLT, sampleRate, &codec->ch_layout,
                                         codec->sample_fmt, codec->sample_rate, 0, nullptr);
    Libav::Resampler resampler(resampling);
    if (made < 0 || swr_init(resampler.get()) < 0)
        return CaptureError::encodingFailed();
    source->readOnly(index);
    return std::unique_ptr<MovieSound>(
        new LibavMovieSound(std::move(source).value(), index, std::move(codec), std::move(resampler)));
}

bool LibavMovieSound::seek(double seconds)
{
    const AVStream* stream = m_source.context()->streams[m_stream];
    const double target = std::max(0.0, seconds);
    const int64_t position = int64_t(std::floor(target / av_q2d(stream->time_base)));
    if (av_seek_frame(m_source.context(), m_stream, position, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(m_codec.get());
    swr_init(m_resampler.get());
    m_draining = false;
    m_seekTime = target;
    m_skip = 0;
    return true;
}

std::vector<float> LibavMovieSound::convert(const AVFrame& frame)
{
    const int room = swr_get_out_samples(m_resampler.get(), frame.nb_samples);
    if (room <= 0)
        return {};
    std::vector<float> samples(size_t(room) * channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
    const int made = swr_convert(m_resampler.get(), out, room, const_cast<const uint8_t**>(frame.extended_data),
                                 frame.nb_samples);
    samples.resize(size_t(std::max(made, 0)) * channels);
    return samples;
}

std::vector<float> LibavMovieSound::read()
{
    for (;;) {
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            if (m_seekTime >= 0) {
                // The decoder starts at a packet before the time asked: the samples between
                // are dropped, so that the sound starts exactly there.
                const AVStream* stream = m_source.context()->streams[m_stream];
                int64_t pts = m_frame->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE)
                    pts = m_frame->pts;
                const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
                const double time = pts == AV_NOPTS_VALUE ? m_seekTime : double(pts - origin) * av_q2d(stream->time_base);
                m_skip = std::max<qint64>(0, std::llround((m_seekTime - time) * sampleRate));
                m_seekTime = -1;
            }
            std::vector<float> samples = convert(*m_frame);
            av_frame_unref(m_frame.get());
            const qint64 frames = qint64(samples.size() / channels);
            if (m_skip >= frames) {
                m_skip -= frames;
                continue;
            }
            if (m_skip > 0) {
                samples.erase(samples.begin(), samples.begin() + m_skip * channels);
                m_skip = 0;
            }
            if (!samples.empty())
                return samples;
            continue;
        }
        if (received != AVERROR(EAGAIN) || m_draining)
            return {};
        const int code = av_read_frame(m_source.context(), m_packet.get());
        if (code < 0) {
            avcodec_send_packet(m_codec.get(), nullptr);
            m_draining = true;
            continue;
        }
        if (m_packet->stream_index == m_stream && !(m_packet->flags & AV_PKT_FLAG_CORRUPT))
            avcodec_send_packet(m_codec.get(), m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

} // namespace tarnwick
