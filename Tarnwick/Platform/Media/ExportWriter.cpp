/*
 * Interleaves the packets of a movie's tracks into one file. create picks the container, addStream
 * is called for each track, and only then does start open the file and write the header. After
 * that write can be called from several threads, one lock keeping them apart, until finish closes
 * the movie. The first failure is kept and makes every later write return false.
 */
#include "Tarnwick/Platform/Media/ExportWriter.h"

#include "Tarnwick/Platform/Media/MovieSource.h"
#include "Tarnwick/Platform/Media/MovieTags.h"

#include <QFile>

namespace tarnwick {

ExportWriter::ExportWriter(Libav::Output output, QString path)
    : m_output(std::move(output)),
      m_path(std::move(path))
{ }

CaptureResult<std::unique_ptr<ExportWriter>> ExportWriter::create(const QString& path, MovieRewrap::Container container)
{
    AVFormatContext* raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (const int code = avformat_alloc_output_context2(&raw, nullptr, MovieRewrap::muxerName(container), name.constData());
        code < 0)
        return mediaError("Making the movie", code);
    return std::unique_ptr<ExportWriter>(new ExportWriter(Libav::Output(raw), path));
}

AVStream* ExportWriter::addStream()
{
    return avformat_new_stream(m_output.get(), nullptr);
}

std::optional<CaptureError> ExportWriter::start()
{
    if (const int code = avio_open(&m_output->pb, QFile::encodeName(m_path).constData(), AVIO_FLAG_WRITE); code < 0)
        return mediaError("Creating the movie file", code);
    MovieTags::forPlayers(*m_output);
    if (const int code = avformat_write_header(m_output.get(), nullptr); code < 0)
        return mediaError("Writing the movie", code);
    return std::nullopt;
}

bool ExportWriter::write(AVPacket* packet, AVRational timeBase)
{
    std::lock_guard lock(m_mutex);
    if (m_failure) {
        // The packet is emptied on this path too, as the muxer call below does when it takes the
        // packet over.
        av_packet_unref(packet);
        return false;
    }
    // The stream's time base is looked up here because writing the header may have changed it.
    av_packet_rescale_ts(packet, timeBase, m_output->streams[packet->stream_index]->time_base);
    // A byte position from a source file means nothing in this one.
    packet->pos = -1;
    if (const int code = av_interleaved_write_frame(m_output.get(), packet); code < 0) {
        m_failure = mediaError("Writing the movie", code);
        return false;
    }
    return true;
}

std::optional<CaptureError> ExportWriter::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

std::optional<CaptureError> ExportWriter::finish()
{
    std::lock_guard lock(m_mutex);
    // After a failed write no trailer is written; the caller gets that first error.
    if (m_failure)
        return m_failure;
    if (const int code = av_write_trailer(m_output.get()); code < 0)
        return m_failure = mediaError("Finishing the movie", code);
    if (const int code = avio_closep(&m_output->pb); code < 0)
        return m_failure = mediaError("Closing the movie", code);
    return std::nullopt;
}

} // namespace tarnwick
