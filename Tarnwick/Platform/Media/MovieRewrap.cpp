/*
 * Copies a movie's packets into a new MP4 or QuickTime file without decoding them. run() opens the
 * source and insists on a video track, then copy() sets up the output tracks, writes the header,
 * moves the packets over and writes the trailer. A table from input to output track index decides
 * what is kept. An error on the way ends the copy, and run() then removes the partial file.
 */
#include "Tarnwick/Platform/Media/MovieRewrap.h"

#include "Tarnwick/Platform/Media/MovieSource.h"
#include "Tarnwick/Platform/Media/MovieTags.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace tarnwick::MovieRewrap {

namespace {

// Adds a stream like `input` to the output, with its turn; answers its index.
int addStream(AVFormatContext* output, const AVStream* input)
{
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, input->codecpar) < 0)
        return -1;
    // The source's tag may not be valid in the other container; zero lets the muxer choose one,
    // unless MovieTags::forPlayers() sets it before the header.
    stream->codecpar->codec_tag = 0;
    // Only a wish: writing the header may change it, which is why copy() rescales each packet's
    // times.
    stream->time_base = input->time_base;
    MovieTags::describeLike(*input, *stream);
    size_t size = 0;
    if (const uint8_t* matrix = av_stream_get_side_data(input, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        if (uint8_t* copy = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, size))
            std::copy(matrix, matrix + size, copy);
    }
    return stream->index;
}

// The source must have a video track, as run() has checked: videoStream() is dereferenced here
// untested.
std::optional<CaptureError> copy(const MovieSource& source, const QString& destination, Container container)
{
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(destination);
    if (const int code = avformat_alloc_output_context2(&raw, nullptr, muxerName(container), path.constData()); code < 0)
        return mediaError("Making the movie", code);
    Libav::Output output(raw);
    AVFormatContext* input = source.context();
    // -1 marks an input track that is left out.
    std::vector<int> mapping(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        // Every sound track is kept but just one video track; other kinds, such as subtitles or a
        // cover picture, are not.
        if (type == AVMEDIA_TYPE_AUDIO || int(i) == *source.videoStream()) {
            mapping[i] = addStream(output.get(), input->streams[i]);
            if (mapping[i] < 0)
                return CaptureError::encodingFailed();
        }
    }
    if (const int code = avio_open(&output->pb, path.constData(), AVIO_FLAG_WRITE); code < 0)
        return mediaError("Creating the movie file", code);
    MovieTags::forPlayers(*output);
    if (const int code = avformat_write_header(output.get(), nullptr); code < 0)
        return mediaError("Writing the movie", code);
    Libav::Packet packet = Libav::makePacket();
    qint64 pictures = 0;
    // Reading stops at the first broken or missing sample: what follows a crash is no use.
    while (av_read_frame(input, packet.get()) >= 0) {
        const int index = packet->stream_index;
        // Leaving the loop here still reaches the trailer, so the samples before the damage become
        // a finished movie.
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(packet.get());
            break;
        }
        // A track that appeared after the header (some containers add them as they go) was
        // never mapped: it is left out like any other.
        if (index < 0 || size_t(index) >= mapping.size() || mapping[size_t(index)] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (index == *source.videoStream())
            ++pictures;
        // The same moment in the output track's units: 300 at 1/600 s becomes 45000 at 1/90000 s.
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base,
                             output->streams[mapping[index]]->time_base);
        packet->stream_index = mapping[index];
        // The byte position belonged to the source file; -1 means unknown.
        packet->pos = -1;
        // Takes over the packet's reference even when it fails, so no unref is needed here, unlike
        // on the paths above.
        if (const int code = av_interleaved_write_frame(output.get(), packet.get()); code < 0)
            return mediaError("Writing the movie", code);
    }
    // Sound alone does not count as a movie.
    if (pictures == 0)
        return CaptureError::encodingFailed();
    if (const int code = av_write_trailer(output.get()); code < 0)
        return mediaError("Finishing the movie", code);
    // Closing flushes the last buffered bytes, so a write error can still surface here.
    if (const int code = avio_closep(&output->pb); code < 0)
        return mediaError("Closing the movie", code);
    return std::nullopt;
}

} // namespace

Container containerFor(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0 ? Container::quickTime
                                                                                              : Container::mp4;
}

const char* muxerName(Container container)
{
    return container == Container::quickTime ? "mov" : "mp4";
}

std::optional<CaptureError> run(const QString& source, const QString& destination, Container container)
{
    const CaptureResult<MovieSource> opened = MovieSource::open(source);
    if (!opened)
        return opened.error();
    if (!opened->videoStream())
        return CaptureError::encodingFailed();
    // The two paths must name different files, since whatever is at the destination goes before
    // the copy begins.
    QFile::remove(destination);
    const std::optional<CaptureError> failed = copy(opened.value(), destination, container);
    if (failed)
        QFile::remove(destination);
    return failed;
}

} // namespace tarnwick::MovieRewrap
