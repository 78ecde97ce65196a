/*
 * Runs one track's export on a queue: run repeats step until it returns false, writes the picture
 * still held back, and then calls ended. The subclass supplies step, with read, feed, write and
 * writePicture to build it from. abort only sets a flag, which is looked at between steps, and a
 * read error is kept under the mutex so that another thread can ask for it.
 */
#include "Tarnwick/Platform/Media/ExportPump.h"

#include "Tarnwick/Platform/Media/SerialQueue.h"

#include <cmath>
#include <utility>

namespace tarnwick {

ExportPump::ExportPump(MovieSource source, ExportWriter& writer, Range range)
    : m_source(std::move(source)),
      m_writer(writer),
      m_range(range)
{ }

void ExportPump::run(SerialQueue& queue, std::function<void()> ended)
{
    queue.post([this, ended = std::move(ended)] {
        while (!m_aborted && !m_failed && step()) { }
        if (!m_aborted && !m_failed)
            endPictures();
        // Set before ended is called, so the callback sees an aborted pump as failed even if its
        // last step went well.
        if (m_aborted)
            m_failed = true;
        ended();
    });
}

void ExportPump::abort()
{
    m_aborted = true;
}

std::optional<CaptureError> ExportPump::readerFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_readerFailure;
}

void ExportPump::feed(AVCodecContext* decoder, AVPacket* packet, int stream)
{
    if (read(packet, stream)) {
        avcodec_send_packet(decoder, packet); // a refused packet is a broken spot
        av_packet_unref(packet);
    } else {
        // A null packet tells the decoder to give out the frames it still holds.
        avcodec_send_packet(decoder, nullptr);
    }
}

bool ExportPump::read(AVPacket* packet, int stream)
{
    for (;;) {
        const int code = av_read_frame(m_source.context(), packet);
        if (code == AVERROR_EOF)
            return false;
        if (code < 0) {
            std::lock_guard lock(m_mutex);
            m_readerFailure = mediaError("Reading the movie", code);
            return false;
        }
        // A sample cut off by a crash ends the track like its end.
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(packet);
            return false;
        }
        if (packet->stream_index == stream)
            return true;
        av_packet_unref(packet);
    }
}

bool ExportPump::write(AVPacket* packet, AVRational timeBase)
{
    if (m_writer.write(packet, timeBase))
        return true;
    failAppend();
    return false;
}

bool ExportPump::writePicture(AVPacket* packet, AVRational timeBase)
{
    Libav::Packet next = Libav::makePacket();
    if (!next) {
        av_packet_unref(packet);
        return failAppend();
    }
    av_packet_move_ref(next.get(), packet);
    // The new picture takes the held one's place, and the one before it is written now; the first
    // call only stores.
    const Libav::Packet previous = std::exchange(m_heldPicture, std::move(next));
    m_pictureTimeBase = timeBase;
    if (!previous)
        return true;
    endByRangeEnd(*previous, timeBase, false);
    return write(previous.get(), timeBase);
}

bool ExportPump::endPictures()
{
    const Libav::Packet last = std::move(m_heldPicture);
    if (!last)
        return true;
    endByRangeEnd(*last, m_pictureTimeBase, true);
    return write(last.get(), m_pictureTimeBase);
}

// The muxer ends the track where its pictures' times and lengths reach: the last one is made
// to reach the end exactly, and no other reaches further.
void ExportPump::endByRangeEnd(AVPacket& picture, AVRational timeBase, bool last) const
{
    if (picture.pts == AV_NOPTS_VALUE)
        return;
    // Picture times count from the range's start: a range of 2 to 5 seconds at a time base of
    // 1/1000 ends at 3000, so a picture at 2900 lasting 200 is cut to 100.
    const int64_t end = int64_t(std::llround((m_range.end - m_range.start) / av_q2d(timeBase)));
    if (picture.pts >= end)
        return;
    if (last || picture.pts + picture.duration > end)
        picture.duration = end - picture.pts;
}

} // namespace tarnwick
