// What a user sees of a screen recording, read back from the movie itself. A private Xvfb
// shows an animation whose every frame carries its number as large blocks, with a white flash
// and a beep once a second; each movie is decoded, its numbers compared with what the
// animation logged as painted, and the beeps of its system-sound track with its flashes.
// Ours against `ffmpeg -f x11grab` at the same preset and bit rate, on two cores and on all
// of them, alone and beside a CPU hog on the same cores. Prints one table; nothing here is a
// test.
//
//     bench_recording [--seconds N] [--only h264|hevc] [--cores 2|all] [--hog on|off]
//                                            the table (30 s per run by default)
//     bench_recording --record OUT.mp4 --seconds N [--area X,Y,W,H] [--fps N] [--codec h264|hevc]
//                     [--quality standard|high|maximum] [--prepare]
//                                            one recording of $DISPLAY, its figures on one line
//     bench_recording --animate LOG [--size WxH]
//                                            the animation on $DISPLAY until SIGTERM
//
// Sound needs $PULSE_SERVER (scripts/test-desktop): the animation beeps into the default sink,
// whose monitor is what the recorder records as system sound.

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/LibavError.h"
#include "Tarnwick/Platform/Media/LibavHandles.h"
#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"
#include "Tarnwick/Platform/Media/VideoEncoderSettings.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "tests/support/PrivateDesktop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <pulse/error.h>
#include <pulse/simple.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

extern char** environ;

using namespace tarnwick;

namespace {

constexpr int animationRate = 60;
constexpr int flashEvery = animationRate;  // frames: once a second
// A tenth of a second, so that a recording at a lower frame rate shows it too.
constexpr int flashFrames = animationRate / 10;
constexpr qint64 never = std::numeric_limits<qint64>::max();

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// The host time at which the animation's frame `n` is due.
qint64 frameDue(qint64 origin, qint64 n)
{
    return origin + n * HostClock::second / animationRate;
}

// --- the frame number on the screen --------------------------------------------------------

// Where a frame's number is painted: its 16 bits as squares in a row, and below them the same
// bits inverted, so that a square misread after encoding and scaling shows as a mismatch.
class FrameCode {
public:
    static constexpr int bits = 16;

    explicit FrameCode(QSize screen)
        : m_screen(screen)
        , m_cell(std::max(48, std::min(screen.width() / (bits + 4), screen.height() / 11)))
    {
    }

    // The black band the squares sit on.
    QRect band() const { return QRect(0, 0, m_screen.width(), 3 * m_cell); }
    // Row 0 holds the bits, row 1 the same bits inverted.
    QRect square(int row, int bit) const { return QRect(m_cell / 2 + bit * m_cell, m_cell / 2 + row * m_cell, m_cell, m_cell); }
    static bool isWhite(qint64 number, int row, int bit) { return (((number >> bit) & 1) != 0) != (row == 1); }

    // The number in a picture of the whole screen (of any size), from its luma; nothing when a
    // square and its inverse do not clearly differ.
    std::optional<int> read(const uint8_t* luma, int stride, QSize picture, int bytesPerSample, int depth) const
    {
        const double sx = double(picture.width()) / m_screen.width();
        const double sy = double(picture.height()) / m_screen.height();
        // The middle half of a square, away from edges that the encoder blurs.
        const auto mean = [&](const QRect& square) {
            const QRect inner = square.adjusted(m_cell / 4, m_cell / 4, -m_cell / 4, -m_cell / 4);
            const int x0 = int(inner.left() * sx), x1 = int(inner.right() * sx);
            const int y0 = int(inner.top() * sy), y1 = int(inner.bottom() * sy);
            double sum = 0;
            int count = 0;
            for (int y = y0; y <= y1; y += 2) {
                const uint8_t* line = luma + qsizetype(y) * stride;
                for (int x = x0; x <= x1; x += 2) {
                    const int value = bytesPerSample == 1 ? line[x] : reinterpret_cast<const uint16_t*>(line)[x];
                    sum += value >> (depth - 8);
                    ++count;
                }
            }
            return count ? sum / count : 0.0;
        };
        int number = 0;
        for (int bit = 0; bit < bits; ++bit) {
            const double plain = mean(square(0, bit));
            const double inverted = mean(square(1, bit));
            if (std::abs(plain - inverted) < 64)
                return std::nullopt;
            if (plain > inverted)
                number |= 1 << bit;
        }
        return number;
    }

private:
    QSize m_screen;
    int m_cell;
};

// --- the animation -------------------------------------------------------------------------

// What the animation painted and beeped, one line each, flushed as it goes so that a reader
// never waits for the animation's end: "f N T" frame N painted at host time T, "b N T" the
// beep of flash frame N heard from T on.
class AnimationLogWriter {
public:
    explicit AnimationLogWriter(const QString& path)
        : m_file(std::fopen(QFile::encodeName(path).constData(), "w"))
    {
    }
    ~AnimationLogWriter()
    {
        if (m_file)
            std::fclose(m_file);
    }
    AnimationLogWriter(const AnimationLogWriter&) = delete;
    AnimationLogWriter& operator=(const AnimationLogWriter&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    void frame(qint64 n, qint64 at) { write('f', n, at); }
    void beep(qint64 n, qint64 at) { write('b', n, at); }

private:
    void write(char kind, qint64 n, qint64 at)
    {
        const std::lock_guard lock(m_mutex);
        std::fprintf(m_file, "%c %lld %lld\n", kind, qlonglong(n), qlonglong(at));
        std::fflush(m_file);
    }

    std::FILE* m_file;
    std::mutex m_mutex;
};

struct PulseDeleter {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};

// Plays a short beep into the sound server's default sink at each flash's due time, on a
// thread of its own, and logs when each is heard on the host clock: the stream's latency
// tells when what is written now is played.
class BeepPlayer {
public:
    BeepPlayer(qint64 origin, AnimationLogWriter& log)
        : m_origin(origin)
        , m_log(log)
        , m_thread([this](std::stop_token stop) { play(stop); })
    {
    }

private:
    static constexpr int rate = 48000;
    static constexpr int chunk = rate / 200;  // 5 ms
    static constexpr double frequency = 3000;  // far from the test desktop's 440 Hz sine
    static constexpr int length = rate * flashFrames / animationRate;
    static constexpr double amplitude = 0.4;

    void play(const std::stop_token& stop)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
        // A short buffer keeps the time from writing to hearing small and steady.
        const pa_buffer_attr buffer{uint32_t(-1), uint32_t(rate * 2 * 30 / 1000), uint32_t(-1), uint32_t(-1),
                                    uint32_t(-1)};
        int error = 0;
        const std::unique_ptr<pa_simple, PulseDeleter> stream(pa_simple_new(nullptr, "bench_recording",
                                                                            PA_STREAM_PLAYBACK, nullptr, "beeps",
                                                                            &spec, nullptr, &buffer, &error));
        if (!stream) {
            std::fprintf(stderr, "bench_recording: no beeps: %s\n", pa_strerror(error));
            return;
        }
        std::vector<int16_t> samples(chunk);
        qint64 nextFlash = flashEvery;  // the stream's timing settles during the first second
        int intoBeep = -1;
        while (!stop.stop_requested()) {
            const pa_usec_t latency = pa_simple_get_latency(stream.get(), &error);
            if (latency == pa_usec_t(-1)) {
                std::fprintf(stderr, "bench_recording: beeps stopped: %s\n", pa_strerror(error));
                return;
            }
            const qint64 heard = HostClock::now() + qint64(latency);
            for (int i = 0; i < chunk; ++i) {
                const qint64 at = heard + qint64(i) * HostClock::second / rate;
                if (intoBeep < 0 && at >= frameDue(m_origin, nextFlash)) {
                    // A beep whose time has passed by more than a sample is left out.
                    if (at - frameDue(m_origin, nextFlash) < 1000) {
                        intoBeep = 0;
                        m_log.beep(nextFlash, at);
                    }
                    nextFlash += flashEvery;
                }
                double value = 0;
                if (intoBeep >= 0) {
                    const double fade = std::min(1.0, double(length - intoBeep) / (rate / 500));
                    value = amplitude * fade * std::sin(2 * std::numbers::pi * frequency * intoBeep / rate);
                    if (++intoBeep >= length)
                        intoBeep = -1;
                }
                samples[size_t(i)] = int16_t(std::lround(value * 32767));
            }
            if (pa_simple_write(stream.get(), samples.data(), samples.size() * sizeof(int16_t), &error) < 0) {
                std::fprintf(stderr, "bench_recording: beeps stopped: %s\n", pa_strerror(error));
                return;
            }
        }
    }

    const qint64 m_origin;
    AnimationLogWriter& m_log;
    std::jthread m_thread;  // last: it stops before the rest goes
};

std::atomic<bool> animationStopped{false};

void stopAnimation(int)
{
    animationStopped = true;
}

struct XcbDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Repaints the whole screen of $DISPLAY at 60 frames a second on the host clock, each frame
// with its number, scrolling stripes like lines of text below, and every second a white
// flash over the lower half for a tenth of a second with a beep as long. Each frame is followed by a round trip, so that it
// is logged once the server has drawn it. Runs at real-time priority where allowed, as a
// compositor would.
int animate(const QString& logPath, QSize size)
{
    const sched_param priority{50};
    if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
        std::perror("bench_recording: the animation runs without real-time priority");
    struct sigaction action {};
    action.sa_handler = stopAnimation;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    AnimationLogWriter log(logPath);
    if (!log.isOpen()) {
        std::perror("bench_recording: the animation's log");
        return 1;
    }
    const std::unique_ptr<xcb_connection_t, XcbDeleter> connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_recording: the animation has no display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = size.width(), height = size.height();
    const int pageHeight = height * 2;
    const xcb_pixmap_t page = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, page, screen->root, uint16_t(width), uint16_t(pageHeight));
    // Each frame is put together here and shown in one copy, as a compositor does, so that a
    // grab never sees half of it.
    const xcb_pixmap_t frame = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, frame, screen->root, uint16_t(width), uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, page, 0, nullptr);
    const auto fill = [&](xcb_drawable_t on, uint32_t colour, const QRect& r) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t rectangle{int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
        xcb_poly_fill_rectangle(c, on, gc, 1, &rectangle);
    };
    // Lines of "words": short bars of varied length and shade, like a page of text.
    fill(page, 0, QRect(0, 0, width, pageHeight));
    quint32 seed = 12345;
    for (int y = 0; y < pageHeight; y += 18) {
        for (int x = 8; x < width;) {
            seed = seed * 1103515245 + 12345;
            const int length = 12 + int(seed >> 16) % 90;
            fill(page, 0x101010 * (1 + (seed >> 8) % 14), QRect(x, y + 4, length, 10));
            x += length + 8;
        }
    }
    const FrameCode code(size);
    const QRect flash(0, height / 2, width, height - height / 2);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const qint64 origin = HostClock::now() + 50'000;
    const BeepPlayer beeps(origin, log);
    qint64 n = 0;
    while (!animationStopped) {
        const qint64 due = frameDue(origin, n);
        const timespec until{time_t(due / HostClock::second), long(due % HostClock::second) * 1000};
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0)
            continue;
        xcb_copy_area(c, page, frame, gc, 0, int16_t((3 * n) % height), 0, 0, uint16_t(width), uint16_t(height));
        fill(frame, 0, code.band());
        for (int row = 0; row < 2; ++row) {
            for (int bit = 0; bit < FrameCode::bits; ++bit) {
                if (FrameCode::isWhite(n, row, bit))
                    fill(frame, 0xffffff, code.square(row, bit));
            }
        }
        if (n % flashEvery < flashFrames)
            fill(frame, 0xffffff, flash);
        xcb_copy_area(c, frame, screen->root, gc, 0, 0, 0, 0, uint16_t(width), uint16_t(height));
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "bench_recording: the animation lost its display\n");
            return 1;
        }
        const qint64 drawn = HostClock::now();
        log.frame(n, drawn);
        // Late by a frame or more: the frames whose time has passed are left out, as a
        // compositor would, so that the animation keeps the host clock's time.
        n = std::max(n + 1, (drawn - origin) * animationRate / HostClock::second + 1);
    }
    return 0;
}

// --- one recording, in this process ----------------------------------------------------

struct RecordArguments {
    QString path;
    int seconds = 10;
    std::optional<QRect> area;
    int fps = 60;
    RecordingSettings::Codec codec = RecordingSettings::Codec::h264;
    RecordingSettings::Quality quality = RecordingSettings::Quality::standard;
    bool prepare = false;
};


void idle(int milliseconds)
{
    QEventLoop loop;
    // A coarse timer (Qt's choice from two seconds on) may be late by 5 %.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Prints "started=T" with the host time of the call to start(), then the recorder's own
// counters once the movie is written.
int record(const RecordArguments& arguments)
{
    XcbConnection x;
    const auto displays = ScreenLayout::current(x).displays();
    if (displays.isEmpty()) {
        std::fprintf(stderr, "bench_recording: no display\n");
        return 1;
    }
    RecordingOptions options;
    if (arguments.area) {
        const QRect a = *arguments.area;
        options.target = RecordingTarget{RecordingTarget::Area{GlobalRect(a.x(), a.y(), a.width(), a.height()),
                                                               displays.first()}};
    } else {
        options.target = RecordingTarget{RecordingTarget::Display{displays.first()}};
    }
    options.settings.framesPerSecond = arguments.fps;
    options.settings.codec = arguments.codec;
    options.settings.quality = arguments.quality;
    options.settings.showsClicks = false;
    options.fileURL = arguments.path;
    LiveScreenRecorder recorder(x);
    if (arguments.prepare) {
        // As the set-up panel would, while the user picks what to record.
        recorder.prepare(options);
        idle(2000);
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const qint64 began = HostClock::now();
    std::printf("started=%lld\n", qlonglong(began));
    std::fflush(stdout);
    if (const auto error = testing::awaitTask(recorder.start(options, [](const RecordingEvent&) {}))) {
        std::fprintf(stderr, "bench_recording: %s\n", qPrintable(logDescription(*error)));
        return 1;
    }
    idle(arguments.seconds * 1000);
    const auto video = testing::awaitTask(recorder.stop());
    const double wall = double(HostClock::now() - began) / 1e6;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (!video.hasValue()) {
        std::fprintf(stderr, "bench_recording: %s\n", qPrintable(logDescription(video.error())));
        return 1;
    }
    const RecordingStatistics& s = video->statistics;
    const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime)
        - seconds(before.ru_stime);
    std::printf("figures captured=%lld written=%lld dropped=%lld encode50=%.2f encode95=%.2f cores=%.2f drift=%.1f\n",
                qlonglong(s.framesCaptured), qlonglong(s.framesWritten), qlonglong(s.framesDropped),
                s.encodeMillisecondsMedian, s.encodeMilliseconds95, cpu / wall, s.audioDriftMilliseconds);
    std::fflush(stdout);
    return 0;
}

// --- reading a movie back ------------------------------------------------------------------

struct MovieContents {
    struct Picture {
        double time = 0;  // seconds
        std::optional<int> number;  // none: unreadable
    };
    std::vector<Picture> pictures;  // in the decoder's order
    // The first sound track (the system sound), its channels mixed.
    std::vector<float> sound;
    double soundStart = 0;  // seconds
    int soundRate = 0;
    double duration = 0;  // the container's, seconds
};

// Decodes one stream of a movie.
class StreamDecoder {
public:
    static std::optional<StreamDecoder> open(const AVStream& stream, QString* error)
    {
        const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
        Libav::Codec context(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!context) {
            *error = QStringLiteral("no decoder for stream %1").arg(stream.index);
            return std::nullopt;
        }
        avcodec_parameters_to_context(context.get(), stream.codecpar);
        context->thread_count = 0;
        if (const int code = avcodec_open2(context.get(), codec, nullptr); code < 0) {
            *error = libavError("Opening a decoder", code);
            return std::nullopt;
        }
        return StreamDecoder(std::move(context), stream.time_base);
    }

    // Sends a packet (none: the end) and hands every frame it completes to `take`.
    template <typename Take>
    void decode(const AVPacket* packet, Take&& take)
    {
        // A damaged packet (the end of a killed movie) only loses its own frames.
        if (avcodec_send_packet(m_context.get(), packet) < 0 && packet)
            return;
        while (avcodec_receive_frame(m_context.get(), m_frame.get()) == 0) {
            const int64_t pts = m_frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE)
                m_last = double(pts) * av_q2d(m_timeBase);
            take(*m_frame, m_last);
            av_frame_unref(m_frame.get());
        }
    }

    const AVCodecContext& context() const { return *m_context; }

private:
    StreamDecoder(Libav::Codec context, AVRational timeBase)
        : m_context(std::move(context))
        , m_timeBase(timeBase)
    {
    }

    Libav::Codec m_context;
    Libav::Frame m_frame = Libav::makeFrame();
    AVRational m_timeBase;
    double m_last = 0;
};

// Mixes a decoded sound frame to one channel and lays it into `sound` at its time.
std::optional<QString> takeSound(const AVFrame& frame, double time, MovieContents& movie)
{
    const auto format = AVSampleFormat(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    if (movie.sound.empty()) {
        movie.soundStart = time;
        movie.soundRate = frame.sample_rate;
    }
    const qsizetype at = std::max<qsizetype>(0, std::llround((time - movie.soundStart) * movie.soundRate));
    movie.sound.resize(size_t(std::max<qsizetype>(qsizetype(movie.sound.size()), at + frame.nb_samples)));
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < frame.nb_samples; ++i) {
        double sum = 0;
        for (int ch = 0; ch < channels; ++ch) {
            const uint8_t* data = frame.extended_data[planar ? ch : 0];
            const int index = planar ? i : i * channels + ch;
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_FLT:
                sum += reinterpret_cast<const float*>(data)[index];
                break;
            case AV_SAMPLE_FMT_S16:
                sum += reinterpret_cast<const int16_t*>(data)[index] / 32768.0;
                break;
            default:
                return QStringLiteral("sound samples of format %1").arg(QString::fromLatin1(av_get_sample_fmt_name(format)));
            }
        }
        movie.sound[size_t(at + i)] = float(sum / std::max(1, channels));
    }
    return std::nullopt;
}

// Decodes every picture of the movie's video track (reading its frame number, painted for a
// screen of `screen`'s size) and its first sound track.
Result<MovieContents, QString> readMovie(const QString& path, QSize screen)
{
    AVFormatContext* opened = nullptr;
    if (const int code = avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr); code < 0)
        return libavError("Opening the movie", code);
    const Libav::Input input(opened);
    if (const int code = avformat_find_stream_info(opened, nullptr); code < 0)
        return libavError("Reading the movie's streams", code);
    const int videoIndex = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0)
        return QStringLiteral("the movie has no video");
    int soundIndex = -1;
    for (unsigned i = 0; i < opened->nb_streams && soundIndex < 0; ++i) {
        if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            soundIndex = int(i);
    }
    QString error;
    auto video = StreamDecoder::open(*opened->streams[videoIndex], &error);
    if (!video)
        return error;
    std::optional<StreamDecoder> sound;
    if (soundIndex >= 0 && !(sound = StreamDecoder::open(*opened->streams[soundIndex], &error)))
        return error;

    MovieContents movie;
    movie.duration = opened->duration == AV_NOPTS_VALUE ? 0 : double(opened->duration) / AV_TIME_BASE;
    const FrameCode code(screen);
    std::optional<QString> failure;
    const auto takePicture = [&](const AVFrame& frame, double time) {
        const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
        if (!description || (description->flags & AV_PIX_FMT_FLAG_RGB)) {
            failure = QStringLiteral("pictures without luma");
            return;
        }
        const int depth = description->comp[0].depth;
        movie.pictures.push_back({time, code.read(frame.data[0], frame.linesize[0], QSize(frame.width, frame.height),
                                                  depth > 8 ? 2 : 1, depth)});
    };
    const auto takeSamples = [&](const AVFrame& frame, double time) {
        if (!failure)
            failure = takeSound(frame, time, movie);
    };
    const Libav::Packet packet = Libav::makePacket();
    // A read error is the end: a killed movie ends within a fragment.
    while (!failure && av_read_frame(opened, packet.get()) >= 0) {
        if (packet->stream_index == videoIndex)
            video->decode(packet.get(), takePicture);
        else if (sound && packet->stream_index == soundIndex)
            sound->decode(packet.get(), takeSamples);
        av_packet_unref(packet.get());
    }
    video->decode(nullptr, takePicture);
    if (sound)
        sound->decode(nullptr, takeSamples);
    if (failure)
        return *failure;
    return movie;
}

// --- what the animation painted --------------------------------------------------------

struct AnimationLog {
    std::vector<qint64> drawn;  // host time by frame number; -1: left out
    std::vector<std::pair<qint64, qint64>> beeps;  // flash frame, host time heard

    static AnimationLog read(const QString& path)
    {
        AnimationLog log;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return log;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 3)
                continue;
            const qint64 n = fields[1].toLongLong();
            const qint64 at = fields[2].toLongLong();
            if (fields[0] == "f" && n >= 0) {
                if (qsizetype(log.drawn.size()) <= n)
                    log.drawn.resize(size_t(n + 1), -1);
                log.drawn[size_t(n)] = at;
            } else if (fields[0] == "b") {
                log.beeps.emplace_back(n, at);
            }
        }
        return log;
    }

    bool painted(qint64 n) const { return n >= 0 && n < qint64(drawn.size()) && drawn[size_t(n)] >= 0; }
    // When the next frame after `n` was painted; never when none was.
    qint64 nextDrawn(qint64 n) const
    {
        for (qint64 next = n + 1; next < qint64(drawn.size()); ++next) {
            if (drawn[size_t(next)] >= 0)
                return drawn[size_t(next)];
        }
        return never;
    }
};

// The offset from a movie's time to the host clock: the one under which the most pictures
// show what the screen showed at their time (their number painted before, the next not yet).
std::optional<qint64> hostOffset(const std::vector<std::pair<qint64, int>>& pictures, const AnimationLog& log)
{
    std::vector<std::pair<qint64, int>> bounds;  // offset, +1 where a picture's range opens, -1 where it closes
    for (const auto& [time, number] : pictures) {
        bounds.emplace_back(log.drawn[size_t(number)] - time, +1);
        const qint64 next = log.nextDrawn(number);
        if (next != never)
            bounds.emplace_back(next - time, -1);
    }
    if (bounds.empty())
        return std::nullopt;
    std::sort(bounds.begin(), bounds.end());  // a close before an open at the same offset
    int inside = 0, best = -1;
    qint64 offset = 0;
    for (size_t i = 0; i < bounds.size(); ++i) {
        inside += bounds[i].second;
        if (inside > best) {
            best = inside;
            const qint64 end = i + 1 < bounds.size() ? bounds[i + 1].first
                                                     : bounds[i].first + HostClock::second / animationRate;
            offset = (bounds[i].first + end) / 2;
        }
    }
    return offset;
}

// When the beeps begin in a sound track: where a tone at the beep's pitch rises above half of
// its loudest, measured over 2 ms windows every millisecond.
class BeepOnsets {
public:
    explicit BeepOnsets(const MovieContents& movie)
        : m_movie(movie)
    {
        if (movie.soundRate <= 0)
            return;
        const int window = movie.soundRate / 500;
        m_hop = movie.soundRate / 1000;
        std::vector<double> hann(size_t(window), 0.0);
        double weight = 0;
        for (int i = 0; i < window; ++i) {
            hann[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (window - 1));
            weight += hann[size_t(i)];
        }
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * 3000 / movie.soundRate);
        for (size_t start = 0; start + size_t(window) <= movie.sound.size(); start += size_t(m_hop)) {
            double s1 = 0, s2 = 0;
            for (int i = 0; i < window; ++i) {
                const double s0 = movie.sound[start + size_t(i)] * hann[size_t(i)] + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            // The tone's amplitude: a sine of amplitude A gives A.
            const double magnitude = std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
            m_amplitude.push_back(2 * magnitude / weight);
        }
        const double loudest = m_amplitude.empty() ? 0 : *std::max_element(m_amplitude.begin(), m_amplitude.end());
        m_threshold = loudest / 2;
        m_window = window;
        m_heard = loudest >= 0.05;
    }

    // The movie time of the beep's onset within half a second of `near`.
    std::optional<double> near(double flash) const
    {
        if (!m_heard)
            return std::nullopt;
        const auto index = [&](double time) {
            return std::clamp<qint64>(std::llround(((time - m_movie.soundStart) * m_movie.soundRate - m_window / 2.0) / m_hop),
                                      1, qint64(m_amplitude.size()));
        };
        for (qint64 k = index(flash - 0.5); k < index(flash + 0.5); ++k) {
            if (m_amplitude[size_t(k)] >= m_threshold && m_amplitude[size_t(k - 1)] < m_threshold)
                return m_movie.soundStart + (double(k) * m_hop + m_window / 2.0) / m_movie.soundRate;
        }
        return std::nullopt;
    }

private:
    const MovieContents& m_movie;
    std::vector<double> m_amplitude;
    double m_threshold = 0;
    int m_hop = 1;
    int m_window = 0;
    bool m_heard = false;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What a movie shows against what the animation painted, over the span from the movie's
// first readable number to its last.
struct Seen {
    qint64 shown = 0;  // numbers painted in the span
    qint64 unique = 0;  // of them, in the movie
    qint64 duplicated = 0;
    qint64 unreadable = 0;  // pictures without a number that the animation painted
    double largestGap = 0;  // ms
    std::optional<double> soundOffset;  // ms, the beeps against the flashes, median
    qint64 firstDrawn = -1;  // host time the movie's first number was painted
    qint64 lastDrawn = -1;  // and its last

    qint64 dropped() const { return shown - unique; }
};

Seen compare(const MovieContents& movie, const AnimationLog& log)
{
    Seen seen;
    std::vector<std::pair<qint64, int>> readable;  // movie time in µs, number
    for (const MovieContents::Picture& picture : movie.pictures) {
        if (picture.number && log.painted(*picture.number))
            readable.emplace_back(std::llround(picture.time * 1e6), *picture.number);
        else
            ++seen.unreadable;
    }
    std::vector<double> times;
    for (const MovieContents::Picture& picture : movie.pictures)
        times.push_back(picture.time);
    std::sort(times.begin(), times.end());
    for (size_t i = 1; i < times.size(); ++i)
        seen.largestGap = std::max(seen.largestGap, (times[i] - times[i - 1]) * 1000);
    const auto offset = hostOffset(readable, log);
    if (readable.empty() || !offset)
        return seen;
    const int first = readable.front().second, last = readable.back().second;
    seen.firstDrawn = log.drawn[size_t(first)];
    seen.lastDrawn = log.drawn[size_t(last)];
    std::vector<bool> inMovie(log.drawn.size(), false);
    for (size_t i = 0; i < readable.size(); ++i) {
        const auto [time, number] = readable[i];
        inMovie[size_t(number)] = true;
        // The same number again, though a newer one was on the screen by this picture's time.
        if (i > 0 && readable[i - 1].second == number && log.nextDrawn(number) < time + *offset)
            ++seen.duplicated;
    }
    for (int n = std::min(first, last); n <= std::max(first, last); ++n) {
        if (log.painted(n)) {
            ++seen.shown;
            seen.unique += inMovie[size_t(n)] ? 1 : 0;
        }
    }
    // The beep against the first picture of its flash in the movie, less how far apart the
    // beep and the flash's first frame were on the host.
    const BeepOnsets onsets(movie);
    std::vector<double> offsets;
    for (const auto& [flash, heard] : log.beeps) {
        const auto picture = std::find_if(readable.begin(), readable.end(), [&](const auto& p) {
            return p.second >= flash && p.second < flash + flashFrames;
        });
        if (picture == readable.end())
            continue;
        const double flashTime = double(picture->first) / 1e6;
        if (const auto onset = onsets.near(flashTime))
            offsets.push_back((*onset - flashTime) * 1000 - double(heard - log.drawn[size_t(flash)]) / 1000);
    }
    if (!offsets.empty())
        seen.soundOffset = median(offsets);
    return seen;
}

// How many lines `ffmpeg -v error` prints decoding the movie: all, and those about
// non-monotonic decoding times.
struct DecodeComplaints {
    int lines = -1;
    int dts = -1;
};

// --- running programs ------------------------------------------------------------------

// The words of a command for posix_spawn, alive as long as this is.
class Words {
public:
    explicit Words(const QStringList& command)
    {
        for (const QString& word : command)
            m_words.push_back(word.toLocal8Bit());
        for (QByteArray& word : m_words)
            m_argv.push_back(word.data());
        m_argv.push_back(nullptr);
    }
    char* const* argv() const { return m_argv.data(); }

private:
    std::vector<QByteArray> m_words;
    std::vector<char*> m_argv;
};

// Starts `command` with no input, its output to the files named (none: inherited); -1 when
// it could not be started.
pid_t spawn(const QStringList& command, const std::optional<QByteArray>& out, const std::optional<QByteArray>& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_addopen(&actions, 1, out->constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err)
        posix_spawn_file_actions_addopen(&actions, 2, err->constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const Words words(command);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, words.argv()[0], &actions, nullptr, words.argv(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// A program that runs beside the measurement until this goes: then it is sent SIGTERM and
// waited for.
class Background {
public:
    explicit Background(const QStringList& command, bool quiet = true)
        : m_pid(spawn(command, quiet ? std::optional<QByteArray>("/dev/null") : std::nullopt,
                      quiet ? std::optional<QByteArray>("/dev/null") : std::nullopt))
    {
    }
    ~Background()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool isRunning() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid;
};

// A program run to its end, or killed with SIGKILL `killAfter` µs after it was started.
struct Run {
    QByteArray output;
    QByteArray errors;
    double cpuSeconds = 0;
    qint64 spawnedAt = 0;  // host time
    qint64 killedAt = -1;
    bool ok = false;
};

Run runMeasured(const QStringList& command, std::optional<qint64> killAfter = std::nullopt)
{
    Run run;
    const QTemporaryDir scratch;
    const QString out = scratch.filePath(QStringLiteral("out"));
    const QString err = scratch.filePath(QStringLiteral("err"));
    run.spawnedAt = HostClock::now();
    const pid_t pid = spawn(command, QFile::encodeName(out), QFile::encodeName(err));
    if (pid > 0) {
        int status = 0;
        rusage usage{};
        pid_t waited = 0;
        if (killAfter) {
            while ((waited = wait4(pid, &status, WNOHANG, &usage)) == 0
                   && HostClock::now() < run.spawnedAt + *killAfter)
                QThread::msleep(2);
            if (waited == 0) {
                run.killedAt = HostClock::now();
                kill(pid, SIGKILL);
            }
        }
        if (waited == 0)
            waited = wait4(pid, &status, 0, &usage);
        if (waited == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        }
    }
    QFile o(out), e(err);
    if (o.open(QIODevice::ReadOnly))
        run.output = o.readAll();
    if (e.open(QIODevice::ReadOnly))
        run.errors = e.readAll();
    return run;
}

DecodeComplaints decodeComplaints(const QString& movie)
{
    const Run run = runMeasured({QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                 QStringLiteral("error"), QStringLiteral("-i"), movie, QStringLiteral("-f"),
                                 QStringLiteral("null"), QStringLiteral("-")});
    DecodeComplaints complaints;
    complaints.lines = complaints.dts = 0;
    for (const QByteArray& line : run.errors.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        ++complaints.lines;
        if (line.contains("non monotonically increasing dts"))
            ++complaints.dts;
    }
    return complaints;
}

// An Xvfb of its own, of the size asked for, on a display number it picks itself (started
// again when another server starting on the machine takes it first).
brackwen::testing::PrivateDesktop::Options screenOfSize(QSize size)
{
    return {.size = size, .windowManager = false};
}

// The path, with what an earlier run left there removed.
QString cleared(const QString& path)
{
    QFile::remove(path);
    return path;
}

// The animation on a display, logging to `log`; up once it has painted its first frames.
class Animation {
public:
    Animation(QSize size, const QString& log)
        : m_process({QCoreApplication::applicationFilePath(), QStringLiteral("--animate"), cleared(log),
                     QStringLiteral("--size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())},
                    false)
    {
        for (int i = 0; i < 500 && m_process.isRunning(); ++i) {
            if (AnimationLog::read(log).drawn.size() >= 30) {
                m_up = true;
                break;
            }
            QThread::msleep(10);
        }
    }
    bool isUp() const { return m_up; }

private:
    Background m_process;
    bool m_up = false;
};

// --- the table -------------------------------------------------------------------------

struct Scenario {
    const char* name;
    QSize size;
    int fps;
    RecordingSettings::Codec codec;
};

struct Cores {
    QString list;  // for taskset
    int count;
};

enum class Tool { ours, oursPrepared, ffmpeg };

const char* toolName(Tool tool)
{
    switch (tool) {
    case Tool::ours:
        return "brackwen";
    case Tool::oursPrepared:
        return "brackwen+prepare";
    case Tool::ffmpeg:
        return "ffmpeg";
    }
    return "";
}

QStringList recordCommand(const Scenario& scenario, const Cores& cores, int seconds, const QString& path,
                          bool prepared)
{
    QStringList command{QStringLiteral("taskset"), QStringLiteral("-c"), cores.list,
                        QCoreApplication::applicationFilePath(), QStringLiteral("--record"), path,
                        QStringLiteral("--seconds"), QString::number(seconds), QStringLiteral("--fps"),
                        QString::number(scenario.fps), QStringLiteral("--codec"), rawValue(scenario.codec)};
    if (prepared)
        command.append(QStringLiteral("--prepare"));
    return command;
}

// x11grab with the encoder, preset and bit rate we would pick on those cores.
QStringList referenceCommand(const Scenario& scenario, const Cores& cores, int seconds, const QByteArray& display,
                             const QString& path)
{
    RecordingSettings settings;
    settings.framesPerSecond = scenario.fps;
    settings.codec = scenario.codec;
    settings.quality = RecordingSettings::Quality::standard;
    const auto video = VideoEncoderSettings::make(scenario.size.width(), scenario.size.height(), settings, cores.count);
    return {QStringLiteral("taskset"), QStringLiteral("-c"), cores.list, QStringLiteral("ffmpeg"),
            QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
            QStringLiteral("-framerate"), QString::number(scenario.fps), QStringLiteral("-video_size"),
            QStringLiteral("%1x%2").arg(scenario.size.width()).arg(scenario.size.height()),
            QStringLiteral("-draw_mouse"), QStringLiteral("1"), QStringLiteral("-i"),
            QString::fromLocal8Bit(display) + QStringLiteral("+0,0"), QStringLiteral("-t"), QString::number(seconds),
            QStringLiteral("-c:v"), QString::fromLatin1(video.encoder), QStringLiteral("-preset"),
            QString::fromLatin1(video.preset), QStringLiteral("-b:v"), QString::number(video.bitRate),
            QStringLiteral("-g"), QString::number(video.maxKeyFrameInterval), QStringLiteral("-bf"),
            QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path};
}

QByteArray preset(const Scenario& scenario, const Cores& cores)
{
    RecordingSettings settings;
    settings.framesPerSecond = scenario.fps;
    settings.codec = scenario.codec;
    settings.quality = RecordingSettings::Quality::standard;
    return VideoEncoderSettings::make(scenario.size.width(), scenario.size.height(), settings, cores.count).preset;
}

QString cell(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

// `stress-ng` on the cores, at ordinary priority, while this lives; nothing when off.
class Hog {
public:
    Hog(const Cores& cores, bool on)
    {
        if (!on)
            return;
        m_stress.emplace(QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), cores.list,
                                     QStringLiteral("stress-ng"), QStringLiteral("--cpu"),
                                     QString::number(cores.count), QStringLiteral("--quiet")});
        QThread::msleep(1000);
    }

private:
    std::optional<Background> m_stress;
};

std::optional<qint64> started(const QByteArray& output)
{
    const auto match = QRegularExpression(QStringLiteral("started=(\\d+)")).match(QString::fromUtf8(output));
    return match.hasMatch() ? std::optional<qint64>(match.captured(1).toLongLong()) : std::nullopt;
}

struct Options {
    int seconds = 30;
    std::vector<Scenario> scenarios;
    std::vector<Cores> cores;
    std::vector<bool> hogs;
};

// Runs `command` while the animation plays on the current display, beside the hog when asked;
// nothing when the animation did not start.
std::optional<Run> runBesideAnimation(const Scenario& scenario, const QString& logPath, const Cores& cores, bool hogOn,
                                      const QStringList& command, std::optional<qint64> killAfter = std::nullopt)
{
    const Animation animation(scenario.size, logPath);
    if (!animation.isUp()) {
        std::fprintf(stderr, "bench_recording: the animation did not start\n");
        return std::nullopt;
    }
    const Hog stress(cores, hogOn);
    return runMeasured(command, killAfter);
}

// One recording of the animation by `tool`, read back; its row of the table.
void measure(const Options& options, const Scenario& scenario, const Cores& cores, bool hogOn, Tool tool,
             const QByteArray& display, const QTemporaryDir& scratch)
{
    const QString movie = scratch.filePath(QStringLiteral("movie.mp4"));
    const QString logPath = scratch.filePath(QStringLiteral("animation.log"));
    QFile::remove(movie);
    qputenv("DISPLAY", display);
    const auto ran = runBesideAnimation(scenario, logPath, cores, hogOn,
                                        tool == Tool::ffmpeg
                                            ? referenceCommand(scenario, cores, options.seconds, display, movie)
                                            : recordCommand(scenario, cores, options.seconds, movie,
                                                            tool == Tool::oursPrepared));
    if (!ran)
        return;
    const Run& run = *ran;
    std::printf("%-14s %-16s %5d %-9s %-3s ", scenario.name, toolName(tool), cores.count,
                preset(scenario, cores).constData(), hogOn ? "on" : "off");
    if (!run.ok) {
        std::printf("failed: %s\n", run.errors.right(300).trimmed().constData());
        std::fflush(stdout);
        return;
    }
    const auto contents = readMovie(movie, scenario.size);
    if (!contents) {
        std::printf("unreadable: %s\n", qPrintable(contents.error()));
        std::fflush(stdout);
        return;
    }
    const AnimationLog log = AnimationLog::read(logPath);
    const Seen seen = compare(contents.value(), log);
    const DecodeComplaints complaints = decodeComplaints(movie);
    const auto pressed = started(run.output);
    const auto since = [&](std::optional<qint64> from) -> std::optional<double> {
        if (!from || seen.firstDrawn < 0)
            return std::nullopt;
        return double(seen.firstDrawn - *from) / 1000;
    };
    std::printf("%7s %6lld %7lld %4lld %6lld %7.1f %4d %5d %7s %6.1f %5.2f/%-3d %9s %9s\n",
                qPrintable(cell(seen.shown ? std::optional<double>(100.0 * double(seen.unique) / double(seen.shown))
                                           : std::nullopt,
                                1)),
                qlonglong(seen.shown), qlonglong(seen.dropped()), qlonglong(seen.duplicated),
                qlonglong(seen.unreadable), seen.largestGap, complaints.dts, complaints.lines,
                qPrintable(cell(seen.soundOffset, 1)), run.cpuSeconds, contents->duration, options.seconds,
                qPrintable(cell(since(run.spawnedAt), 0)),
                qPrintable(cell(tool == Tool::ffmpeg ? std::nullopt : since(pressed), 0)));
    std::fflush(stdout);
}

// A recording killed with SIGKILL after the run's length: how much of the screen's last
// moments its movie lost.
void killLoss(const Options& options, const Scenario& scenario, const Cores& cores, bool hogOn)
{
    const QTemporaryDir scratch;
    const brackwen::testing::PrivateDesktop screen(screenOfSize(scenario.size));
    if (!screen.failure().isEmpty()) {
        std::fprintf(stderr, "bench_recording: %s\n", qPrintable(screen.failure()));
        return;
    }
    const QString movie = scratch.filePath(QStringLiteral("killed.mp4"));
    const QString logPath = scratch.filePath(QStringLiteral("animation.log"));
    qputenv("DISPLAY", screen.name());
    const auto ran = runBesideAnimation(scenario, logPath, cores, hogOn,
                                        recordCommand(scenario, cores, options.seconds + 600, movie, false),
                                        qint64(options.seconds) * HostClock::second);
    if (!ran)
        return;
    const Run& run = *ran;
    std::printf("kill loss, %s on %d cores%s: SIGKILL %d s after launch; ", scenario.name, cores.count,
                hogOn ? " beside the hog" : "", options.seconds);
    if (run.killedAt < 0) {
        std::printf("the recording ended before: %s\n", run.errors.right(300).trimmed().constData());
        std::fflush(stdout);
        return;
    }
    const auto contents = readMovie(movie, scenario.size);
    const Seen seen = contents ? compare(contents.value(), AnimationLog::read(logPath)) : Seen{};
    if (seen.lastDrawn < 0)
        std::printf("the movie holds no frame%s\n",
                    contents ? "" : qPrintable(QStringLiteral(" (%1)").arg(contents.error())));
    else
        std::printf("the movie's last frame was on the screen %.2f s before the kill (%lld frames kept)\n",
                    double(run.killedAt - seen.lastDrawn) / 1e6, qlonglong(contents->pictures.size()));
    std::fflush(stdout);
}

int table(const Options& options)
{
    std::printf("%d s per run; sound: %s; brackwen+prepare: prepared 2 s before start\n", options.seconds,
                qEnvironmentVariableIsSet("PULSE_SERVER") ? "beeps into $PULSE_SERVER (ours records them)"
                                                          : "none ($PULSE_SERVER unset)");
    std::printf("unique: numbers painted in the movie's span that the movie shows; dup: a number again though a newer "
                "one was on the screen;\nA/V: beep after flash in the movie, less their distance on the screen; "
                "launch/pressed: to the paint of the movie's first frame\n");
    std::printf("%-14s %-16s %5s %-9s %-3s %7s %6s %7s %4s %6s %7s %4s %5s %7s %6s %9s %9s %9s\n", "scenario", "tool",
                "cores", "preset", "hog", "unique%", "shown", "dropped", "dup", "unread", "gap ms", "dts", "errs",
                "A/V ms", "CPU s", "movie s", "launch ms", "press ms");
    std::fflush(stdout);
    const std::vector<Tool> tools{Tool::ours, Tool::oursPrepared, Tool::ffmpeg};
    for (const Scenario& scenario : options.scenarios) {
        const QTemporaryDir scratch;
        const brackwen::testing::PrivateDesktop screen(screenOfSize(scenario.size));
        if (!screen.failure().isEmpty()) {
            std::fprintf(stderr, "bench_recording: %s\n", qPrintable(screen.failure()));
            return 1;
        }
        for (const Cores& cores : options.cores) {
            for (const bool hogOn : options.hogs) {
                for (const Tool tool : tools)
                    measure(options, scenario, cores, hogOn, tool, screen.name(), scratch);
            }
        }
    }
    killLoss(options, options.scenarios.front(), options.cores.front(), options.hogs.front());
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: bench_recording [--seconds N] [--only h264|hevc] [--cores 2|all] [--hog on|off]\n"
                 "       bench_recording --record OUT.mp4 --seconds N [--area X,Y,W,H] [--fps N] [--codec h264|hevc]\n"
                 "                       [--quality standard|high|maximum] [--prepare]\n"
                 "       bench_recording --animate LOG [--size WxH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int all = int(std::thread::hardware_concurrency());
    Options options;
    options.scenarios = {{"1080p60 H.264", QSize(1920, 1080), 60, RecordingSettings::Codec::h264},
                         {"1080p60 HEVC", QSize(1920, 1080), 60, RecordingSettings::Codec::hevc}};
    options.cores = {{QStringLiteral("0,1"), 2}, {QStringLiteral("0-%1").arg(all - 1), all}};
    options.hogs = {false, true};
    RecordArguments recording;
    std::optional<QString> animationLog;
    QSize animationSize(1920, 1080);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const QString next = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        const auto take = [&] { ++i; };
        if (a == QLatin1String("--seconds")) {
            // Under 18 minutes: the frame number's 16 bits count that far.
            options.seconds = recording.seconds = std::clamp(next.toInt(), 1, 1000);
            take();
        } else if (a == QLatin1String("--only")) {
            std::erase_if(options.scenarios, [&](const Scenario& s) {
                return (s.codec == RecordingSettings::Codec::hevc) != (next == QLatin1String("hevc"));
            });
            take();
        } else if (a == QLatin1String("--cores")) {
            std::erase_if(options.cores, [&](const Cores& c) { return (c.count == 2) != (next == QLatin1String("2")); });
            take();
        } else if (a == QLatin1String("--hog")) {
            options.hogs = {next == QLatin1String("on")};
            take();
        } else if (a == QLatin1String("--record")) {
            recording.path = next;
            take();
        } else if (a == QLatin1String("--prepare")) {
            recording.prepare = true;
        } else if (a == QLatin1String("--fps")) {
            recording.fps = std::max(1, next.toInt());
            take();
        } else if (a == QLatin1String("--codec")) {
            recording.codec = next == QLatin1String("hevc") ? RecordingSettings::Codec::hevc
                                                            : RecordingSettings::Codec::h264;
            take();
        } else if (a == QLatin1String("--quality")) {
            recording.quality = fromRawValue<RecordingSettings::Quality>(next).value_or(recording.quality);
            take();
        } else if (a == QLatin1String("--area")) {
            const QStringList parts = next.split(QLatin1Char(','));
            if (parts.size() == 4)
                recording.area = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
            take();
        } else if (a == QLatin1String("--animate")) {
            animationLog = next;
            take();
        } else if (a == QLatin1String("--size")) {
            const QStringList parts = next.split(QLatin1Char('x'));
            if (parts.size() == 2)
                animationSize = QSize(parts[0].toInt(), parts[1].toInt());
            take();
        } else {
            return usage();
        }
    }
    if (animationLog)
        return animate(*animationLog, animationSize);
    if (!recording.path.isEmpty())
        return record(recording);
    if (options.scenarios.empty() || options.cores.empty())
        return usage();
    return table(options);
}
