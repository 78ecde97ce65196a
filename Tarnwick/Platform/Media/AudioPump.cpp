/*
 * Re-encodes a range of one sound stream for an export. create() prepares the codecs, resampler
 * and sample buffer, adds the output stream and seeks near the range's start. Each step() then
 * either feeds the decoder or hands one decoded frame to take(), which resamples it, cuts it to
 * the range, applies the gain and fills the buffer. encodeFull() turns the buffer into encoder
 * frames and drainEncoder() writes the packets. Positions count samples at the encoder's rate,
 * with 0 at the start of the range.
 */
#include "Tarnwick/Platform/Media/AudioPump.h"

#include "Tarnwick/Platform/Media/MovieTags.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

void AudioPump::amplify(float* samples, size_t count, float gain)
{
    // Unit gain leaves the samples untouched, so they are not clamped either. Otherwise 0.8 at
    // gain 1.5 becomes 1.0, not 1.2.
    if (gain == 1.0f)
        return;
    for (size_t i = 0; i < count; ++i)
        samples[i] = std::clamp(samples[i] * gain, -1.0f, 1.0f);
}

CaptureResult<std::unique_ptr<ExportPump>> AudioPump::create(const QString& path, int stream, ExportWriter& writer,
                                                             Range range, float gain)
{
    CaptureResult<MovieSource> source = MovieSource::open(path);
    if (!source)
        return source.error();
    if (!source->readOnly(stream))
        return CaptureError::encodingFailed();
    AVFormatContext* context = source->context();
    const AVStream* input = context->streams[stream];

    const AVCodec* decoding = avcodec_find_decoder(input->codecpar->codec_id);
    Libav::Codec decoder(decoding ? avcodec_alloc_context3(decoding) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->codecpar) < 0)
        return CaptureError::encodingFailed();
    // The codec parameters carry no time base, so the decoder must be told the unit of its
    // packets' timestamps.
    decoder->pkt_timebase = input->time_base;
    if (const int code = avcodec_open2(decoder.get(), decoding, nullptr); code < 0)
        return mediaError("Opening the sound decoder", code);
    const int channels = std::max(1, decoder->ch_layout.nb_channels);
    const int rate = decoder->sample_rate > 0 ? decoder->sample_rate : 48000;
    // Some streams give a channel count but no layout. The resampler needs a real one, so the
    // default for that count is used, such as stereo for two.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_uninit(&decoder->ch_layout);
        av_channel_layout_default(&decoder->ch_layout, channels);
    }
    const MediaFormats::Aac aac = MediaFormats::aac(channels, rate);

    const AVCodec* encoding = avcodec_find_encoder_by_name(aac.encoder.constData());
    Libav::Codec encoder(encoding ? avcodec_alloc_context3(encoding) : nullptr);
    if (!encoder)
        return CaptureError::encodingFailed();
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = aac.sampleRate;
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->bit_rate = aac.bitRate;
    encoder->time_base = AVRational{1, aac.sampleRate};
    // Must be set before the encoder is opened. Containers that want it keep the codec's setup
    // data in their header and not in the packets.
    if (writer.needsGlobalHeader())
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(encoder.get(), encoding, nullptr); code < 0)
        return mediaError("Opening the sound encoder", code);

    // Brings whatever the decoder delivers to planar float at the encoder's rate, the one format
    // that amplify(), the buffer and the encoder share.
    SwrContext* resampling = nullptr;
    if (swr_alloc_set_opts2(&resampling, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, aac.sampleRate, &decoder->ch_layout,
                            decoder->sample_fmt, rate, 0, nullptr)
        < 0)
        return CaptureError::encodingFailed();
    Libav::Resampler resampler(resampling);
    if (swr_init(resampler.get()) < 0)
        return CaptureError::encodingFailed();
    // The size is only a start, as the buffer grows when written to. The encoder's frame size is
    // known only once it is open, and may be 0.
    Libav::Fifo fifo(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, std::max(1, encoder->frame_size)));
    if (!fifo)
        return CaptureError::encodingFailed();

    // Added only when the codecs, resampler and buffer are ready, so that an earlier failure
    // leaves no empty stream in the writer. The parameters are copied from the opened encoder,
    // which has its setup data by then.
    AVStream* output = writer.addStream();
    if (!output || avcodec_parameters_from_context(output->codecpar, encoder.get()) < 0)
        return CaptureError::encodingFailed();
    output->time_base = encoder->time_base;
    MovieTags::describeLike(*input, *output);
    const int64_t origin = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    // The range counts from the stream's own start: 2.5 s in units of 1/48000 adds 120000 to the
    // origin. Seeking backward lands at or before that point, and take() cuts off the surplus.
    av_seek_frame(context, stream, origin + int64_t(range.start / av_q2d(input->time_base)), AVSEEK_FLAG_BACKWARD);
    return std::unique_ptr<ExportPump>(new AudioPump(std::move(source).value(), writer, range, stream, gain,
                                                     std::move(decoder), std::move(encoder), std::move(resampler),
                                                     std::move(fifo), output->index));
}

// The sizes of m_planes and m_total come from the member m_encoder, since the parameter has been
// moved from by then; m_encoder must therefore be declared before both. A range of 1.5 s at 48000
// gives a total of 72000 samples.
AudioPump::AudioPump(MovieSource source, ExportWriter& writer, Range range, int input, float gain,
                     Libav::Codec decoder, Libav::Codec encoder, Libav::Resampler resampler, Libav::Fifo fifo,
                     int output)
    : ExportPump(std::move(source), writer, range),
      m_input(input),
      m_gain(gain),
      m_output(output),
      m_decoder(std::move(decoder)),
      m_encoder(std::move(encoder)),
      m_resampler(std::move(resampler)),
      m_fifo(std::move(fifo)),
      m_planes(size_t(m_encoder->ch_layout.nb_channels)),
      m_total(std::llround((range.end - range.start) * m_encoder->sample_rate))
{ }

bool AudioPump::step()
{
    if (m_ended)
        return false;
    const int code = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
    // The decoder wants more input before it can give a frame. Nothing is encoded in this step,
    // and the next one asks again.
    if (code == AVERROR(EAGAIN)) {
        feed(m_decoder.get(), m_packet.get(), m_input);
        return true;
    }
    if (code < 0) {
        // Set before the final encode so that a later step() returns at once and the encoder is
        // not flushed twice.
        m_ended = true;
        return encodeFull(true);
    }
    const bool going = take(*m_decoded);
    av_frame_unref(m_decoded.get());
    return going;
}

// Converts a decoded frame and keeps the part of it inside the range.
bool AudioPump::take(const AVFrame& decoded)
{
    const AVStream* stream = m_source.context()->streams[m_input];
    const int rate = m_encoder->sample_rate;
    // Only the first frame is placed by its timestamp; later ones follow by counting converted
    // samples. At 48000, a first frame 0.01 s before the range gets position -480 and output
    // starts at 0. One that begins 0.5 s into the range gets 24000, and output starts there, which
    // keeps the sound in time.
    if (!m_position) {
        const int64_t pts = decoded.best_effort_timestamp != AV_NOPTS_VALUE ? decoded.best_effort_timestamp : decoded.pts;
        const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const double at = pts == AV_NOPTS_VALUE ? 0 : double(pts - origin) * av_q2d(stream->time_base);
        m_position = std::llround((at - m_range.start) * rate);
        m_nextPts = std::max<qint64>(0, *m_position);
    }
    // An upper bound that includes samples the resampler still holds; the count really produced
    // comes from swr_convert().
    const int room = swr_get_out_samples(m_resampler.get(), decoded.nb_samples);
    if (room < 0)
        return failAppend();
    std::vector<uint8_t*> planes;
    for (auto& plane : m_planes) {
        plane.resize(size_t(room));
        planes.push_back(reinterpret_cast<uint8_t*>(plane.data()));
    }
    const int converted = swr_convert(m_resampler.get(), planes.data(), room,
                                      const_cast<const uint8_t**>(decoded.extended_data), decoded.nb_samples);
    if (converted < 0)
        return failAppend();
    // Both bounds must be taken before the position moves on. At position -480 with 1024 converted
    // samples, first is 480 and 544 are kept; at 71500 of 72000, last is 500. A frame wholly
    // outside the range gives last <= first and is skipped.
    const qint64 first = std::max<qint64>(0, -*m_position);
    const qint64 last = std::min<qint64>(converted, m_total - *m_position);
    *m_position += converted;
    if (last > first) {
        std::vector<void*> kept;
        for (auto& plane : m_planes) {
            amplify(plane.data() + first, size_t(last - first), m_gain);
            kept.push_back(plane.data() + first);
        }
        if (av_audio_fifo_write(m_fifo.get(), kept.data(), int(last - first)) < 0)
            return failAppend();
    }
    if (*m_position >= m_total) {
        m_ended = true;
        return encodeFull(true);
    }
    return encodeFull(false);
}

// Encodes whole frames from the buffer; at the end the rest too, and the encoder is emptied.
bool AudioPump::encodeFull(bool ending)
{
    // A frame size of 0 means that the encoder takes any count, so 1024 is used.
    const int size = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    // With 2500 samples buffered and a size of 1024, two frames go out and 452 samples wait for
    // more sound. When ending, they go out as a shorter last frame.
    while (av_audio_fifo_size(m_fifo.get()) >= size || (ending && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int count = std::min(size, av_audio_fifo_size(m_fifo.get()));
        Libav::Frame frame = Libav::makeFrame();
        if (!frame)
            return failAppend();
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_encoder->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
            return failAppend();
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count) < count)
            return failAppend();
        // Counted in samples, which matches the encoder's time base of one over the sample rate.
        frame->pts = m_nextPts;
        m_nextPts += count;
        if (avcodec_send_frame(m_encoder.get(), frame.get()) < 0 || !drainEncoder())
            return failAppend();
    }
    if (!ending)
        return true;
    // A null frame tells the encoder that no more input follows, so that it gives up the packets
    // it still holds.
    if (avcodec_send_frame(m_encoder.get(), nullptr) < 0 || !drainEncoder())
        return failAppend();
    return false;
}

bool AudioPump::drainEncoder()
{
    for (;;) {
        Libav::Packet packet = Libav::makePacket();
        if (!packet)
            return false;
        const int code = avcodec_receive_packet(m_encoder.get(), packet.get());
        // Both codes mean success: the encoder needs another frame, or it has been flushed and is
        // empty.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return false;
        packet->stream_index = m_output;
        if (!write(packet.get(), m_encoder->time_base))
            return false;
    }
}

} // namespace tarnwick
