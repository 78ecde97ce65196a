#include "Tarnwick/Platform/Media/MovieSource.h"

#include "Tarnwick/Platform/Media/LibavError.h"

#include <QFile>

extern "C" {
#include <libavutil/display.h>
}

#include <cerrno>
#include <cmath>

namespace tarnwick {

CaptureError mediaError(const char* what, int code)
{
    if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT))
        return CaptureError::diskFull();
    if (code == AVERROR(EACCES) || code == AVERROR(EPERM) || code == AVERROR(EROFS))
        return CaptureError::writeNotPermitted();
    return CaptureError::writeFailed(libavError(what, code));
}

MovieSource::MovieSource(Libav::Input context, std::optional<int> video)
    : m_context(std::move(context)),
      m_video(video)
{ }

// Movies on the disk may come from anywhere: a file is read as QuickTime or MPEG-4 and from
// itself only. Chosen by content, a playlist named ".mp4" would be followed to other files or
// never end, and any other container's demuxer would be open to it.
namespace {

// Whether the header names every track's codec and, for pictures and sound, their size.
bool headerSuffices(const AVFormatContext& context)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVCodecParameters* track = context.streams[i]->codecpar;
        if (track->codec_type == AVMEDIA_TYPE_VIDEO && (track->codec_id == AV_CODEC_ID_NONE || track->width <= 0))
            return false;
        if (track->codec_type == AVMEDIA_TYPE_AUDIO
            && (track->codec_id == AV_CODEC_ID_NONE || track->sample_rate <= 0 || track->ch_layout.nb_channels <= 0))
            return false;
    }
    return true;
}

// Without the probe the tracks' start times are unknown: the video's is its first sample's,
// read here before going back to the start.
void readVideoStart(AVFormatContext& context)
{
    const int video = av_find_best_stream(&context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0 || context.streams[video]->start_time != AV_NOPTS_VALUE)
        return;
    Libav::Packet packet = Libav::makePacket();
    if (!packet)
        return;
    while (av_read_frame(&context, packet.get()) >= 0) {
        const bool ours = packet->stream_index == video;
        const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        av_packet_unref(packet.get());
        if (ours) {
            context.streams[video]->start_time = start;
            av_seek_frame(&context, video, start, AVSEEK_FLAG_BACKWARD);
            return;
        }
    }
    av_seek_frame(&context, video, 0, AVSEEK_FLAG_BACKWARD);
}

} // namespace

CaptureResult<MovieSource> MovieSource::open(const QString& path, Probe probe)
{
    const AVInputFormat* mov = av_find_input_format("mov");
    if (!mov)
        return CaptureError::writeFailed(QStringLiteral("This FFmpeg reads no QuickTime or MPEG-4 movies"));
    Libav::Dictionary options;
    av_dict_set(&options.entries, "protocol_whitelist", "file", 0);
    av_dict_set(&options.entries, "format_whitelist", mov->name, 0);
    // Samples kept in other files, which the demuxer would open by the names the movie gives.
    av_dict_set(&options.entries, "enable_drefs", "0", 0);
    // "file:" first, so that no part of the path is taken for another protocol.
    const QByteArray url = "file:" + QFile::encodeName(path);
    AVFormatContext* raw = nullptr;
    if (const int code = avformat_open_input(&raw, url.constData(), mov, &options.entries); code < 0) {
        if (code == AVERROR_INVALIDDATA)
            return CaptureError::writeFailed(QStringLiteral("Not a QuickTime or MPEG-4 movie"));
        return mediaError("Opening the movie", code);
    }
    Libav::Input context(raw);
    if (probe == Probe::samples || !headerSuffices(*context)) {
        if (const int code = avformat_find_stream_info(context.get(), nullptr); code < 0)
            return mediaError("Reading the movie", code);
    } else {
        readVideoStart(*context);
    }
    std::optional<int> video;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            video = int(i);
            break;
        }
    }
    return MovieSource(std::move(context), video);
}

std::vector<int> MovieSource::audioStreams() const
{
    std::vector<int> streams;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            streams.push_back(int(i));
    }
    return streams;
}

std::optional<double> MovieSource::duration() const
{
    if (m_context->duration != AV_NOPTS_VALUE && m_context->duration >= 0)
        return double(m_context->duration) / AV_TIME_BASE;
    // Some files give their length only per track.
    std::optional<double> longest;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVStream* stream = m_context->streams[i];
        if (stream->duration == AV_NOPTS_VALUE || stream->duration < 0)
            continue;
        const double seconds = double(stream->duration) * av_q2d(stream->time_base);
        if (std::isfinite(seconds) && (!longest || seconds > *longest))
            longest = seconds;
    }
    return longest;
}

QSize MovieSource::naturalSize() const
{
    if (!m_video)
        return {};
    const AVCodecParameters* parameters = m_context->streams[*m_video]->codecpar;
    return QSize(parameters->width, parameters->height);
}

const uint8_t* MovieSource::displayMatrix() const
{
    if (!m_video)
        return nullptr;
    return av_stream_get_side_data(m_context->streams[*m_video], AV_PKT_DATA_DISPLAYMATRIX, nullptr);
}

int MovieSource::rotation() const
{
    const uint8_t* matrix = displayMatrix();
    if (!matrix)
        return 0;
    // FFmpeg answers the counter-clockwise angle; only quarter turns are shown.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise))
        return 0;
    const int quarters = int(std::lround(-counterClockwise / 90.0));
    return ((quarters % 4) + 4) % 4 * 90;
}

QSize MovieSource::displaySize() const
{
    const QSize natural = naturalSize();
    return rotation() % 180 == 0 ? natural : natural.transposed();
}

double MovieSource::nominalFrameRate() const
{
    if (!m_video)
        return 0;
    const AVStream* stream = m_context->streams[*m_video];
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

bool MovieSource::readOnly(int stream) const
{
    if (stream < 0 || unsigned(stream) >= m_context->nb_streams)
        return false;
    for (unsigned i = 0; i < m_context->nb_streams; ++i)
        m_context->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

} // namespace tarnwick
