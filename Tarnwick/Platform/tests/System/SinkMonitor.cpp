/*
 * Runs the tests' private playback sink and records what is played into it. PrivateSink has the
 * pactl tool load a null sink module, then points PULSE_SINK at it, and undoes both in its
 * destructor. SinkMonitor keeps one PulseAudio record stream open from construction on, so
 * successive record() calls read on from where the last one stopped. loudness() needs no stream
 * and works on samples already taken.
 */
#include "Tarnwick/Platform/tests/System/SinkMonitor.h"

#include <QProcess>
#include <QUuid>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>

namespace {

// 44100 / 10 = 4410 samples, which is 100 ms of mono sound.
constexpr std::size_t window = SinkMonitor::rate / 10;

QByteArray pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().trimmed();
}

// Divides by the count, so it must not be 0; loudness() passes whole windows.
double rms(const float* samples, std::size_t count)
{
    double energy = 0;
    for (std::size_t i = 0; i < count; ++i)
        energy += double(samples[i]) * samples[i];
    return std::sqrt(energy / double(count));
}

} // namespace

PrivateSink::PrivateSink()
{
    const QByteArray name = "brackwen_test_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // On success pactl prints the index of the loaded module, which the destructor needs to unload
    // it.
    m_module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=") + QString::fromLatin1(name)});
    if (m_module.isEmpty())
        return;
    m_name = name;
    // Kept apart from the value, so that the destructor can tell a variable that was set but empty
    // from one that was not set.
    m_hadSink = qEnvironmentVariableIsSet("PULSE_SINK");
    m_savedSink = qgetenv("PULSE_SINK");
    qputenv("PULSE_SINK", m_name);
}

PrivateSink::~PrivateSink()
{
    // Without a module the constructor left PULSE_SINK untouched, so there is nothing to restore.
    if (m_module.isEmpty())
        return;
    if (m_hadSink)
        qputenv("PULSE_SINK", m_savedSink);
    else
        qunsetenv("PULSE_SINK");
    pactl({QStringLiteral("unload-module"), QString::fromLatin1(m_module)});
}

bool PrivateSink::wake() const
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, SinkMonitor::rate, 1};
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "brackwen-tests", PA_STREAM_PLAYBACK, m_name.constData(), "wake",
                                      &spec, nullptr, nullptr, &code);
    if (!stream)
        return false;
    // 44100 / 5 = 8820 zero samples, 200 ms. The drain then blocks until the server has played
    // them.
    const std::vector<float> silence(SinkMonitor::rate / 5, 0.0f);
    const bool played = pa_simple_write(stream, silence.data(), silence.size() * sizeof(float), &code) == 0
                        && pa_simple_drain(stream, &code) == 0;
    pa_simple_free(stream);
    return played;
}

bool PrivateSink::suspend(bool suspended) const
{
    // pactl prints nothing on success, so its output cannot tell.
    QProcess process;
    process.start(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), QString::fromLatin1(m_name),
                                            suspended ? QStringLiteral("1") : QStringLiteral("0")});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

SinkMonitor::SinkMonitor(const QByteArray& source)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, 1};
    // Small fragments, so that the stream starts at once.
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    // In bytes: 44100 * 4 / 50 = 3528, or 882 samples, 20 ms.
    buffer.fragsize = rate * sizeof(float) / 50;
    int code = 0;
    m_stream = pa_simple_new(nullptr, "brackwen-tests", PA_STREAM_RECORD, source.constData(), "speakers", &spec,
                             nullptr, &buffer, &code);
    if (!m_stream)
        m_error = QString::fromUtf8(pa_strerror(code));
}

SinkMonitor::~SinkMonitor()
{
    if (m_stream)
        pa_simple_free(m_stream);
}

std::vector<float> SinkMonitor::record(std::chrono::milliseconds length)
{
    // Multiplies before dividing, so that 250 ms gives 250 * 44100 / 1000 = 11025 samples. The
    // read blocks until all of them have come.
    std::vector<float> samples(std::size_t(length.count()) * rate / 1000);
    int code = 0;
    if (!m_stream || pa_simple_read(m_stream, samples.data(), samples.size() * sizeof(float), &code) < 0) {
        m_error = QString::fromUtf8(pa_strerror(code));
        return {};
    }
    return samples;
}

long long SinkMonitor::unread() const
{
    int code = 0;
    const pa_usec_t behind = m_stream ? pa_simple_get_latency(m_stream, &code) : pa_usec_t(-1);
    if (behind == pa_usec_t(-1))
        return -1;
    // Microseconds to samples: a latency of 500000 gives 22050.
    return (long long)(behind * rate / 1'000'000);
}

double SinkMonitor::loudness(const std::vector<float>& samples)
{
    double loudest = 0;
    // The windows do not overlap, and an incomplete last one is left out: 10000 samples give two
    // windows, and fewer than 4410 give a loudness of 0.
    for (std::size_t start = 0; start + window <= samples.size(); start += window)
        loudest = std::max(loudest, rms(samples.data() + start, window));
    return loudest;
}
