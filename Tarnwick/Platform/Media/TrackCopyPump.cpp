/*
 * Moves the stored packets of one track from a movie to the export without decoding them. create()
 * sets up the output stream and seeks back to a key frame; step() then reads one packet per call,
 * gathering them in m_lead until decoding reaches the range's start. flushLead() adjusts and sends
 * the lead, and from then on packets go straight to send(), which shifts their times so that the
 * start is 0.
 */
#include "Tarnwick/Platform/Media/TrackCopyPump.h"

#include "Tarnwick/Platform/Media/MovieTags.h"

#include <cmath>

namespace tarnwick {

namespace {

// A packet may carry only one of the two times, so this helper and the next each fall back on the
// other.
int64_t presentation(const AVPacket& packet)
{
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

int64_t decoding(const AVPacket& packet)
{
    return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
}

int64_t ticks(double seconds, AVRational timeBase)
{
    return int64_t(std::llround(seconds / av_q2d(timeBase)));
}

} // namespace

CaptureResult<std::unique_ptr<ExportPump>> TrackCopyPump::create(const QString& path, int track, ExportWriter& writer,
                                                                 Range range)
{
    CaptureResult<MovieSource> source = MovieSource::open(path);
    if (!source)
        return source.error();
    if (!source->readOnly(track))
        return CaptureError::encodingFailed();
    AVFormatContext* context = source->context();
    const int index = track;
    const AVStream* input = context->streams[index];
    AVStream* output = writer.addStream();
    if (!output || avcodec_parameters_copy(output->codecpar, input->codecpar) < 0)
        return CaptureError::encodingFailed();
    // The tag belongs to the input's container; 0 lets the muxer choose its own.
    output->codecpar->codec_tag = 0;
    output->time_base = input->time_base;
    output->avg_frame_rate = input->avg_frame_rate;
    MovieTags::describeLike(*input, *output);
    size_t size = 0;
    if (const uint8_t* matrix = av_stream_get_side_data(input, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        if (uint8_t* copy = av_stream_new_side_data(output, AV_PKT_DATA_DISPLAYMATRIX, size))
            std::copy(matrix, matrix + size, copy);
    }
    // From the key frame before the start; a movie that cannot seek is read from its start.
    const int64_t origin = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    av_seek_frame(context, index, origin + ticks(range.start, input->time_base), AVSEEK_FLAG_BACKWARD);
    return std::unique_ptr<ExportPump>(
        new TrackCopyPump(std::move(source).value(), writer, range, index, output->index));
}

// The members are initialised in their declared order, which the sums for m_start and m_end rely
// on. Both include the stream's own start time: with a time base of 1/1000, a start time of 100
// and a range from 2.5 to 4 s, they are 2600 and 4100.
TrackCopyPump::TrackCopyPump(MovieSource source, ExportWriter& writer, Range range, int input, int output)
    : ExportPump(std::move(source), writer, range),
      m_input(input),
      m_output(output),
      m_timeBase(m_source.context()->streams[m_input]->time_base),
      m_start(ticks(range.start, m_timeBase)
              + (m_source.context()->streams[m_input]->start_time == AV_NOPTS_VALUE
                     ? 0
                     : m_source.context()->streams[m_input]->start_time)),
      m_end(m_start + ticks(range.end - range.start, m_timeBase)),
      m_pictures(m_source.context()->streams[m_input]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
{ }

bool TrackCopyPump::send(AVPacket* packet)
{
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= m_start;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= m_start;
    packet->stream_index = m_output;
    return m_pictures ? writePicture(packet, m_timeBase) : write(packet, m_timeBase);
}

// The latest picture before the start is shown from the start on, unless one is due right then.
void TrackCopyPump::showAtStart()
{
    // With m_start 2600 and pictures at 2533 and 2567, the one at 2567 is moved to 2600. This has
    // to precede send(), which makes the times relative.
    AVPacket* shown = nullptr;
    for (Libav::Packet& packet : m_lead) {
        const int64_t at = presentation(*packet);
        if (at == m_start)
            return;
        if (at < m_start && (!shown || at > presentation(*shown)))
            shown = packet.get();
    }
    if (shown)
        shown->pts = m_start;
}

bool TrackCopyPump::flushLead()
{
    m_started = true;
    if (m_pictures)
        showAtStart();
    for (Libav::Packet& packet : m_lead) {
        if (!send(packet.get()))
            return false;
    }
    m_lead.clear();
    return true;
}

bool TrackCopyPump::step()
{
    Libav::Packet packet = Libav::makePacket();
    if (!packet)
        return failAppend();
    if (!read(packet.get(), m_input)) {
        // The track ended before decoding reached the range's start; what was gathered is still
        // sent.
        if (!m_started)
            flushLead();
        return false;
    }
    if (m_started) {
        if (decoding(*packet) >= m_end)
            return false;
        // A picture due at or after the end is dropped but reading goes on, since a later packet
        // may show earlier.
        return presentation(*packet) >= m_end || send(packet.get());
    }
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    // Decoding can begin afresh here, so what was gathered before is not needed.
    if (key)
        m_lead.clear();
    // Nothing before the first key frame can be decoded.
    if (m_lead.empty() && !key)
        return true;
    // Pictures stored out of order may still show before the start after one that shows later:
    // the lead holds every sample decoded before the start.
    const bool reached = decoding(*packet) >= m_start;
    m_lead.push_back(std::move(packet));
    return !reached || flushLead();
}

} // namespace tarnwick
