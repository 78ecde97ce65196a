/*
 * Decodes a movie's video track into frames and turns them into scaled RGBA images. open() readies
 * the source and the decoder; next() pulls frames, calling feed() for another packet when the
 * decoder asks for one. At the end of the file the decoder is drained of the frames it still
 * holds, after which next() returns null until seek() clears m_draining and m_ended. time() and
 * picture() take a frame from next() and give its place in seconds and its image.
 */
#include "Tarnwick/Platform/Media/VideoDecoder.h"

#include <QTransform>

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>

namespace tarnwick {

QSize fittedSize(QSize size, QSize bounds)
{
    if (size.isEmpty())
        return {};
    // Scales down to fit and never up: 1920x1080 within 640x640 gives a factor of 1/3 and so
    // 640x360. A side that rounds to 0 becomes 1.
    const double factor = std::min({1.0, double(bounds.width()) / size.width(), double(bounds.height()) / size.height()});
    return QSize(std::max(1, int(std::lround(size.width() * factor))), std::max(1, int(std::lround(size.height() * factor))));
}

VideoDecoder::VideoDecoder(MovieSource source, Libav::Codec codec)
    : m_source(std::move(source)),
      m_codec(std::move(codec))
{ }

VideoDecoder::~VideoDecoder() = default;

CaptureResult<std::unique_ptr<VideoDecoder>> VideoDecoder::open(const QString& path, int threads)
{
    CaptureResult<MovieSource> source = MovieSource::open(path, MovieSource::Probe::header);
    if (!source)
        return source.error();
    if (!source->videoStream())
        return CaptureError::encodingFailed();
    const AVStream* stream = source->context()->streams[*source->videoStream()];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return CaptureError::encodingFailed();
    Libav::Codec codec(avcodec_alloc_context3(decoder));
    if (!codec)
        return CaptureError::encodingFailed();
    if (const int code = avcodec_parameters_to_context(codec.get(), stream->codecpar); code < 0)
        return mediaError("Reading the movie", code);
    codec->thread_count = threads;
    codec->pkt_timebase = stream->time_base;
    if (const int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0)
        return mediaError("Opening the video decoder", code);
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(source).value(), std::move(codec)));
}

bool VideoDecoder::seek(double seconds)
{
    const AVStream* stream = m_source.context()->streams[*m_source.videoStream()];
    const int64_t target = int64_t(std::floor(std::max(0.0, seconds) / av_q2d(stream->time_base)));
    // Goes back to a key frame, so the first pictures from next() can be earlier than the time
    // asked for. A failed seek leaves the decoder as it was.
    if (av_seek_frame(m_source.context(), stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Drops what the decoder holds from the old place; a drained decoder also accepts no packets
    // until it is flushed.
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
    m_ended = false;
    return true;
}

std::optional<double> VideoDecoder::keyFrameBefore(double seconds) const
{
    AVStream* stream = m_source.context()->streams[*m_source.videoStream()];
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int64_t target = start + int64_t(std::floor(std::max(0.0, seconds) / av_q2d(stream->time_base)));
    // Looks in the demuxer's index alone, without moving the read position. With a time base of
    // 1/600, a start time of 60 and 2 s asked for, the target is 1260; an entry at 1200 gives 1140
    // / 600 = 1.9 s.
    const int found = av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = found < 0 ? nullptr : avformat_index_get_entry(stream, found);
    if (!entry)
        return std::nullopt;
    return double(entry->timestamp - start) * av_q2d(stream->time_base);
}

// Hands the decoder the next packet of the track; false when there is none left.
bool VideoDecoder::feed()
{
    const int index = *m_source.videoStream();
    for (;;) {
        const int code = av_read_frame(m_source.context(), m_packet.get());
        if (code < 0) {
            if (code != AVERROR_EOF)
                m_failure = mediaError("Reading the movie", code);
            // A null packet starts the draining, after a read error as well, so frames already
            // taken in still come out.
            avcodec_send_packet(m_codec.get(), nullptr);
            m_draining = true;
            return true;
        }
        const bool ours = m_packet->stream_index == index && !(m_packet->flags & AV_PKT_FLAG_CORRUPT);
        if (ours) {
            const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            // A packet the decoder refuses is a broken spot; the next key frame mends it.
            (void)sent;
            return true;
        }
        av_packet_unref(m_packet.get());
    }
}

const AVFrame* VideoDecoder::next()
{
    while (!m_ended) {
        // The one frame is reused: a picture returned earlier loses its data here, so callers must
        // be done with it.
        av_frame_unref(m_frame.get());
        const int code = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (code == 0)
            return m_frame.get();
        // Packets are sent when the decoder has no frame to give, so it has room for one.
        if (code == AVERROR(EAGAIN) && !m_draining) {
            feed();
            continue;
        }
        m_ended = true;
    }
    return nullptr;
}

double VideoDecoder::time(const AVFrame& picture) const
{
    const AVStream* stream = m_source.context()->streams[*m_source.videoStream()];
    int64_t pts = picture.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = picture.pts;
    if (pts == AV_NOPTS_VALUE)
        return 0;
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return double(pts - start) * av_q2d(stream->time_base);
}

QImage VideoDecoder::picture(const AVFrame& frame, QSize size)
{
    if (size.isEmpty())
        return {};
    // The scaler's vector code may write past the end of a line whose length is not a
    // multiple of its vectors, and past the last line: the lines are padded to 64 bytes and
    // one line more is kept below the picture.
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) & ~qsizetype(63);
    // Width 100 needs 400 bytes a line, padded to 448.
    auto* buffer = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(size.height() + 1)));
    if (!buffer)
        return {};
    QImage image(buffer, size.width(), size.height(), stride, QImage::Format_RGBA8888,
                 [](void* data) { av_free(data); }, buffer);
    // A null image has not taken over the buffer, so it is freed here; otherwise the image's
    // cleanup function frees it.
    if (image.isNull()) {
        av_free(buffer);
        return {};
    }
    // The call reuses the context or frees it and makes another, so ownership is released to it
    // and its result taken back.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), frame.width, frame.height, AVPixelFormat(frame.format),
                                        size.width(), size.height(), AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr,
                                        nullptr));
    if (!m_scaler)
        return {};
    // Recordings are tagged BT.709; the scaler assumes BT.601 unless told.
    const int matrix = frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    sws_setColorspaceDetails(m_scaler.get(), sws_getCoefficients(matrix), frame.color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    const int turn = m_source.rotation();
    if (turn == 0)
        return image;
    // The turn comes after the scaling, so the size asked for is the one before it: 640x360 turned
    // by 90 degrees comes out 360x640.
    return image.transformed(QTransform().rotate(turn));
}

} // namespace tarnwick
