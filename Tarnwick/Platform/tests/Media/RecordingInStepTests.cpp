// A recording that looks and listens: a window of the test's own changes its colour and a
// tone starts at the same moment, several times, and the movie must show and sound them as
// they happened. The stimulus's own skew (the tone comes out of the speakers a little after
// the colour changes) is measured beside the recorder: when the X server drew the colour,
// when the sound server played the tone's stream, and a listener on the speakers hears the
// tones whole. The recording is readied ahead, as the application does, so that its sound
// sources open while the speakers still render far ahead from their idle time.
#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"
#include "Tarnwick/Platform/Media/PulseConnection.h"
#include "Tarnwick/Platform/System/ThreadScheduling.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"
#include "Tarnwick/Platform/tests/Media/ToneSteadiness.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/RunUntil.h"
#include "tests/support/SoundServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <pulse/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

using namespace tarnwick;
using tarnwick::testing::awaitTask;
using tarnwick::testing::MovieProbe;
using tarnwick::testing::ToneSteadiness;

namespace {

constexpr int rate = 48000;
constexpr double toneHz = 1000;
constexpr qint64 toneMicroseconds = 400'000;
// When the colour changes and a tone starts, after capture began. Tones at least 350 ms
// apart: a tone started late on a busy machine must not run into the next and read as one.
const std::vector<qint64> moments{500'000, 1'250'000, 2'000'000, 3'000'000, 4'500'000};
constexpr qint64 recordingMicroseconds = 5'500'000;
constexpr QRect flashRect(760, 160, 320, 240);
const std::vector<uint32_t> colours{0xff0000, 0x0000ff};

// A window of the test's own, over a connection of its own, that is filled with one colour.
class FlashWindow {
public:
    FlashWindow()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {0x404040, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(flashRect.x()),
                          int16_t(flashRect.y()), uint16_t(flashRect.width()), uint16_t(flashRect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }
    ~FlashWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }
    xcb_window_t window() const { return m_window; }

    // Fills the window; the host time the X server drew it: halfway between asking and its answer.
    qint64 fill(uint32_t colour)
    {
        const qint64 asked = HostClock::now();
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t all{0, 0, uint16_t(flashRect.width()), uint16_t(flashRect.height())};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &all);
        sync();
        return (asked + HostClock::now()) / 2;
    }

private:
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_gcontext_t m_gc = 0;
};

// Tones waiting in corked playback streams on the default speakers, one per moment, each
// started by uncorking it; and a listener on the speakers' monitor that hears them.
class Speakers {
public:
    Speakers()
    {
        auto opened = PulseConnection::open("Brackwen test stimulus");
        m_connection = std::move(opened.connection);
        if (!m_connection)
            return;
        PulseConnection::Lock lock(*m_connection);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(rate), 1};
        std::vector<float> tone(size_t(toneMicroseconds * rate / 1'000'000));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2 * std::numbers::pi * toneHz * double(i) / rate));
        for (size_t n = 0; n < moments.size(); ++n) {
            pa_stream* stream = pa_stream_new(m_connection->context(), "tone", &spec, nullptr);
            pa_buffer_attr attributes;
            attributes.maxlength = uint32_t(-1);
            attributes.tlength = uint32_t(2 * tone.size() * sizeof(float));
            attributes.prebuf = 0;  // plays from the uncorking on, whatever is queued
            attributes.minreq = attributes.fragsize = uint32_t(-1);
            pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_START_CORKED, nullptr, nullptr);
            m_tones.push_back(stream);
        }
        m_monitor = pa_stream_new(m_connection->context(), "listener", &spec, nullptr);
        pa_stream_set_read_callback(m_monitor, heard, this);
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_usec_to_bytes(5'000, &spec));
        attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
        pa_stream_connect_record(m_monitor, "@DEFAULT_MONITOR@", &attributes,
                                 pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE));
        m_ready = m_connection->waitFor([this] {
            return std::all_of(m_tones.begin(), m_tones.end(),
                               [](pa_stream* s) { return pa_stream_get_state(s) == PA_STREAM_READY; })
                && pa_stream_get_state(m_monitor) == PA_STREAM_READY;
        });
        for (pa_stream* stream : m_tones)
            pa_stream_write(stream, tone.data(), tone.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }
    ~Speakers()
    {
        if (!m_connection)
            return;
        PulseConnection::Lock lock(*m_connection);
        pa_stream_set_read_callback(m_monitor, nullptr, nullptr);
        for (pa_stream* stream : m_tones) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        pa_stream_disconnect(m_monitor);
        pa_stream_unref(m_monitor);
    }
    bool isReady() const { return m_ready; }

    void play(size_t n)
    {
        PulseConnection::Lock lock(*m_connection);
        pa_operation_unref(pa_stream_cork(m_tones[n], 0, nullptr, nullptr));
    }

    // When the speakers played the first sample of tone n, as the sound server accounts for that
    // tone's stream: the sample it last read is played its latency after. Asked while it plays.
    std::optional<qint64> playedFrom(size_t n)
    {
        PulseConnection::Lock lock(*m_connection);
        pa_stream* stream = m_tones[n];
        if (!m_connection->wait(pa_stream_update_timing_info(stream, nullptr, nullptr)))
            return std::nullopt;
        const pa_timing_info* info = pa_stream_get_timing_info(stream);
        if (!info || info->read_index_corrupt)
            return std::nullopt;
        timespec wall;
        clock_gettime(CLOCK_REALTIME, &wall);
        const qint64 wallNow = qint64(wall.tv_sec) * 1'000'000 + wall.tv_nsec / 1000;
        const qint64 accounted = HostClock::now() - (wallNow - (qint64(info->timestamp.tv_sec) * 1'000'000 + info->timestamp.tv_usec));
        const qint64 read = qint64(pa_bytes_to_usec(uint64_t(info->read_index), pa_stream_get_sample_spec(stream)));
        return accounted + qint64(info->sink_usec) - read;
    }
    // How far ahead of playing the speakers have rendered their sound just now. A sound server
    // that started idle renders seconds ahead, and new sound waits behind that until the
    // listener's short buffers have drained it.
    std::optional<qint64> renderedAhead()
    {
        PulseConnection::Lock lock(*m_connection);
        if (!m_connection->wait(pa_stream_update_timing_info(m_monitor, nullptr, nullptr)))
            return std::nullopt;
        const pa_timing_info* info = pa_stream_get_timing_info(m_monitor);
        return info ? std::optional<qint64>(qint64(info->sink_usec)) : std::nullopt;
    }
    // What the listener heard of the speakers.
    std::vector<float> heard()
    {
        PulseConnection::Lock lock(*m_connection);
        return m_samples;
    }

private:
    static void heard(pa_stream* stream, size_t, void* userdata)
    {
        auto* self = static_cast<Speakers*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const auto* first = static_cast<const float*>(data);
            const size_t count = bytes / sizeof(float);
            if (data)
                self->m_samples.insert(self->m_samples.end(), first, first + count);
            else
                self->m_samples.resize(self->m_samples.size() + count, 0.0f);
            pa_stream_drop(stream);
        }
    }

    std::unique_ptr<PulseConnection> m_connection;
    std::vector<pa_stream*> m_tones;
    pa_stream* m_monitor = nullptr;
    bool m_ready = false;
    std::vector<float> m_samples;
};

// A tone in mono sound at 48 kHz: from where its level first reaches half its full level to
// where it last falls below, in seconds, and how many runs of digital silence lie between.
struct Tone {
    double onset = 0;
    double end = 0;
    int holes = 0;
    double length() const { return end - onset; }
};

std::vector<Tone> tones(const std::vector<float>& samples)
{
    // The tone's level over 10 ms (ten whole cycles) every millisecond.
    constexpr size_t window = rate / 100;
    constexpr size_t hop = rate / 1000;
    std::vector<double> level;
    for (size_t i = 0; i + window <= samples.size(); i += hop) {
        const std::vector<float> part(samples.begin() + qsizetype(i), samples.begin() + qsizetype(i + window));
        level.push_back(MovieProbe::toneLevel(part, rate, toneHz));
    }
    const double half = 0.25;  // of the tone's 0.5
    const auto at = [&](size_t k) {
        // Where the level crosses half between step k - 1 and k, at the window's middle.
        const double share = (half - level[k - 1]) / (level[k] - level[k - 1]);
        return (double(k - 1) + share) * hop / rate + double(window) / 2 / rate;
    };
    std::vector<Tone> found;
    for (size_t k = 1; k < level.size(); ++k) {
        if (level[k - 1] < half && level[k] >= half) {
            // A tone cut into pieces is one tone with holes.
            if (!found.empty() && at(k) - found.back().end < 0.06)
                continue;
            found.push_back({at(k), at(k), 0});
        } else if (level[k - 1] >= half && level[k] < half && !found.empty()) {
            found.back().end = at(k);
        }
    }
    for (Tone& tone : found) {
        size_t run = 0;
        for (size_t i = size_t(tone.onset * rate); i < size_t(tone.end * rate) && i < samples.size(); ++i) {
            run = std::abs(samples[i]) < 1e-5f ? run + 1 : 0;
            tone.holes += run == 24 ? 1 : 0;
        }
    }
    return found;
}

const Tone* nearest(const std::vector<Tone>& found, double onset)
{
    const auto closer = [&](const Tone& a, const Tone& b) {
        return std::abs(a.onset - onset) < std::abs(b.onset - onset);
    };
    const auto best = std::min_element(found.begin(), found.end(), closer);
    return best == found.end() || std::abs(best->onset - onset) > 0.45 ? nullptr : &*best;
}

// Two loops that keep the CPUs this process runs on busy, the process confined to the first
// two of them meanwhile; everything is put back as it was when they end.
class BusyProcessors {
public:
    BusyProcessors()
    {
        const auto process = CpuSet::ofProcess();
        if (!process || process->count() < 2)
            return;
        m_original = process.value();
        const std::vector<int> all = m_original.cpus();
        const CpuSet two({all[0], all[1]});
        applyToEveryThread(two);
        const QString cpus = QStringLiteral("%1,%2").arg(all[0]).arg(all[1]);
        for (int i = 0; i < 2; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, QStringLiteral("sh"), QStringLiteral("-c"),
                                                    QStringLiteral("while :; do :; done")});
            m_loops.push_back(std::move(loop));
        }
    }
    ~BusyProcessors()
    {
        for (auto& loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
        if (m_original.count() > 0)
            applyToEveryThread(m_original);
    }
    bool isBusy() const
    {
        return m_loops.size() == 2
            && std::all_of(m_loops.begin(), m_loops.end(), [](const auto& l) { return l->waitForStarted(); });
    }

private:
    static void applyToEveryThread(const CpuSet& cpus)
    {
        const auto threads = ProcessThreads::list();
        for (pid_t thread : threads ? threads.value() : std::vector<pid_t>())
            cpus.applyTo(thread);
    }

    CpuSet m_original;
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// A recording of the test's window alone, without the pointer or its clicks.
RecordingOptions windowRecording(const FlashWindow& window, const QString& path, int framesPerSecond)
{
    RecordingOptions o;
    o.target = RecordingTarget{RecordingTarget::Window{WindowInfo{window.window(), {}, 0, {}, {}}, std::nullopt}};
    o.settings.framesPerSecond = framesPerSecond;
    o.settings.showsCursor = o.settings.showsClicks = false;
    o.fileURL = path;
    return o;
}

} // namespace

// Per moment, from the saved movie: the tone has no hole of digital silence, keeps its length
// within 1 %, and sounds as much after the picture changed as it did out of the speakers,
// within 45 ms of some moment between the last picture before the change and the first after.
// On a quiet machine, and with two busy loops on the two CPUs it records on.
TEST(RecordingInStepTest, EachToneSoundsWholeAndInStepWithItsPicture)
{
    // Speakers of the test's own: the sounds of tests beside it would blur the tones.
    const brackwen::testing::SoundServer server;
    ASSERT_TRUE(server.isUp()) << "pulseaudio (scripts/install-deps) did not start";
    const brackwen::testing::SoundServerInUse inUse(server);
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "quiet");
        std::optional<BusyProcessors> load;
        if (busy) {
            load.emplace();
            ASSERT_TRUE(load->isBusy()) << "the busy loops did not start";
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("movie.mp4"));
        FlashWindow flash;
        XcbConnection x;
        LiveScreenRecorder recorder(x);
        RecordingOptions o = windowRecording(flash, path, 60);
        o.settings.quality = RecordingSettings::Quality::standard;
        // Readied ahead, as the application does while the user chooses the area: the sound
        // sources open on speakers that still render far ahead from their idle time.
        recorder.prepare(o);
        Speakers speakers;
        ASSERT_TRUE(speakers.isReady()) << "the test's own sound streams did not open";
        // Else the first tones would wait behind that, and sound over one another.
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return speakers.renderedAhead().value_or(0) < 30'000; }, 10'000))
            << "the speakers keep rendering far ahead";
        ASSERT_EQ(awaitTask(recorder.start(o, [](const RecordingEvent&) {})), std::nullopt);
        const qint64 began = HostClock::now();

        // The stimulus's own skew: the tone comes out of the speakers this long after the
        // colour reached the screen.
        std::vector<double> skews;
        for (size_t n = 0; n < moments.size(); ++n) {
            ASSERT_TRUE(brackwen::testing::runUntil([&] { return HostClock::now() >= began + moments[n]; }, 10'000));
            const qint64 drawn = flash.fill(colours[n % 2]);
            speakers.play(n);
            ASSERT_TRUE(brackwen::testing::runUntil([&] { return HostClock::now() >= drawn + 150'000; }, 10'000));
            const std::optional<qint64> played = speakers.playedFrom(n);
            ASSERT_TRUE(played) << "the sound server gave no account of the tone";
            skews.push_back(double(*played - drawn) / 1e6);
        }
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return HostClock::now() >= began + recordingMicroseconds; },
                                                10'000));
        const auto video = awaitTask(recorder.stop());
        ASSERT_TRUE(video.hasValue()) << logDescription(video.error()).toStdString();

        // The tones came out of the speakers whole.
        const std::vector<Tone> played = tones(speakers.heard());
        ASSERT_FALSE(played.empty()) << "the listener heard no tone";
        for (const Tone& tone : played) {
            ASSERT_NEAR(tone.length(), toneMicroseconds / 1e6, 0.01) << "the stimulus itself broke";
            ASSERT_EQ(tone.holes, 0) << "the stimulus itself broke";
        }
        // The movie: its pictures' colour at the middle, and its computer sound.
        const std::vector<MovieProbe::Frame> frames = MovieProbe::videoFrames(path);
        const std::vector<QImage> pictures = MovieProbe::pictures(path, flashRect.size());
        ASSERT_EQ(frames.size(), pictures.size());
        const std::vector<Tone> recorded = tones(MovieProbe::sound(path, 1));
        size_t frame = 1;
        for (size_t n = 0; n < moments.size(); ++n) {
            SCOPED_TRACE("the moment at " + std::to_string(moments[n] / 1000) + " ms");
            const double skew = skews[n];
            // The first picture in the new colour; the change came between it and the one before.
            const QColor wanted(QRgb(colours[n % 2]));
            while (frame < pictures.size()) {
                const QColor seen = pictures[frame].pixelColor(flashRect.width() / 2, flashRect.height() / 2);
                if (std::abs(seen.red() - wanted.red()) + std::abs(seen.blue() - wanted.blue()) < 60)
                    break;
                ++frame;
            }
            ASSERT_LT(frame, pictures.size()) << "the colour never shows";
            const double changed = (frames[frame - 1].time + frames[frame].time) / 2;
            const Tone* tone = nearest(recorded, changed + skew);
            ASSERT_TRUE(tone) << "no tone in the movie near " << changed + skew << " s";
            std::cout << (busy ? "busy " : "quiet ") << moments[n] / 1000 << " ms: holes " << tone->holes << ", length "
                      << std::lround(tone->length() * 1000) << " ms, sound - picture "
                      << std::lround((tone->onset - changed) * 1000) << " ms (speakers' own "
                      << std::lround(skew * 1000) << " ms, picture within "
                      << std::lround((frames[frame].time - frames[frame - 1].time) * 500) << " ms)\n";
            EXPECT_EQ(tone->holes, 0);
            EXPECT_NEAR(tone->length(), toneMicroseconds / 1e6, 0.01 * toneMicroseconds / 1e6);
            // The colour changed somewhere between the two pictures: where frames were missed
            // under load, the middle is that much less sure.
            const double unsure = (frames[frame].time - frames[frame - 1].time) / 2;
            EXPECT_NEAR(tone->onset - changed, skew, 0.045 + unsure);
        }
    }
}

// The test's own sound server's sine sources run on without a break: in each track of the movie
// the tone keeps its period within 0.1 %, and no sound is lost or repeated between the server's
// buffers (a period off by half a sample). The speakers' monitor may begin a few seconds late
// on a busy machine; the tone is measured where it sounds. On a quiet machine, and with two
// busy loops on the two CPUs it records on.
TEST(RecordingInStepTest, EachTrackKeepsAPureToneWithoutACut)
{
    const brackwen::testing::SoundServer server;
    ASSERT_TRUE(server.isUp()) << "pulseaudio (scripts/install-deps) did not start";
    const brackwen::testing::SoundServerInUse inUse(server);
    struct Track {
        const char* name;
        double hertz;  // of the sound server's sine
    };
    const std::vector<Track> tracks{{"microphone", 880}, {"computer sound", 440}};
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "quiet");
        std::optional<BusyProcessors> load;
        if (busy) {
            load.emplace();
            ASSERT_TRUE(load->isBusy()) << "the busy loops did not start";
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("movie.mp4"));
        FlashWindow window;
        XcbConnection x;
        LiveScreenRecorder recorder(x);
        const RecordingOptions o = windowRecording(window, path, 30);
        ASSERT_EQ(awaitTask(recorder.start(o, [](const RecordingEvent&) {})), std::nullopt);
        const qint64 began = HostClock::now();
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return HostClock::now() >= began + 6'000'000; }, 10'000));
        const auto video = awaitTask(recorder.stop());
        ASSERT_TRUE(video.hasValue()) << logDescription(video.error()).toStdString();
        for (size_t n = 0; n < tracks.size(); ++n) {
            SCOPED_TRACE(tracks[n].name);
            const double period = rate / tracks[n].hertz;
            const ToneSteadiness tone = ToneSteadiness::measure(MovieProbe::sound(path, int(n)), period);
            std::cout << (busy ? "busy " : "quiet ") << tracks[n].name << ": " << tone << " ("
                      << tone.jumpsPer(600) << " in 600; true period " << period << ")\n";
            EXPECT_GT(tone.periods, 500) << "the tone is missing";
            EXPECT_LT(tone.periodError(period), 0.001) << tone;
            EXPECT_LE(tone.largestJump, 0.5) << tone;
        }
    }
}
