/*
 * Re-encodes a stretch of a movie's video, one decoded picture at a time. create() opens the
 * source, both codecs and an output stream, then seeks to a key frame at or before the range. Each
 * step() either feeds the decoder or takes one picture from it; encode() gives that picture a time
 * counted from the range's start, scales it when needed and sends it on, and drainEncoder() writes
 * the packets that are ready. The latest picture before the range is held, since it is still on
 * screen when the range begins.
 */
#include "Tarnwick/Platform/Media/VideoEncodePump.h"

#include "Tarnwick/Core/Geometry/RecordingGeometry.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tarnwick {

namespace {

// One picture at 24, 25, 30 or 60 frames a second lasts a whole number of these ticks: 3750, 3600,
// 3000 or 1500.
constexpr AVRational encoderTimeBase{1, 90000};
// Slack in seconds when picture times meet the range's ends, so that rounding does not put a
// picture on the wrong side.
constexpr double epsilon = 1e-6;

// x264 reports every stream it opens and closes at the information level.
void quietEncoders()
{
    // FFmpeg's log level belongs to the whole process, so it is lowered once, and a level that is
    // already stricter stays.
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() > AV_LOG_WARNING)
            av_log_set_level(AV_LOG_WARNING);
    });
}

} // namespace

VideoEncodePump::Settings VideoEncodePump::settings(QSize natural, double nominalFrameRate,
                                                    const VideoEncoding::Compressed& encoding)
{
    Settings result;
    result.size = RecordingGeometry::pixelSize(Size{double(natural.width()), double(natural.height())}, 1,
                                               encoding.maxHeight);
    // A rate that is infinite or not a number counts as 0 and so ends at the floor of 24; 29.97
    // becomes 30, and 1000 is held to 240.
    const double rounded = std::isfinite(nominalFrameRate) ? std::round(nominalFrameRate) : 0;
    result.framesPerSecond = int(std::clamp(rounded, 24.0, 240.0));
    // Reckoned from the reduced size, not the natural one, so a lower height limit also changes
    // the bit rate.
    result.bitRate = RecordingGeometry::bitRate(result.size.width(), result.size.height(), result.framesPerSecond,
                                                bitsPerPixel(encoding.quality));
    return result;
}

CaptureResult<std::unique_ptr<ExportPump>> VideoEncodePump::create(const QString& path, ExportWriter& writer,
                                                                   Range range,
                                                                   const VideoEncoding::Compressed& encoding)
{
    CaptureResult<MovieSource> source = MovieSource::open(path);
    if (!source)
        return source.error();
    if (!source->videoStream() || !source->readOnly(*source->videoStream()))
        return CaptureError::encodingFailed();
    AVFormatContext* context = source->context();
    const int index = *source->videoStream();
    const AVStream* input = context->streams[index];

    const AVCodec* decoding = avcodec_find_decoder(input->codecpar->codec_id);
    Libav::Codec decoder(decoding ? avcodec_alloc_context3(decoding) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->codecpar) < 0)
        return CaptureError::encodingFailed();
    // The decoder needs the unit of the packets' timestamps to interpret them.
    decoder->pkt_timebase = input->time_base;
    decoder->thread_count = 0;  // as many as fit
    if (const int code = avcodec_open2(decoder.get(), decoding, nullptr); code < 0)
        return mediaError("Opening the video decoder", code);

    const Settings chosen = settings(source->naturalSize(), source->nominalFrameRate(), encoding);
    const bool hevc = encoding.codec == RecordingSettings::Codec::hevc;
    const AVCodec* encoderKind = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    Libav::Codec encoder(encoderKind ? avcodec_alloc_context3(encoderKind) : nullptr);
    if (!encoder)
        return CaptureError::encodingFailed();
    encoder->width = chosen.size.width();
    encoder->height = chosen.size.height();
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = encoderTimeBase;
    // Only a hint for the encoder: the real spacing comes from each picture's timestamp. The
    // key-frame distance below is two seconds at this rate, 60 pictures at 30 a second.
    encoder->framerate = AVRational{chosen.framesPerSecond, 1};
    encoder->bit_rate = chosen.bitRate;
    encoder->gop_size = 2 * chosen.framesPerSecond;
    encoder->color_primaries = input->codecpar->color_primaries;
    encoder->color_trc = input->codecpar->color_trc;
    encoder->colorspace = input->codecpar->color_space;
    encoder->color_range = AVCOL_RANGE_MPEG;
    // Some containers keep the codec's headers once for the stream instead of in the packets; the
    // encoder must know before it is opened.
    if (writer.needsGlobalHeader())
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // An export is waited for, but not for long: a fast preset, as the recorder's.
    av_opt_set(encoder->priv_data, "preset", hevc ? "superfast" : "veryfast", 0);
    // x265 prints its messages itself rather than through FFmpeg's log, so quietEncoders() does
    // not reach it.
    if (hevc)
        av_opt_set(encoder->priv_data, "x265-params", "log-level=error", 0);
    quietEncoders();
    if (const int code = avcodec_open2(encoder.get(), encoderKind, nullptr); code < 0)
        return mediaError("Opening the video encoder", code);

    // Added only after the encoder is open: its headers exist from then on and are copied with the
    // parameters, and a codec that fails to open leaves the writer without this stream.
    AVStream* output = writer.addStream();
    if (!output || avcodec_parameters_from_context(output->codecpar, encoder.get()) < 0)
        return CaptureError::encodingFailed();
    output->time_base = encoderTimeBase;
    output->avg_frame_rate = encoder->framerate;
    size_t size = 0;
    // The pictures are encoded unturned, so the matrix that tells players how to turn them has to
    // travel along.
    if (const uint8_t* matrix = av_stream_get_side_data(input, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        if (uint8_t* copy = av_stream_new_side_data(output, AV_PKT_DATA_DISPLAYMATRIX, size))
            std::copy(matrix, matrix + size, copy);
    }
    // The range counts from the movie's start but the stream may begin at another timestamp. With
    // a time base of 1/600 and an origin of 600, a start of 2.5 s seeks to 600 + 1500 = 2100.
    // Decoding has to begin at a key frame, hence backward; step() keeps the surplus pictures out.
    const int64_t origin = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    av_seek_frame(context, index, origin + int64_t(range.start / av_q2d(input->time_base)), AVSEEK_FLAG_BACKWARD);
    return std::unique_ptr<ExportPump>(new VideoEncodePump(std::move(source).value(), writer, range,
                                                           std::move(decoder), std::move(encoder), output->index));
}

// m_input is read from m_source, which the base class has already filled; the parameter itself has
// been moved from by then.
VideoEncodePump::VideoEncodePump(MovieSource source, ExportWriter& writer, Range range, Libav::Codec decoder,
                                 Libav::Codec encoder, int output)
    : ExportPump(std::move(source), writer, range),
      m_input(*m_source.videoStream()),
      m_output(output),
      m_decoder(std::move(decoder)),
      m_encoder(std::move(encoder))
{ }

// Undoes the shift made for the seek in create(): timestamp 2100 with origin 600 and time base
// 1/600 gives 2.5 s. A picture without a timestamp counts as time 0.
double VideoEncodePump::time(const AVFrame& frame) const
{
    const AVStream* stream = m_source.context()->streams[m_input];
    const int64_t pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return pts == AV_NOPTS_VALUE ? 0 : double(pts - origin) * av_q2d(stream->time_base);
}

// Does one small piece of work and returns true while there is more to do; false follows both the
// end and a failure.
bool VideoEncodePump::step()
{
    const int code = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
    if (code == AVERROR(EAGAIN)) {
        feed(m_decoder.get(), m_packet.get(), m_input);
        return true;
    }
    if (code < 0) {
        // The end of the source: the held picture covers a range that starts after the last one.
        if (!m_started && m_held && !encode(m_held.get(), m_range.start))
            return false;
        encode(nullptr, 0);
        return false;
    }
    const double at = time(*m_decoded);
    // The range's end is exclusive: for 1 s to 3 s, a picture at 3 s is not encoded.
    if (at >= m_range.end - epsilon) {
        encode(nullptr, 0);
        return false;
    }
    if (at < m_range.start - epsilon) {
        // The clone shares the pixels and replaces the picture held before, so only the latest one
        // is kept.
        m_held.reset(av_frame_clone(m_decoded.get()));
        av_frame_unref(m_decoded.get());
        return true;
    }
    // The picture on screen when the range starts begins the movie.
    if (!m_started && m_held && at > m_range.start + epsilon && !encode(m_held.get(), m_range.start))
        return false;
    // No longer needed: it was either just encoded or displaced by a picture lying exactly on the
    // range's start.
    m_held.reset();
    const bool encoded = encode(m_decoded.get(), at);
    av_frame_unref(m_decoded.get());
    return encoded;
}

// Null: the end, everything still in the encoder is written.
bool VideoEncodePump::encode(const AVFrame* picture, double at)
{
    if (!picture) {
        // The end is signalled to the encoder only once; a repeated call changes nothing.
        if (m_draining)
            return true;
        m_draining = true;
        avcodec_send_frame(m_encoder.get(), nullptr);
        return drainEncoder();
    }
    m_started = true;
    // With the range starting at 1 s, a picture at 1.5 s gets 45000. Timestamps must rise
    // strictly, so a second picture at that time gets 45001; m_lastPts starts at -1, which makes 0
    // the lowest value.
    const int64_t pts = std::max(m_lastPts + 1, int64_t(std::llround((at - m_range.start) / av_q2d(encoderTimeBase))));
    m_lastPts = pts;
    // A picture already of the encoder's size and format goes in as it is.
    if (picture->width == m_encoder->width && picture->height == m_encoder->height
        && picture->format == m_encoder->pix_fmt) {
        // The caller's picture is const, so the new timestamp goes on a clone that shares its
        // pixels.
        Libav::Frame same(av_frame_clone(picture));
        if (!same)
            return failAppend();
        same->pts = pts;
        // The type left by the decoder would otherwise steer the encoder's own choice of key
        // frames.
        same->pict_type = AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(m_encoder.get(), same.get()) < 0)
            return failAppend();
        return drainEncoder();
    }
    if (!m_scaled) {
        m_scaled = Libav::makeFrame();
        if (!m_scaled)
            return failAppend();
        m_scaled->format = m_encoder->pix_fmt;
        m_scaled->width = m_encoder->width;
        m_scaled->height = m_encoder->height;
        if (av_frame_get_buffer(m_scaled.get(), 0) < 0)
            return failAppend();
    }
    // The encoder may still hold the previous picture's buffer; a shared buffer is replaced here,
    // so scaling cannot overwrite a picture waiting to be encoded.
    if (av_frame_make_writable(m_scaled.get()) < 0)
        return failAppend();
    // The call takes over the old context and returns it or a new one, hence release(). A source
    // that changes size or format midway gets a fitting scaler this way.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), picture->width, picture->height,
                                        AVPixelFormat(picture->format), m_encoder->width, m_encoder->height,
                                        m_encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!m_scaler)
        return failAppend();
    sws_scale(m_scaler.get(), picture->data, picture->linesize, 0, picture->height, m_scaled->data,
              m_scaled->linesize);
    m_scaled->pts = pts;
    m_scaled->pict_type = AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_encoder.get(), m_scaled.get()) < 0)
        return failAppend();
    return drainEncoder();
}

// Running after each picture sent, this keeps the encoder from refusing the next one over unread
// output. EAGAIN means it wants more pictures, EOF that the flush is complete; both count as
// success.
bool VideoEncodePump::drainEncoder()
{
    for (;;) {
        Libav::Packet packet = Libav::makePacket();
        if (!packet)
            return failAppend();
        const int code = avcodec_receive_packet(m_encoder.get(), packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return failAppend();
        // The encoder knows nothing of the writer's streams, and its timestamps are in its own
        // ticks, so both the index and the time base are supplied here.
        packet->stream_index = m_output;
        if (!writePicture(packet.get(), encoderTimeBase))
            return false;
    }
}

} // namespace tarnwick
