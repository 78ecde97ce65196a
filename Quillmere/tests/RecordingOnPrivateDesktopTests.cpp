// Screen recording as the user meets it: brackwen on a desktop of the test's own with a tray
// and a PulseAudio of its own, the record hot key, a drag and Return, the tray's
// elapsed time, the movie in the history as ffprobe reads it, a cancel, and the recovery of
// a recording whose program was killed.
#include "Quillmere/tests/BrackwenOnPrivateDesktop.h"
#include "tests/support/ChildProcesses.h"

#include <QJsonArray>

#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include <sched.h>

using namespace quillmere::testing;

namespace {

const QString recordArea = QStringLiteral("alt+shift+7");

// The computer's sound in the test desktop: the steady sine its speakers always play.
constexpr double speakersTone = 440;

// How loud a tone is in the samples at 48 kHz from `first` to `first + count` (0 to 1 for a
// full-scale sine); the tone makes whole cycles in them.
double toneLevel(const std::vector<float>& samples, size_t first, size_t count, double tone)
{
    double inPhase = 0;
    double quadrature = 0;
    for (size_t i = 0; i < count; ++i) {
        inPhase += samples[first + i] * std::cos(2 * M_PI * tone * double(i) / 48000);
        quadrature += samples[first + i] * std::sin(2 * M_PI * tone * double(i) / 48000);
    }
    return 2 * std::hypot(inPhase, quadrature) / double(count);
}

class RecordingOnPrivateDesktop : public BrackwenOnPrivateDesktop {
protected:
    void SetUp() override
    {
        BrackwenOnPrivateDesktop::SetUp();
        // A sound server of the test's own: the shutters and tones of tests beside it stay
        // out of the computer sound it records.
        ASSERT_TRUE(desktop.startSoundServer()) << "pulseaudio (scripts/install-deps) did not start";
        // No countdown, so that Return starts the recording at once.
        const QString defaults = home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(defaults).path()));
        QFile file(defaults);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"recordingSettings": {"countdownSeconds": 0}})");
    }

    static QString history() { return home("XDG_DATA_HOME", QStringLiteral("quillmere/History")); }

    // The names of the movie's sound tracks, in order, as ffprobe reads them.
    QStringList soundTrackNames(const QString& movie)
    {
        QStringList names;
        for (const QJsonValue& stream : probe(movie).value(QStringLiteral("streams")).toArray()) {
            const QJsonObject s = stream.toObject();
            if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("audio"))
                names << s.value(QStringLiteral("tags")).toObject().value(QStringLiteral("handler_name")).toString();
        }
        return names;
    }

    // One sound track of the movie decoded to mono 32-bit float at 48 kHz.
    std::vector<float> soundTrack(const QString& movie, qsizetype track)
    {
        QByteArray raw;
        desktop.run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie,
                     QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track), QStringLiteral("-ac"), QStringLiteral("1"),
                     QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"),
                     QStringLiteral("-")},
                    &raw);
        std::vector<float> samples(size_t(raw.size()) / sizeof(float));
        std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
        return samples;
    }

    // brackwen started, an area chosen and its recording begun: the first frame is written.
    void recordingBegun()
    {
        QProcess& app = start();
        ASSERT_TRUE(launched(app));
        chooseArea();
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
        ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[capture] Recording's first frame written")); }))
            << logText().toStdString();
    }

    // How many streams the sound server plays just now.
    int playingStreams()
    {
        QByteArray listed;
        if (desktop.run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
                        &listed)
            != 0)
            return -1;
        return int(listed.trimmed().isEmpty() ? 0 : listed.trimmed().count('\n') + 1);
    }
    static QString inProgress() { return home("XDG_DATA_HOME", QStringLiteral("quillmere/Recordings in progress")); }

    static QStringList movies(const QString& folder)
    {
        QStringList found;
        for (const QString& file : filesUnder(folder)) {
            if (file.endsWith(QStringLiteral(".mp4")) || file.endsWith(QStringLiteral(".mov")))
                found.append(file);
        }
        return found;
    }

    // The record hot key, a 400 × 300 drag, and the set-up shown below the area.
    void chooseArea()
    {
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}), 0);
        const qsizetype overlays = overlaysShown();
        ASSERT_EQ(xdotool({QStringLiteral("key"), recordArea}), 0);
        ASSERT_TRUE(overlayUp(overlays));
        drag({200, 150}, {600, 450});
        ASSERT_TRUE(waitUntil([&] {
            const QList<QRect> rects = windowRects();
            return std::any_of(rects.begin(), rects.end(),
                               [](const QRect& r) { return r.top() > 450 && r.height() < 120 && r.width() > 100; });
        })) << "no set-up below the area";
    }

    // What ffprobe reads of the movie: duration, width, height, codec types of its streams.
    QJsonObject probe(const QString& movie)
    {
        QByteArray json;
        desktop.run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                                QStringLiteral("json"), QStringLiteral("-show_format"),
                                                QStringLiteral("-show_streams"), movie},
                    &json);
        return QJsonDocument::fromJson(json).object();
    }

    // The tray icon's tooltip as shown: the pointer rests on the icon until the tooltip
    // shows, and its window is photographed into the folder.
    QString trayToolTipShot(QPoint icon, const QTemporaryDir& folder)
    {
        const QByteArrayList before = windowIds();
        xdotool({QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y())});
        QByteArray tipId;
        const bool shown = waitUntil(
            [&] {
                for (const QByteArray& id : windowIds()) {
                    if (!before.contains(id)) {
                        tipId = id;
                        return true;
                    }
                }
                return false;
            },
            3000);
        if (!shown)
            return {};
        const QString shot = folder.filePath(QStringLiteral("tip.png"));
        desktop.run(QStringLiteral("import"), {QStringLiteral("-window"), QString::fromLatin1(tipId), shot});
        return shot;
    }

    // The text of a window's picture, read with tesseract: one line, or a block of them.
    QString read(const QString& shot, const QTemporaryDir& folder, bool oneLine = true)
    {
        const QImage tip(shot);
        if (tip.isNull())
            return {};
        // Tesseract reads small screen text better four times as large.
        const QString large = folder.filePath(QStringLiteral("large.png"));
        tip.scaled(tip.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(large);
        QByteArray text;
        // One OpenMP thread: its spinning workers make tesseract take minutes beside a CPU hog.
        desktop.run(QStringLiteral("env"),
                    {QStringLiteral("OMP_THREAD_LIMIT=1"), QStringLiteral("tesseract"), large, QStringLiteral("stdout"),
                     QStringLiteral("--psm"), oneLine ? QStringLiteral("7") : QStringLiteral("6")},
                    &text);
        return QString::fromUtf8(text).trimmed();
    }
};

} // namespace

TEST_F(RecordingOnPrivateDesktop, TheRecordHotKeyRecordsAnAreaWithSoundIntoTheHistory)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    const std::optional<QPoint> icon = trayIcon();
    ASSERT_TRUE(icon);
    chooseArea();
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    QElapsedTimer recording;
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[capture] Recording's first frame written")); }))
        << logText().toStdString();
    recording.start();

    // The tooltip shows a moment after the pointer rests: asked for at 2.2 s, it reads the
    // time at about 2.9 s.
    waitUntil([&] { return recording.elapsed() >= 2200; }, 5000);
    QTemporaryDir folder;
    const qint64 hoveredAt = recording.elapsed();
    const QString shot = trayToolTipShot(*icon, folder);
    const qint64 shotAt = recording.elapsed();
    // The hot key again stops the recording 3 s after its first frame.
    waitUntil([&] { return recording.elapsed() >= 3000; }, 5000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), recordArea}), 0);
    const qint64 stoppedAt = recording.elapsed();

    ASSERT_TRUE(waitUntil([&] { return movies(history()).size() == 1; }, 20000)) << logText().toStdString();
    // 0:02 or 0:03 as the test runs on a quiet machine; on a busy one the tooltip (and the
    // photograph of it) may come later, and so may a later time.
    const QString tip = read(shot, folder);
    bool timeShown = false;
    for (qint64 second = hoveredAt / 1000; second <= std::max<qint64>(3, shotAt / 1000); ++second)
        timeShown = timeShown || tip.contains(QStringLiteral("0:%1").arg(second, 2, 10, QLatin1Char('0')));
    EXPECT_TRUE(timeShown) << "the tray's tooltip read between " << hoveredAt << " and " << shotAt
                           << " ms: " << tip.toStdString();

    const QJsonObject probed = probe(movies(history()).first());
    const double duration = probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    // 2.5 to 3.5 s for the stop at 3 s; a busy machine may have pressed it later.
    EXPECT_GE(duration, 2.5);
    EXPECT_LE(duration, std::max<qint64>(3000, stoppedAt) / 1000.0 + 0.5) << "stopped at " << stoppedAt << " ms";
    bool sound = false;
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("audio"))
            sound = true;
        if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video")) {
            EXPECT_EQ(s.value(QStringLiteral("width")).toInt(), 400);
            EXPECT_EQ(s.value(QStringLiteral("height")).toInt(), 300);
        }
    }
    EXPECT_TRUE(sound) << QJsonDocument(probed).toJson().toStdString();

    // Stored and handed on: the record says it is a recording; the video editor opens it, as
    // the settings say by default.
    QJsonObject record;
    for (const QString& file : filesUnder(history())) {
        if (file.endsWith(QStringLiteral("/meta.json"))) {
            QFile meta(file);
            if (meta.open(QIODevice::ReadOnly))
                record = QJsonDocument::fromJson(meta.readAll()).object();
        }
    }
    EXPECT_EQ(record.value(QStringLiteral("mode")).toString(), QStringLiteral("recording"));
    EXPECT_TRUE(waitUntil([&] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Video Editor")})
            == 0;
    })) << "no video editor";
    EXPECT_TRUE(movies(inProgress()).isEmpty());
}

TEST_F(RecordingOnPrivateDesktop, ACancelledSetUpLeavesNothingInProgress)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    chooseArea();
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(waitUntil([&] {
        const QList<QRect> rects = windowRects();
        return std::none_of(rects.begin(), rects.end(), [](const QRect& r) { return r.top() > 450 && r.height() < 120; });
    })) << "the set-up stayed";
    // The readied recording is given up with its file.
    EXPECT_TRUE(waitUntil([&] { return filesUnder(inProgress()).isEmpty(); }, 5000)) << filesUnder(inProgress()).join(' ').toStdString();
    EXPECT_TRUE(movies(history()).isEmpty());

    // The next one starts as usual.
    chooseArea();
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    EXPECT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[capture] Recording's first frame written")); }))
        << logText().toStdString();
}

namespace {

// Keys typed into the set-up after the area was drawn, as xdotool presses them, and the
// movie they make: none when they give up.
struct TypedSetUp {
    const char* name;
    QStringList keys;
    std::optional<QSize> movie;
};

const TypedSetUp typedSetUps[] = {
    {"Return", {"6", "4", "0", "Tab", "4", "8", "0", "Return"}, QSize(640, 480)},
    {"KeypadEnter", {"5", "1", "2", "Tab", "3", "8", "4", "KP_Enter"}, QSize(512, 384)},
    {"Escape", {"6", "4", "0", "Tab", "4", "8", "0", "Escape"}, std::nullopt},
};

void PrintTo(const TypedSetUp& typed, std::ostream* out)
{
    *out << typed.name;
}

class TypedRecordingSetUp : public RecordingOnPrivateDesktop, public ::testing::WithParamInterface<TypedSetUp> {};

} // namespace

TEST_P(TypedRecordingSetUp, SizesTypedIntoTheSetUpAreTheMoviesSize)
{
    const TypedSetUp& typed = GetParam();
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    chooseArea();
    // The set-up comes up as the active window, so that typing goes into its fields; it
    // takes no keys from elsewhere before that.
    ASSERT_TRUE(waitUntil([&] {
        QByteArray id;
        if (xdotool({QStringLiteral("getactivewindow")}, &id) != 0)
            return false;
        const std::optional<QRect> rect = windowGeometry(QString::fromLatin1(id.trimmed()));
        return rect && rect->top() > 450 && rect->height() < 120 && rect->width() > 100;
    })) << "the set-up did not become the active window";
    // Pressed as one burst, as a quick typist would.
    ASSERT_EQ(xdotool(QStringList{QStringLiteral("key")} + typed.keys), 0);
    if (!typed.movie) {
        ASSERT_TRUE(waitUntil([&] {
            const QList<QRect> rects = windowRects();
            return std::none_of(rects.begin(), rects.end(), [](const QRect& r) { return r.top() > 450 && r.height() < 120; });
        })) << "the set-up stayed";
        EXPECT_TRUE(waitUntil([&] { return filesUnder(inProgress()).isEmpty(); }, 5000));
        EXPECT_FALSE(logText().contains(QStringLiteral("[capture] Recording's first frame written")));
        EXPECT_TRUE(movies(history()).isEmpty());
        return;
    }
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[capture] Recording's first frame written")); }))
        << logText().toStdString();
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 1000; }, 3000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), recordArea}), 0);
    ASSERT_TRUE(waitUntil([&] { return movies(history()).size() == 1; }, 20000)) << logText().toStdString();
    QSize size;
    for (const QJsonValue& stream : probe(movies(history()).first()).value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video"))
            size = QSize(s.value(QStringLiteral("width")).toInt(), s.value(QStringLiteral("height")).toInt());
    }
    EXPECT_EQ(size.width(), typed.movie->width()) << logText().toStdString();
    EXPECT_EQ(size.height(), typed.movie->height());
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedRecordingSetUp, ::testing::ValuesIn(typedSetUps),
                         [](const ::testing::TestParamInfo<TypedSetUp>& info) { return std::string(info.param.name); });

TEST_F(RecordingOnPrivateDesktop, ARecordingWhoseProgramWasKilledIsRecoveredAtTheNextLaunch)
{
    recordingBegun();
    if (HasFatalFailure())
        return;
    QProcess& app = *apps.back();
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 2500; }, 5000);
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGKILL), 0);
    ASSERT_TRUE(app.waitForFinished(5000));
    ASSERT_EQ(movies(inProgress()).size(), 1);
    EXPECT_TRUE(movies(history()).isEmpty());

    QProcess& again = start();
    ASSERT_TRUE(launched(again));
    ASSERT_TRUE(waitUntil([&] { return movies(history()).size() == 1; }, 20000)) << logText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return movies(inProgress()).isEmpty(); }));
    const double duration = probe(movies(history()).first())
                                .value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    EXPECT_GE(duration, 1.5) << "at most a second of the recording is lost";
}

namespace {

// How far two pictures of the same size differ: the largest channel difference per pixel.
struct Difference {
    int pixelsAbove = 0;  // pixels differing by more than the threshold
    double edgeMean = 0;  // mean difference on the picture's outer 3 pixels
};

Difference compare(const QImage& a, const QImage& b, int threshold)
{
    Difference difference;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double edgeSum = 0;
    int edgeCount = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const int d = std::max({std::abs(qRed(p[column]) - qRed(q[column])),
                                    std::abs(qGreen(p[column]) - qGreen(q[column])),
                                    std::abs(qBlue(p[column]) - qBlue(q[column]))});
            if (d > threshold)
                ++difference.pixelsAbove;
            if (row < 3 || column < 3 || row >= x.height() - 3 || column >= x.width() - 3) {
                edgeSum += d;
                ++edgeCount;
            }
        }
    }
    difference.edgeMean = edgeCount ? edgeSum / edgeCount : 0;
    return difference;
}

} // namespace

TEST_F(RecordingOnPrivateDesktop, AnAreaIsRecordedWithoutOurWindowsAndWithoutItsPause)
{
    // A shortcut for the pause, so that the test pauses as a user could.
    {
        QFile file(home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"recordingSettings": {"countdownSeconds": 0, "showsCursor": false},)"
                   R"( "hotkey.pauseRecording": "Alt+Shift+9"})");
    }
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    // The desktop where the area will be, before any window of ours is up.
    QTemporaryDir folder;
    const QString reference = folder.filePath(QStringLiteral("reference.png"));
    ASSERT_EQ(desktop.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                                     QStringLiteral("400x300+200+150"), reference}),
              0);
    chooseArea();
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("1100"), QStringLiteral("760")}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[capture] Recording's first frame written")); }))
        << logText().toStdString();
    QElapsedTimer recording;
    recording.start();

    // The control bar is up, outside the area (below it: the screen has room).
    ASSERT_TRUE(waitUntil([&] {
        const QList<QRect> rects = windowRects();
        return std::any_of(rects.begin(), rects.end(),
                           [](const QRect& r) { return r.top() >= 450 && r.height() < 100 && r.width() > 150; });
    })) << "no control bar below the area: " << [&] {
        QString shown;
        for (const QRect& r : windowRects())
            shown += QStringLiteral("%1,%2 %3x%4; ").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return shown.toStdString();
    }() << logText().toStdString();

    waitUntil([&] { return recording.elapsed() >= 1000; }, 3000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+9")}), 0);
    const qint64 pausedAt = recording.elapsed();
    waitUntil([&] { return recording.elapsed() >= pausedAt + 2000; }, 4000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+9")}), 0);
    const qint64 paused = recording.elapsed() - pausedAt;
    waitUntil([&] { return recording.elapsed() >= pausedAt + paused + 1000; }, 3000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), recordArea}), 0);
    const qint64 stoppedAt = recording.elapsed();

    ASSERT_TRUE(waitUntil([&] { return movies(history()).size() == 1; }, 20000)) << logText().toStdString();
    const QString movie = movies(history()).first();
    const QJsonObject probed = probe(movie);
    const double duration = probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    // The pause is left out: the movie is about that much shorter than the time recorded.
    EXPECT_NEAR(duration, (stoppedAt - paused) / 1000.0, 0.6) << "stopped at " << stoppedAt << " ms, paused " << paused;
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video")) {
            EXPECT_EQ(s.value(QStringLiteral("width")).toInt(), 400);
            EXPECT_EQ(s.value(QStringLiteral("height")).toInt(), 300);
        }
    }

    // Every second of the movie shows the desktop as it was without us: no border, dimming,
    // handle, set-up or bar inside the area.
    ASSERT_EQ(desktop.run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie,
                                                     QStringLiteral("-vf"), QStringLiteral("fps=2"),
                                                     folder.filePath(QStringLiteral("frame%02d.png"))}),
              0);
    const QImage desktopAlone(reference);
    ASSERT_EQ(desktopAlone.size(), QSize(400, 300));
    int frames = 0;
    for (int i = 1; QFile::exists(folder.filePath(QStringLiteral("frame%1.png").arg(i, 2, 10, QLatin1Char('0')))); ++i) {
        const QImage frame(folder.filePath(QStringLiteral("frame%1.png").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_EQ(frame.size(), desktopAlone.size());
        const Difference difference = compare(frame, desktopAlone, 40);
        EXPECT_LE(difference.pixelsAbove, 400 * 300 / 1000) << "frame " << i;
        EXPECT_LT(difference.edgeMean, 8) << "frame " << i << ": something of ours along the area's edge";
        ++frames;
    }
    EXPECT_GE(frames, 3);
}

namespace {

// The first two processors this test may use, as taskset takes them ("2,3"); one when there
// is only one.
QString twoProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return QStringLiteral("0");
    QStringList cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cpus.append(QString::number(cpu));
    }
    return cpus.join(QLatin1Char(','));
}

} // namespace

// A recording on a machine kept busy: brackwen and two busy loops share the same processors,
// and the text reader's warm-up fails on the way (its reader gone). The pause, resume and
// stop keys are still acted on at once, and the movie holds what was recorded up to the stop,
// with its picture and both sound tracks.
TEST_F(RecordingOnPrivateDesktop, BesideBusyLoopsAndAFailedTextWarmUpTheKeysPauseAndStopTheRecording)
{
    {
        QFile file(home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"recordingSettings": {"countdownSeconds": 0, "recordsMicrophone": true,)"
                   R"( "recordsSystemAudio": true}, "hotkey.pauseRecording": "Alt+Shift+9"})");
    }
    markTourFinished();
    const QString cpus = twoProcessors();
    apps.push_back(desktop.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, brackwenProgram}));
    QProcess& app = *apps.back();
    for (int loop = 0; loop < 2; ++loop)
        apps.push_back(desktop.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, QStringLiteral("sh"),
                                                                 QStringLiteral("-c"), QStringLiteral("while :; do :; done")}));
    ASSERT_TRUE(launched(app));
    chooseArea();
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[capture] Recording's first frame written")); },
                          30000))
        << logText().toStdString();
    QElapsedTimer recording;
    recording.start();

    // The warm-up starts its reader a few seconds after launch; the reader is gone before it
    // answers, and the warm-up fails.
    std::optional<qint64> reader;
    ASSERT_TRUE(waitUntil([&] {
        reader = brackwen::testing::childWithArgument(app.processId(), "--read-text");
        return reader.has_value();
    }, 30000)) << logText().toStdString();
    ASSERT_EQ(::kill(pid_t(*reader), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("OCR: getting the text model ready failed")); },
                          30000))
        << logText().toStdString();

    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+9")}), 0);
    const qint64 pausedAt = recording.elapsed();
    waitUntil([&] { return recording.elapsed() >= pausedAt + 1500; }, 4000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+9")}), 0);
    const qint64 paused = recording.elapsed() - pausedAt;
    waitUntil([&] { return recording.elapsed() >= pausedAt + paused + 1500; }, 4000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), recordArea}), 0);
    const qint64 stoppedAt = recording.elapsed();

    ASSERT_TRUE(waitUntil([&] { return movies(history()).size() == 1; }, 20000)) << logText().toStdString();
    const QString movie = movies(history()).first();
    const QJsonObject probed = probe(movie);
    QStringList kinds;
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray())
        kinds << stream.toObject().value(QStringLiteral("codec_type")).toString();
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("audio"), QStringLiteral("audio"), QStringLiteral("video")}))
        << QJsonDocument(probed).toJson().toStdString();
    EXPECT_EQ(soundTrackNames(movie), (QStringList{QStringLiteral("Microphone"), QStringLiteral("Computer sound")}));
    // Everything up to the stop and nothing of the pause: keys acted on late would leave out
    // more (a late resume) or keep more (a late pause or stop).
    const double duration = probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    EXPECT_NEAR(duration, (stoppedAt - paused) / 1000.0, 0.8)
        << "stopped at " << stoppedAt << " ms, paused " << paused << " ms\n" << logText().toStdString();
    EXPECT_TRUE(movies(inProgress()).isEmpty());
}

// Another program's sound and our own shutter in the same seconds of a recording: the movie's
// computer sound has the other program's, and nothing of ours.
TEST_F(RecordingOnPrivateDesktop, OurShutterStaysOutOfTheComputerSoundThatAnotherProgramIsHeardIn)
{
    // Eight seconds of 1 kHz, rising and falling softly, so that it holds no click of its own;
    // long enough for a capture on a busy machine to come while it plays.
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(desktop.run(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=1000:d=8,afade=t=in:d=1,afade=t=out:st=7:d=1"), QStringLiteral("-ac"),
                           QStringLiteral("2"), tone}),
              0);
    ASSERT_NO_FATAL_FAILURE(recordingBegun());

    const int quiet = playingStreams();  // the speakers' own sine
    std::unique_ptr<QProcess> player = desktop.start(QStringLiteral("paplay"), {tone});
    ASSERT_TRUE(waitUntil([&] { return playingStreams() > quiet; })) << "the other program's sound did not start";
    // A picture of the whole screen, taken with its shutter sound while the tone plays.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+3")}), 0);
    ASSERT_TRUE(waitUntil([&] {
        const QStringList files = filesUnder(history());
        return std::any_of(files.begin(), files.end(), [](const QString& f) { return f.endsWith(QStringLiteral(".png")); });
    })) << logText().toStdString();
    ASSERT_EQ(player->state(), QProcess::Running) << "the capture came after the tone: nothing to compare";
    ASSERT_TRUE(player->waitForFinished(20000));
    // Whatever we played has ended too.
    ASSERT_TRUE(waitUntil([&] { return playingStreams() == quiet; }));
    ASSERT_EQ(xdotool({QStringLiteral("key"), recordArea}), 0);
    ASSERT_TRUE(waitUntil([&] { return movies(history()).size() == 1; }, 20000)) << logText().toStdString();

    const QString movie = movies(history()).first();
    const QStringList names = soundTrackNames(movie);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Microphone"), QStringLiteral("Computer sound")}));
    const std::vector<float> sound = soundTrack(movie, std::max<qsizetype>(names.indexOf(QStringLiteral("Computer sound")), 1));
    // Stretches of 50 ms, in which both tones make whole cycles; the movie's first and last
    // quarter second, where the recording begins and ends, are left out. The two tones
    // together never go beyond the sum of their levels (sound the recorder lost only takes
    // away); a sound of ours on top of them would.
    const size_t stretch = 2400;
    double otherProgram = 0;
    double speakers = 0;
    float peak = 0;
    size_t peakAt = 0;
    for (size_t first = 12000; first + stretch + 12000 <= sound.size(); first += stretch) {
        otherProgram = std::max(otherProgram, toneLevel(sound, first, stretch, 1000));
        speakers = std::max(speakers, toneLevel(sound, first, stretch, speakersTone));
        for (size_t i = first; i < first + stretch; ++i) {
            if (std::abs(sound[i]) > peak) {
                peak = std::abs(sound[i]);
                peakAt = i;
            }
        }
    }
    EXPECT_GT(otherProgram, 0.05) << "the other program's tone is not in the computer sound";
    EXPECT_LE(peak, 1.1 * (otherProgram + speakers)) << "something louder than the two tones at " << double(peakAt) / 48000
                                                      << " s";
}

// The save folder chosen in the settings is gone when a recording ends: the recording is kept
// in the history, and the notice says why it is not in the folder.
TEST_F(RecordingOnPrivateDesktop, ANoticeSaysTheSaveFolderIsGoneWhenARecordingCannotBeSaved)
{
    QTemporaryDir unplugged;
    const QString gone = unplugged.filePath(QStringLiteral("Recordings"));
    {
        QFile file(home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{
                                     {QStringLiteral("recordingSettings"), QJsonObject{{QStringLiteral("countdownSeconds"), 0}}},
                                     {QStringLiteral("screenshotSettings"),
                                      QJsonObject{{QStringLiteral("saveToFile"), true},
                                                  {QStringLiteral("saveFolderPath"), gone}}},
                                 })
                       .toJson());
    }
    ASSERT_NO_FATAL_FAILURE(recordingBegun());
    const QByteArrayList before = windowIds();
    ASSERT_EQ(xdotool({QStringLiteral("key"), recordArea}), 0);
    // The notice: a new window of ours centred near the bottom of the screen.
    QByteArray notice;
    ASSERT_TRUE(waitUntil([&] {
        for (const QByteArray& id : windowIds()) {
            const std::optional<QRect> rect = windowGeometry(QString::fromLatin1(id));
            if (!before.contains(id) && rect && std::abs(rect->center().x() - screenSize.width() / 2) <= 2
                && rect->bottom() > screenSize.height() - 120 && rect->height() < 200) {
                notice = id;
                return true;
            }
        }
        return false;
    }, 20000)) << ourWindows() << logText().toStdString();
    QTemporaryDir folder;
    const QString shot = folder.filePath(QStringLiteral("notice.png"));
    ASSERT_EQ(desktop.run(QStringLiteral("import"), {QStringLiteral("-window"), QString::fromLatin1(notice), shot}), 0);
    const QString text = read(shot, folder, false).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Could not save the recording"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("save folder is gone"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Choose another in Settings"))) << text.toStdString();
    EXPECT_EQ(movies(history()).size(), 1) << "the recording is kept in the history";
    EXPECT_FALSE(QFileInfo::exists(gone));
}

namespace {

// A window of the test's own whose colour counts steps, each step put up as the test ticks:
// a picture of it tells the moment it shows, on the test's clock.
class ColourClock {
public:
    ColourClock(const brackwen::testing::X11Client& x, const QRect& rect)
        : m_x(x), m_window(x.createWindow(rect, colourOf(0)))
    {
        m_clock.start();
        m_shownAt.push_back(0);
    }
    ~ColourClock() { m_x.destroyWindow(m_window); }
    ColourClock(const ColourClock&) = delete;
    ColourClock& operator=(const ColourClock&) = delete;

    xcb_window_t window() const { return m_window; }
    qint64 now() const { return m_clock.elapsed(); }

    void tick()
    {
        const uint32_t colour = colourOf(int(m_shownAt.size()));
        xcb_change_window_attributes(m_x.get(), m_window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(m_x.get(), 0, m_window, 0, 0, 0, 0);
        m_x.flush();
        m_shownAt.push_back(m_clock.elapsed());
    }

    struct Shown {
        qint64 from;   // when the step went up
        qint64 until;  // when the next one did (none yet: now)
    };
    // The step of this colour.
    std::optional<Shown> shown(QRgb colour) const
    {
        const size_t step = colour & 0xffff;
        if ((colour & 0xff0000) != 0x800000 || step >= m_shownAt.size())
            return std::nullopt;
        return Shown{m_shownAt[step], step + 1 < m_shownAt.size() ? m_shownAt[step + 1] : now()};
    }

private:
    static uint32_t colourOf(int step) { return 0x800000 | uint32_t(step & 0xffff); }

    const brackwen::testing::X11Client& m_x;
    xcb_window_t m_window;
    QElapsedTimer m_clock;
    std::vector<qint64> m_shownAt;
};

int pixelsOtherThan(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) | 0xff000000) != (colour | 0xff000000);
    }
    return count;
}

} // namespace

// A picture of the whole screen taken during a recording shows the screen at the moment of its
// key, as one taken at any other time: the recording's bar and frame step aside at once, and
// nothing of them is in it.
TEST_F(RecordingOnPrivateDesktop, AScreenshotDuringARecordingShowsTheMomentOfItsKeyWithoutTheBarOrTheFrame)
{
    constexpr QRgb desktopColour = qRgb(0x20, 0x60, 0x40);
    ASSERT_EQ(desktop.run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#206040")}), 0);
    brackwen::testing::X11Client x(desktop.name());
    // Inside the area the recording takes.
    ColourClock clock(x, QRect(300, 250, 200, 120));
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(clock.window()) && x.rootGeometry(clock.window()); }));
    const QRect clockRect = *x.rootGeometry(clock.window());
    ASSERT_NO_FATAL_FAILURE(recordingBegun());
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("1100"), QStringLiteral("100")}), 0);
    const QRect area(200, 150, 400, 300);
    std::optional<QRect> bar;
    ASSERT_TRUE(waitUntil([&] {
        for (const QRect& r : windowRects()) {
            if (r.top() >= area.bottom() && r.height() < 100 && r.width() > 150)
                bar = r;
        }
        return bar.has_value();
    })) << ourWindows();

    const qsizetype setAsideBefore = logText().count(QStringLiteral("Own windows set aside"));
    const qint64 pressedAt = clock.now();
    std::unique_ptr<QProcess> key = desktop.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+shift+3")});
    QImage screen;
    for (int turn = 0; screen.isNull() && clock.now() < pressedAt + 20000; ++turn) {
        clock.tick();
        QTest::qWait(5);
        if (turn % 10 != 0)
            continue;
        for (const QString& file : filesUnder(history())) {
            if (file.endsWith(QStringLiteral("/capture.png")) && QImage(file).size() == screenSize)
                screen = QImage(file);
        }
    }
    ASSERT_FALSE(screen.isNull()) << logText().toStdString();

    const auto shown = clock.shown(screen.pixel(clockRect.center()));
    ASSERT_TRUE(shown) << "no step of the clock in the picture: " << std::hex << screen.pixel(clockRect.center());
    EXPECT_GE(shown->until, pressedAt) << "the picture shows the screen before the key";
    std::cout << "Key to picture: " << shown->from - pressedAt << " to " << shown->until - pressedAt << " ms\n";
    // The panels stepped aside as soon as the screen where they stood was drawn again, not when
    // the wait for it ran out (half a second): the log says so, whatever the machine's load.
    const QStringList lines = logText().split(u'\n').filter(QStringLiteral("Own windows set aside"));
    ASSERT_EQ(lines.size(), setAsideBefore + 1) << logText().toStdString();
    EXPECT_FALSE(lines.last().contains(QStringLiteral("did not settle"))) << lines.last().toStdString();

    // The desktop where the bar and the frame around the area stood.
    EXPECT_EQ(pixelsOtherThan(screen.copy(*bar), desktopColour), 0) << "the bar is in the picture";
    const QRect ring = area.adjusted(-3, -3, 3, 3);
    for (const QRect& edge : {QRect(ring.left(), ring.top(), ring.width(), 3), QRect(ring.left(), area.bottom() + 1, ring.width(), 3),
                              QRect(ring.left(), ring.top(), 3, ring.height()), QRect(area.right() + 1, ring.top(), 3, ring.height())})
        EXPECT_EQ(pixelsOtherThan(screen.copy(edge), desktopColour), 0) << "the frame is in the picture";
}

namespace {

// A window of ours opened from the tray menu while a recording is set up: the menu's entry
// counted from its bottom (Quit, Uninstall…, Settings…) and how the window's title begins.
struct OpenedOverSetUp {
    const char* name;
    int upFromBottom;
    const char* title;
};

const OpenedOverSetUp openedOverSetUps[] = {
    // The uninstaller refuses while a recording is set up, and says why.
    {"UninstallerRefusal", 2, "Remove Brackwen"},
    {"Settings", 3, ""},
};

void PrintTo(const OpenedOverSetUp& opened, std::ostream* out)
{
    *out << opened.name;
}

class WindowOverRecordingSetUp : public RecordingOnPrivateDesktop,
                                 public ::testing::WithParamInterface<OpenedOverSetUp> {
protected:
    bool setUpShown()
    {
        const QList<QRect> rects = windowRects();
        return std::any_of(rects.begin(), rects.end(), [](const QRect& r) { return r.top() > 450 && r.height() < 120; });
    }
};

} // namespace

// The window comes up above the recording's frame and set-up bar, whole and with the keys: the
// first Escape closes it and leaves the set-up as it was, the second gives the set-up up.
TEST_P(WindowOverRecordingSetUp, AWindowOpenedFromTheTrayIsAboveTheSetUpAndTakesTheFirstEscape)
{
    const OpenedOverSetUp& opened = GetParam();
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    ASSERT_NO_FATAL_FAILURE(chooseArea());
    const brackwen::testing::X11Client x(desktop.name());
    const QByteArrayList before = windowIds();
    const std::optional<QPoint> icon = trayIcon();
    ASSERT_TRUE(icon);
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(icon->x()), QString::number(icon->y()),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(waitUntil([&] {
        const QByteArrayList shown = windowIds();
        return std::any_of(shown.begin(), shown.end(), [&](const QByteArray& id) { return !before.contains(id); });
    })) << "no menu appeared\n" << ourWindows();
    QStringList keys{QStringLiteral("key")};
    for (int i = 0; i < opened.upFromBottom; ++i)
        keys << QStringLiteral("Up");
    ASSERT_EQ(xdotool(keys << QStringLiteral("Return")), 0);

    // The new window of ours that the window manager keeps, once it has the keyboard.
    xcb_window_t window = XCB_WINDOW_NONE;
    ASSERT_TRUE(waitUntil([&] {
        const QList<xcb_window_t> clients = x.clientList();
        for (const QByteArray& id : windowIds()) {
            const auto candidate = xcb_window_t(id.toULong());
            if (!before.contains(id) && clients.contains(candidate) && x.inputFocus() == candidate)
                window = candidate;
        }
        return window != XCB_WINDOW_NONE;
    }, 20000)) << "no window of ours came up with the keyboard\n" << ourWindows() << logText().toStdString();
    QByteArray title;
    xdotool({QStringLiteral("getwindowname"), QString::number(window)}, &title);
    EXPECT_TRUE(title.startsWith(opened.title)) << title.toStdString();

    // Above every other window of ours: the frame around the area and the set-up below it.
    const QList<xcb_window_t> stacking = x.stacking();
    const qsizetype at = stacking.indexOf(window);
    for (const QByteArray& id : windowIds()) {
        const auto other = xcb_window_t(id.toULong());
        if (other != window && stacking.contains(other)) {
            EXPECT_LT(stacking.indexOf(other), at) << "window " << other << " is above it\n" << ourWindows();
        }
    }

    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(window); }, 20000)) << "the first Escape did not close it";
    EXPECT_TRUE(setUpShown()) << "the first Escape gave the set-up up";
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(waitUntil([&] { return !setUpShown(); }, 20000)) << "the second Escape left the set-up";
    EXPECT_FALSE(logText().contains(QStringLiteral("[capture] Recording's first frame written")));
}

INSTANTIATE_TEST_SUITE_P(FromTheTray, WindowOverRecordingSetUp, ::testing::ValuesIn(openedOverSetUps),
                         [](const ::testing::TestParamInfo<OpenedOverSetUp>& info) { return std::string(info.param.name); });
