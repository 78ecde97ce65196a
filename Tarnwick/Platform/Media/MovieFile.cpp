#include "Tarnwick/Platform/Media/MovieFile.h"

#include "Tarnwick/Platform/Media/AudioTrack.h"
#include "Tarnwick/Platform/Media/LibavError.h"
#include "Tarnwick/Platform/Media/LibavHandles.h"
#include "Tarnwick/Platform/Media/MovieTags.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// The video track's clock: 90 kHz, as MPEG streams count.
constexpr AVRational videoTimeBase{1, 90000};

void quietEncoders()
{
    // x264 and x265 report every stream they open and close at the information level.
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() > AV_LOG_WARNING)
            av_log_set_level(AV_LOG_WARNING);
    });
}

// fsync of whatever `path` names (a file, or a folder with O_DIRECTORY); the errno otherwise.
int syncNamed(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && result == 0 && errno != EINTR)
        result = errno;
    return result;
}

// A movie reported finished is on the disk, its entry in the folder too: a power loss
// right after the stop must not take it.
std::optional<QString> flushToDisk(const QByteArray& path)
{
    if (const int code = syncNamed(path, O_RDONLY))
        return QStringLiteral("Saving the movie to the disk: ") + QString::fromLocal8Bit(std::strerror(code));
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    if (const int code = syncNamed(folder, O_RDONLY | O_DIRECTORY))
        return QStringLiteral("Saving the movie's folder to the disk: ") + QString::fromLocal8Bit(std::strerror(code));
    return std::nullopt;
}

// The SEI messages (H.264, Annex B) that open a packet, with their start codes; empty when
// there are none.
QByteArray leadingSeiMessages(const AVPacket& packet)
{
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(packet.data), packet.size);
    const QByteArray startCode("\0\0\1", 3);
    qsizetype at = data.indexOf(startCode);
    if (at < 0 || at > 1)
        return {};
    for (;;) {
        const qsizetype nal = at + startCode.size();
        if (nal >= data.size() || (data[nal] & 0x1f) != 6)
            break;
        const qsizetype next = data.indexOf(startCode, nal);
        if (next < 0)
            return {};
        // A four-byte start code's leading zero belongs to the next message.
        at = next > 0 && data[next - 1] == 0 ? next - 1 : next;
    }
    return QByteArray(data.constData(), at);
}

// What a screen often shows: lines of "words" in shades of grey on light paper, scrolled a
// few rows each picture. Black pictures would cost the encoder next to nothing and say
// nothing of how fast it is.
class WarmUpPictures {
public:
    WarmUpPictures(int width, int height)
        : m_frame(Libav::makeFrame()), m_width(width), m_height(height)
    {
        if (!m_frame)
            return;
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = width;
        m_frame->height = height;
        if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
            m_frame.reset();
            return;
        }
        for (int plane = 1; plane < 3; ++plane)
            std::memset(m_frame->data[plane], 128, size_t(m_frame->linesize[plane]) * size_t((height + 1) / 2));
        m_page.assign(size_t(width) * size_t(2 * height), uint8_t(235));
        quint32 seed = 12345;
        for (int y = 0; y + 14 < 2 * height; y += 18) {
            for (int x = 8; x < width;) {
                seed = seed * 1103515245 + 12345;
                const int length = std::min(width - x, 12 + int(seed >> 16) % 90);
                const auto shade = uint8_t(16 + (seed >> 8) % 160);
                for (int row = y + 4; row < y + 14; ++row)
                    std::memset(m_page.data() + size_t(row) * size_t(width) + size_t(x), shade, size_t(length));
                x += length + 8;
            }
        }
    }

    bool isValid() const { return m_frame != nullptr; }

    // The next picture, valid until the next call; null when memory ran out.
    AVFrame* next()
    {
        // The encoder may still hold the last one.
        if (av_frame_make_writable(m_frame.get()) < 0)
            return nullptr;
        const int offset = (m_count++ * 3) % m_height;
        for (int y = 0; y < m_height; ++y)
            std::memcpy(m_frame->data[0] + size_t(y) * size_t(m_frame->linesize[0]),
                        m_page.data() + size_t(y + offset) * size_t(m_width), size_t(m_width));
        return m_frame.get();
    }

private:
    Libav::Frame m_frame;
    std::vector<uint8_t> m_page;
    int m_width;
    int m_height;
    int m_count = 0;
};

QString notBegun()
{
    return QStringLiteral("The movie file was not created");
}

} // namespace

std::unique_ptr<MovieFile> MovieFile::create(const QString& path, const VideoEncoderSettings& video,
                                             const std::vector<SoundInput>& sound, QString* error)
{
    auto file = prepare(path, video, sound, error);
    if (!file)
        return nullptr;
    if (auto failed = file->open()) {
        *error = *failed;
        return nullptr;
    }
    return file;
}

std::unique_ptr<MovieFile> MovieFile::prepare(const QString& path, const VideoEncoderSettings& video,
                                              const std::vector<SoundInput>& sound, QString* error,
                                              const CancellationToken& stop,
                                              const std::function<void()>& encoderStarted)
{
    quietEncoders();
    std::unique_ptr<MovieFile> file(new MovieFile);
    const QByteArray encodedPath = QFile::encodeName(path);
    file->m_path = encodedPath;
    const bool quickTime = QFileInfo(path).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0;
    if (const int code = avformat_alloc_output_context2(&file->m_movie, nullptr, quickTime ? "mov" : "mp4",
                                                        encodedPath.constData());
        code < 0) {
        *error = libavError("Making the movie", code);
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(video.encoder.constData());
    if (!codec) {
        *error = QStringLiteral("No %1 encoder").arg(QString::fromLatin1(video.encoder));
        return nullptr;
    }
    file->m_videoStream = avformat_new_stream(file->m_movie, nullptr);
    file->m_video = avcodec_alloc_context3(codec);
    if (!file->m_videoStream || !file->m_video) {
        *error = QStringLiteral("Not enough memory for the movie");
        return nullptr;
    }
    AVCodecContext* c = file->m_video;
    c->width = video.width;
    c->height = video.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = videoTimeBase;
    c->framerate = AVRational{video.framesPerSecond, 1};
    c->bit_rate = video.bitRate;
    c->gop_size = video.maxKeyFrameInterval;
    // B-frames would hold pictures back and reorder them; a recording writes as it goes.
    c->max_b_frames = 0;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    if (file->m_movie->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", video.preset.constData(), 0);
    if (video.profile)
        av_opt_set(c->priv_data, "profile", video.profile->constData(), 0);
    // Pictures held inside the encoder are lost with a crash: a short look-ahead (a tenth of a
    // second) keeps the last fragment close to the moment of the crash. x264 runs it on a
    // thread of its own, not on the one that hands it the frames.
    const int lookahead = std::clamp(video.framesPerSecond / 10, 1, 10);
    if (video.encoder == "libx265") {
        // Its thread pool is sized by the processors this process may use, not the machine's.
        av_opt_set(c->priv_data, "x265-params",
                   QByteArray("log-level=error:rc-lookahead=" + QByteArray::number(lookahead)
                              + ":pools=" + QByteArray::number(video.cores))
                       .constData(),
                   0);
    } else {
        av_opt_set(c->priv_data, "x264-params", QByteArray("rc-lookahead=" + QByteArray::number(lookahead)).constData(),
                   0);
    }
    // The movie's first picture is asked for as a key frame after the warm-up: an IDR one, so
    // that nothing in the movie refers back to the warm-up.
    av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
    if (const int code = avcodec_open2(c, codec, nullptr); code < 0) {
        *error = libavError("Opening the video encoder", code);
        return nullptr;
    }
    avcodec_parameters_from_context(file->m_videoStream->codecpar, c);
    file->m_videoStream->time_base = c->time_base;
    file->m_framesPerSecond = std::max(1, video.framesPerSecond);
    file->m_frameTicks = std::max<qint64>(1, videoTimeBase.den / file->m_framesPerSecond);
    for (const SoundInput& input : sound) {
        auto track = AudioTrack::create(file->m_movie, input.channels, input.sampleRate, input.output, error);
        if (!track)
            return nullptr;
        track->describe(input.name, input.isDefault);
        file->m_sound.push_back(std::move(track));
    }
    if (auto failed = file->warmUp(video.framesPerSecond, stop, encoderStarted)) {
        *error = *failed;
        return nullptr;
    }
    return file;
}

void MovieFile::retarget(const QString& path)
{
    if (m_movie->pb || m_closed)
        return;
    m_path = QFile::encodeName(path);
    av_freep(&m_movie->url);
    m_movie->url = av_strdup(m_path.constData());
}

std::optional<QString> MovieFile::open()
{
    if (m_movie->pb || m_closed)
        return QStringLiteral("The movie was already begun");
    // A recording is this user's alone, as the history it goes to; FFmpeg would make the
    // file with the umask's modes.
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return libavError("Creating the movie file", AVERROR(errno));
    ::close(fd);
    if (const int code = avio_open(&m_movie->pb, m_path.constData(), AVIO_FLAG_WRITE); code < 0)
        return libavError("Creating the movie file", code);
    // Each fragment reaches the file as soon as it is complete, not when a buffer fills.
    m_movie->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    MovieTags::forPlayers(*m_movie);
    Libav::Dictionary options;
    // The header carries no sample tables; each fragment carries its own, written as it is done.
    av_dict_set(&options.entries, "movflags", "+empty_moov+default_base_moof", 0);
    av_dict_set_int(&options.entries, "frag_duration", fragmentMicroseconds, 0);
    if (const int code = avformat_write_header(m_movie, &options.entries); code < 0)
        return libavError("Writing the movie", code);
    return std::nullopt;
}

// x264 and x265 start their threads, fill their look-ahead and make their picture buffers
// with the first pictures they get, which then take many times longer than the rest.
// Pictures before the movie's time 0 go through first, until the encoder has given back its
// first packet: every stage of its pipeline has then taken a picture. After two more (it is
// still gathering speed then), a whole key-frame interval is timed, the costly key frame
// included, to learn whether the encoder keeps up with the frame rate on this machine as it
// is loaded now. Their packets are thrown away.
std::optional<QString> MovieFile::warmUp(int framesPerSecond, const CancellationToken& stop,
                                         const std::function<void()>& encoderStarted)
{
    WarmUpPictures pictures(m_video->width, m_video->height);
    if (!pictures.isValid())
        return QStringLiteral("Not enough memory for the movie");
    constexpr int gatheringSpeed = 2;
    const int timed = std::max(8, m_video->gop_size);
    // An encoder that holds back more than this is warm enough.
    const int most = std::max(3 * std::max(1, framesPerSecond), 90);
    m_warmUpTicks = most * m_frameTicks;
    int sent = 0, received = 0;
    QElapsedTimer steady;
    while (sent < most && received < 1 + gatheringSpeed + timed) {
        // A slow encoder's warm-up takes seconds: the user may stop before it is over.
        if (stop.isCancelled())
            return QStringLiteral("The recording was stopped before it began");
        AVFrame* picture = pictures.next();
        if (!picture)
            return QStringLiteral("Not enough memory for the movie");
        picture->pts = sent * m_frameTicks;
        if (const int code = avcodec_send_frame(m_video, picture); code < 0)
            return libavError("Encoding the video", code);
        ++sent;
        for (;;) {
            std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
            if (!packet)
                return QStringLiteral("Not enough memory for the movie");
            const int code = avcodec_receive_packet(m_video, packet.get());
            if (code == AVERROR(EAGAIN))
                break;
            if (code < 0)
                return libavError("Encoding the video", code);
            isWarmUp(*packet);
            ++received;
            // Every thread of the encoder runs by its first packet.
            if (received == 1 && encoderStarted)
                encoderStarted();
            if (received == 1 + gatheringSpeed)
                steady.start();
        }
    }
    if (received > 1 + gatheringSpeed) {
        const double seconds = double(std::max<qint64>(1, steady.nsecsElapsed())) / 1e9;
        m_sustainedFramesPerSecond = double(received - 1 - gatheringSpeed) / seconds;
    }
    return std::nullopt;
}

MovieFile::~MovieFile()
{
    m_heldPacket.reset();
    if (m_movie && m_movie->pb)
        avio_closep(&m_movie->pb);
    avcodec_free_context(&m_video);
    m_sound.clear();
    avformat_free_context(m_movie);
}

std::optional<QString> MovieFile::writeVideo(const AVFrame& picture, qint64 time)
{
    if (!m_movie->pb)
        return notBegun();
    // On the frame rate's nearest step, as players and tools count a movie's frames. A second
    // picture for a step is dropped: moved onto the next step, it would push every later one.
    const qint64 step = stepAt(time);
    if (m_closed || step <= m_lastStep)
        return std::nullopt;
    const qint64 pts = ptsOf(step);
    std::shared_ptr<AVFrame> frame(av_frame_clone(&picture), [](AVFrame* f) { av_frame_free(&f); });
    if (!frame)
        return QStringLiteral("Not enough memory for the movie");
    frame->pts = pts + m_warmUpTicks;
    frame->pict_type = m_framesWritten == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    QElapsedTimer clock;
    clock.start();
    if (auto failed = encodeVideo(frame.get()))
        return failed;
    m_encodeMilliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
    m_lastStep = step;
    m_lastVideoTime = time;
    m_lastPicture = std::move(frame);
    ++m_framesWritten;
    return std::nullopt;
}

std::optional<QString> MovieFile::writeSound(size_t track, const AudioSamples& samples, qint64 time)
{
    if (!m_movie->pb)
        return notBegun();
    if (m_closed || track >= m_sound.size())
        return std::nullopt;
    return m_sound[track]->write(samples, time);
}

std::optional<QString> MovieFile::finish(qint64 end)
{
    if (m_closed)
        return QStringLiteral("The movie was already finished");
    if (!m_movie->pb)
        return notBegun();
    // The last picture stays up to the end: shown once more one frame before it.
    const qint64 endStep = stepAt(end);
    if (m_lastPicture && endStep - 1 > m_lastStep) {
        std::shared_ptr<AVFrame> again(av_frame_clone(m_lastPicture.get()), [](AVFrame* f) { av_frame_free(&f); });
        if (again) {
            m_lastStep = endStep - 1;
            again->pts = ptsOf(m_lastStep) + m_warmUpTicks;
            if (auto failed = encodeVideo(again.get()))
                return failed;
        }
    }
    if (auto failed = encodeVideo(nullptr))
        return failed;
    for (auto& track : m_sound) {
        if (auto failed = track->finish(end))
            return failed;
    }
    return close();
}

std::optional<QString> MovieFile::close()
{
    m_closed = true;
    if (const int code = av_write_trailer(m_movie); code < 0)
        return libavError("Finishing the movie", code);
    if (const int code = avio_closep(&m_movie->pb); code < 0)
        return libavError("Closing the movie", code);
    return flushToDisk(m_path);
}

qint64 MovieFile::stepAt(qint64 time) const
{
    return av_rescale_rnd(time, m_framesPerSecond, 1'000'000, AV_ROUND_NEAR_INF);
}

qint64 MovieFile::ptsOf(qint64 step) const
{
    return av_rescale(step, videoTimeBase.den, m_framesPerSecond);
}

double MovieFile::soundDriftMilliseconds() const
{
    double largest = 0;
    for (const auto& track : m_sound)
        largest = std::max(largest, std::fabs(track->driftMilliseconds()));
    return largest;
}

std::optional<QString> MovieFile::encodeVideo(const AVFrame* picture)
{
    if (const int code = avcodec_send_frame(m_video, picture); code < 0)
        return libavError("Encoding the video", code);
    for (;;) {
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        if (!packet)
            return QStringLiteral("Not enough memory for the movie");
        const int code = avcodec_receive_packet(m_video, packet.get());
        if (code == AVERROR(EAGAIN))
            return std::nullopt;
        if (code == AVERROR_EOF)
            return writeHeldPacket(m_frameTicks);
        if (code < 0)
            return libavError("Encoding the video", code);
        if (isWarmUp(*packet))
            continue;
        if (auto failed = addEncoderNote(*packet))
            return failed;
        // A picture lasts until the next one: the packet is held until then. (A declared
        // duration longer than the real gap would overlap the next fragment's first picture.)
        if (m_heldPacket) {
            if (auto failed = writeHeldPacket(packet->dts - m_heldPacket->dts))
                return failed;
        }
        m_heldPacket.reset(packet.release());
    }
}

// x264 puts a note of its version and options (SEI messages) before its first picture only,
// which is one of the warm-up's: the note is kept for the movie's first picture.
bool MovieFile::isWarmUp(AVPacket& packet)
{
    if (packet.pts >= m_warmUpTicks) {
        packet.pts -= m_warmUpTicks;
        if (packet.dts != AV_NOPTS_VALUE)
            packet.dts -= m_warmUpTicks;
        return false;
    }
    if (!m_encoderNote)
        m_encoderNote = m_video->codec_id == AV_CODEC_ID_H264 ? leadingSeiMessages(packet) : QByteArray();
    return true;
}

std::optional<QString> MovieFile::addEncoderNote(AVPacket& packet)
{
    if (!m_encoderNote || m_encoderNote->isEmpty()) {
        m_encoderNote = QByteArray();
        return std::nullopt;
    }
    std::unique_ptr<AVPacket, PacketDeleter> joined(av_packet_alloc());
    const int size = int(m_encoderNote->size()) + packet.size;
    if (!joined || av_new_packet(joined.get(), size) < 0 || av_packet_copy_props(joined.get(), &packet) < 0)
        return QStringLiteral("Not enough memory for the movie");
    std::memcpy(joined->data, m_encoderNote->constData(), size_t(m_encoderNote->size()));
    std::memcpy(joined->data + m_encoderNote->size(), packet.data, size_t(packet.size));
    av_packet_unref(&packet);
    av_packet_move_ref(&packet, joined.get());
    m_encoderNote = QByteArray();
    return std::nullopt;
}

std::optional<QString> MovieFile::writeHeldPacket(qint64 duration)
{
    if (!m_heldPacket)
        return std::nullopt;
    std::unique_ptr<AVPacket, PacketDeleter> packet(m_heldPacket.release());
    packet->duration = std::max<qint64>(1, duration);
    av_packet_rescale_ts(packet.get(), videoTimeBase, m_videoStream->time_base);
    packet->stream_index = m_videoStream->index;
    if (const int written = av_write_frame(m_movie, packet.get()); written < 0)
        return libavError("Writing the movie", written);
    return std::nullopt;
}

void MovieFile::PacketDeleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

} // namespace tarnwick
