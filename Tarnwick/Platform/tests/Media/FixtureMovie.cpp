/*
 * Makes test movies whose pictures carry their own number, and reads those numbers back.
 * FixtureMovie::write draws each picture and its stretch of sound and hands both to MovieFile on
 * one timeline. counter and counterOf sample the same row of blocks, from a decoded frame and from
 * a QImage, so block layout and brightness must stay in step with drawPicture. writeTurned copies
 * an existing movie and changes only how it is to be shown.
 */
#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"

#include "Tarnwick/Platform/Media/LibavHandles.h"
#include "Tarnwick/Platform/Media/MovieFile.h"
#include "Tarnwick/Platform/Media/MovieSource.h"
#include "Tarnwick/Platform/Media/VideoDecoder.h"

#include <QFile>
#include <QImage>

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>

namespace tarnwick::testing {

namespace {

// Sixteen bits tell numbers up to 65535 apart. The readers refuse blocks narrower than 4 pixels,
// so a readable picture is at least 64 wide.
constexpr int bits = 16;

void drawPicture(AVFrame& frame, int number)
{
    const int block = frame.width / bits;
    for (int y = 0; y < frame.height; ++y) {
        uint8_t* row = frame.data[0] + y * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x) {
            // At width 320 a block is 20 pixels, so number 5 (bits 0 and 2) whitens columns 0 to
            // 19 and 40 to 59. If 16 does not divide the width, the columns left over get the
            // background pattern.
            const int bit = x / block;
            if (y < block && bit < bits)
                row[x] = (number >> bit) & 1 ? 235 : 16;
            else
                row[x] = uint8_t(60 + (x + y + number) % 120);
        }
    }
    // The colour planes of 4:2:0 are half as wide and high; 128 is neutral, so the picture is
    // gray.
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < frame.height / 2; ++y)
            std::memset(frame.data[plane] + y * frame.linesize[plane], 128, size_t(frame.width / 2));
    }
}

AudioSamples tone(double peak, double frequency, qint64 firstFrame, int frames, double from)
{
    AudioSamples samples;
    samples.channels = 2;
    samples.sampleRate = 48000;
    samples.data.resize(qsizetype(frames) * samples.bytesPerFrame());
    auto* out = reinterpret_cast<float*>(samples.data.data());
    for (int i = 0; i < frames; ++i) {
        // Time counts from the start of the movie, not of this buffer, so the wave runs on without
        // a jump from one call to the next.
        const double at = double(firstFrame + i) / 48000.0;
        const float value = at < from ? 0.0f : float(peak * std::sin(2 * M_PI * frequency * at));
        out[2 * i] = value;
        out[2 * i + 1] = value;
    }
    return samples;
}

} // namespace

bool FixtureMovie::write() const
{
    VideoEncoderSettings video;
    video.encoder = codec == RecordingSettings::Codec::hevc ? "libx265" : "libx264";
    video.width = width;
    video.height = height;
    video.framesPerSecond = framesPerSecond;
    video.bitRate = 2'000'000;
    video.maxKeyFrameInterval = keyFrameInterval;
    std::vector<MovieFile::SoundInput> sound;
    for (size_t i = 0; i < tones.size(); ++i)
        sound.push_back({2, 48000, MediaFormats::aac(2, 48000), i < trackNames.size() ? trackNames[i] : QByteArray(),
                         i == 0 && !trackNames.empty()});
    QString error;
    auto file = MovieFile::create(path, video, sound, &error);
    if (!file)
        return false;
    Libav::Frame frame = Libav::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    const int count = int(std::lround(seconds * framesPerSecond));
    // The frame rate should divide 48000, as 30 does with 1600 samples per picture; a remainder
    // would leave the sound shorter than the pictures.
    const int soundPerFrame = 48000 / framesPerSecond;
    for (int n = 0; n < count; ++n) {
        // Computed from n each time, so rounding does not add up: at 30 a second, picture 1 is at
        // 33333 and picture 3 at exactly 100000.
        const qint64 time = qint64(n) * 1'000'000 / framesPerSecond;
        for (size_t track = 0; track < tones.size(); ++track) {
            if (file->writeSound(track, tone(tones[track], track < pitches.size() ? pitches[track] : 440.0,
                                             qint64(n) * soundPerFrame, soundPerFrame, toneFrom),
                                 time))
                return false;
        }
        // Skipped only after the sound is written. Numbers keep counting: a gap of 5 from picture
        // 10 shows 9, then 15.
        if (n >= gap.first && n < gap.first + gap.count)
            continue;
        // The encoder may still hold the buffer of the picture before; this gives the frame its
        // own copy in that case, so it must come before drawing.
        av_frame_make_writable(frame.get());
        drawPicture(*frame, n);
        if (file->writeVideo(*frame, time))
            return false;
    }
    if (!finished)
        return true;
    return !file->finish(qint64(std::llround(seconds * 1'000'000)));
}

std::optional<int> FixtureMovie::counter(const AVFrame& picture)
{
    const int block = picture.width / bits;
    if (block < 4)
        return std::nullopt;
    int number = 0;
    for (int bit = 0; bit < bits; ++bit) {
        // The middle of the block: at width 320, bit 2 is read at x 50, y 10.
        const uint8_t luma = picture.data[0][(block / 2) * picture.linesize[0] + bit * block + block / 2];
        // White is drawn as 235 and black as 16, so both limits leave room for compression errors.
        if (luma > 180)
            number |= 1 << bit;
        else if (luma > 70)
            return std::nullopt;
    }
    return number;
}

std::optional<int> counterOf(const QImage& picture)
{
    const int block = picture.width() / bits;
    if (block < 4)
        return std::nullopt;
    int number = 0;
    for (int bit = 0; bit < bits; ++bit) {
        // In RGB the blocks are near 0 and 255 rather than 16 and 235, and the same limits still
        // separate them.
        const int luma = qGray(picture.pixel(bit * block + block / 2, block / 2));
        if (luma > 180)
            number |= 1 << bit;
        else if (luma > 70)
            return std::nullopt;
    }
    return number;
}

std::optional<std::vector<int>> FixtureMovie::counters(const QString& path)
{
    auto decoder = VideoDecoder::open(path);
    if (!decoder)
        return std::nullopt;
    std::vector<int> numbers;
    while (const AVFrame* frame = decoder.value()->next()) {
        const auto number = counter(*frame);
        // An unreadable picture is kept as -1, so that an index in the result is still the
        // picture's position in the movie.
        numbers.push_back(number.value_or(-1));
    }
    // The loop ends the same way at the end of the movie and on an error; only this check tells
    // them apart.
    if (decoder.value()->failure())
        return std::nullopt;
    return numbers;
}

// Packets are copied without encoding again; the turn is only a display matrix on the video
// stream, which players apply.
bool writeTurned(const QString& source, const QString& destination, int degrees)
{
    const auto input = MovieSource::open(source);
    if (!input)
        return false;
    AVFormatContext* raw = nullptr;
    const QByteArray name = QFile::encodeName(destination);
    if (avformat_alloc_output_context2(&raw, nullptr, "mov", name.constData()) < 0)
        return false;
    Libav::Output output(raw);
    AVFormatContext* in = input->context();
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar);
        // Zero lets the mov muxer choose its own tag, since the source container's tag may not be
        // valid there.
        stream->codecpar->codec_tag = 0;
        stream->time_base = in->streams[i]->time_base;
        if (int(i) == input->videoStream()) {
            // Nine 32-bit values, a 3 x 3 matrix. It must be in place before the header is
            // written.
            auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 36));
            // FFmpeg's angle runs counter-clockwise.
            av_display_rotation_set(matrix, -degrees);
        }
    }
    if (avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output.get(), nullptr) < 0)
        return false;
    Libav::Packet packet = Libav::makePacket();
    while (av_read_frame(in, packet.get()) >= 0) {
        // Writing the header may change a stream's time base, so the output's is read here rather
        // than assumed equal to the source's.
        av_packet_rescale_ts(packet.get(), in->streams[packet->stream_index]->time_base,
                             output->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        // Takes over the packet's data and leaves the packet blank, ready for the next read.
        if (av_interleaved_write_frame(output.get(), packet.get()) < 0)
            return false;
    }
    return av_write_trailer(output.get()) >= 0;
}

} // namespace tarnwick::testing
