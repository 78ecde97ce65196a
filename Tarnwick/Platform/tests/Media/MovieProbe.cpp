/*
 * Runs ffprobe and ffmpeg as child processes and turns what they print into values a test can
 * compare. Most readers go through one helper that returns the program's standard output, and
 * parse that as JSON, comma-separated lines, raw pixels or raw samples; the volume is read from
 * the error output instead. Two others search the file's bytes directly. No state is kept between
 * calls, so each call decodes the movie anew. Failures come back as empty or zero results, not as
 * errors.
 */
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace tarnwick::testing {

namespace {

// Gives up after a minute, or at once if the program cannot start; the result is then empty and
// `errors` stays untouched. The exit code is not looked at, so callers judge by the output alone.
QByteArray run(const QString& program, const QStringList& arguments, QByteArray* errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60'000))
        return {};
    if (errors)
        *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

} // namespace

QJsonObject MovieProbe::describe(const QString& path)
{
    const QByteArray json = run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                             QStringLiteral("-print_format"), QStringLiteral("json"),
                                                             QStringLiteral("-show_streams"),
                                                             QStringLiteral("-show_format"), path});
    return QJsonDocument::fromJson(json).object();
}

std::vector<MovieProbe::Frame> MovieProbe::videoFrames(const QString& path)
{
    const QByteArray csv = run(QStringLiteral("ffprobe"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                QStringLiteral("frame=pts_time,key_frame"), QStringLiteral("-of"),
                                QStringLiteral("csv=p=0"), path});
    std::vector<Frame> frames;
    for (const QByteArray& line : csv.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // The text after the last newline is an empty line with a single field, and is skipped
        // here.
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const double time = fields[1].toDouble(&ok);
        // The key flag comes first in ffprobe's line, whatever the order asked for: "1,0.5"
        // becomes a key frame at 0.5 s. A frame without a numeric time is left out.
        if (ok)
            frames.push_back({time, fields[0] == "1"});
    }
    return frames;
}

std::vector<QImage> MovieProbe::pictures(const QString& path, QSize size)
{
    // With passthrough ffmpeg neither repeats nor drops pictures to even out the rate, so they can
    // be matched one to one with videoFrames().
    const QByteArray raw = run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                QStringLiteral("-vsync"), QStringLiteral("passthrough"), QStringLiteral("-f"),
                                QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                QStringLiteral("-")});
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 3;
    std::vector<QImage> result;
    // A 320 x 240 picture takes 230,400 bytes, and an incomplete one at the end is dropped. An
    // empty size gives zero bytes, with which the loop would never advance.
    for (qsizetype at = 0; bytes > 0 && at + bytes <= raw.size(); at += bytes) {
        // The rows come packed, so their length is given; QImage would otherwise assume rows
        // padded to four bytes. The copy is needed because the image only points into `raw`, which
        // is gone after the return.
        result.push_back(QImage(reinterpret_cast<const uchar*>(raw.constData() + at), size.width(), size.height(),
                                size.width() * 3, QImage::Format_RGB888)
                             .copy());
    }
    return result;
}

std::optional<double> MovieProbe::maxVolume(const QString& path, int soundTrack)
{
    QByteArray errors;
    // volumedetect writes its result to the log at info level, hence the louder setting here; the
    // decoded sound itself is discarded.
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-i"), path,
         QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(soundTrack), QStringLiteral("-af"),
         QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        &errors);
    const auto match = QRegularExpression(QStringLiteral("max_volume: (-?[0-9.]+|-inf) dB"))
                           .match(QString::fromUtf8(errors));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    return ok ? value : -1000.0;
}

std::vector<float> MovieProbe::sound(const QString& path, int soundTrack, double from, double seconds)
{
    // Placed after the input, -ss decodes from the beginning and discards up to `from`, which is
    // exact but no faster for a late start.
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(soundTrack),
                          QStringLiteral("-ss"), QString::number(from)};
    if (seconds > 0)
        arguments << QStringLiteral("-t") << QString::number(seconds);
    arguments << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-ar") << QStringLiteral("48000")
              << QStringLiteral("-f") << QStringLiteral("f32le") << QStringLiteral("-");
    const QByteArray raw = run(QStringLiteral("ffmpeg"), arguments);
    // Half a second gives 96,000 bytes, thus 24,000 samples. The bytes are copied as they are,
    // which relies on a little-endian host.
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

double MovieProbe::toneLevel(const std::vector<float>& samples, int rate, double frequency, int stride, int offset)
{
    // The samples' correlation with a sine and a cosine of that frequency.
    double inPhase = 0;
    double quadrature = 0;
    size_t count = 0;
    // The angle follows `count`, not `i`, so `rate` is that of the values taken. With stride 2 and
    // offset 1, the second channel of interleaved stereo is read as one continuous signal. The
    // stride must be at least 1.
    for (size_t i = size_t(offset); i < samples.size(); i += size_t(stride), ++count) {
        const double angle = 2 * M_PI * frequency * double(count) / rate;
        inPhase += samples[i] * std::cos(angle);
        quadrature += samples[i] * std::sin(angle);
    }
    // Combining both sums makes the phase irrelevant. Over whole cycles a sine of amplitude 0.5
    // sums to a quarter of the count, 120 for 480 samples, and twice that over 480 is 0.5 again.
    return count == 0 ? 0 : 2 * std::hypot(inPhase, quadrature) / double(count);
}

std::optional<double> MovieProbe::soundOnset(const QString& path, float level)
{
    const std::vector<float> samples = sound(path, 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The divisor has to match the rate that sound() asks ffmpeg for: sample 24,000 is at 0.5
        // s.
        if (std::abs(samples[i]) > level)
            return double(i) / 48000;
    }
    return std::nullopt;
}

int MovieProbe::fragmentCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Counts the four letters wherever they stand in the bytes, without walking the box structure.
    return int(file.readAll().count("moof"));
}

QString MovieProbe::x264Options(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first mebibyte is searched; the text runs to its closing zero byte, or to the end
    // of what was read if there is none.
    const QByteArray head = file.read(1 << 20);
    const qsizetype at = head.indexOf("x264 - core");
    if (at < 0)
        return {};
    const qsizetype end = head.indexOf('\0', at);
    return QString::fromLatin1(head.mid(at, end < 0 ? -1 : end - at));
}

QJsonObject MovieProbe::stream(const QJsonObject& description, const QString& kind, int n)
{
    int seen = 0;
    for (const QJsonValue& value : description.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = value.toObject();
        // `seen` advances only for streams of the right kind, because && stops before it
        // otherwise. Among video, audio, audio, asking for audio with n = 1 returns the third.
        if (s.value(QStringLiteral("codec_type")).toString() == kind && seen++ == n)
            return s;
    }
    return {};
}

} // namespace tarnwick::testing
