// The video editor on a 10-minute 1080p60 recording with sound: the first picture, the 14
// timeline thumbnails, exact seeks, playback at 60 frames per second (pictures shown and
// dropped, cores used) and a trim saved without compression, each beside a naive or default
// way measured in the same run. All cores, then two (taskset -c 0,1). Nothing here is a test.
//
//     bench_video_editor                 makes the movie (ffmpeg, fast preset) in a temporary folder
//     bench_video_editor --movie FILE    uses that movie instead
//     bench_video_editor --row NAME FILE one row on the cores it is given (used for the second)

#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/VideoExporter.h"
#include "Tarnwick/VideoEditor/LiveMovieInspector.h"
#include "Tarnwick/VideoEditor/LiveMoviePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace tarnwick;

namespace {

constexpr double movieSeconds = 600;
const QSize shown(1280, 720);

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Seconds of processor time used by this process so far.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// As the recorder writes them: H.264 without B-frames, a key frame every half second, AAC.
// One minute is encoded and repeated ten times by copying its samples: the same kind of
// stream for every reader here, made in a tenth of the time.
bool makeMovie(const QString& path)
{
    const QString minute = QFileInfo(path).dir().filePath(QStringLiteral("minute.mp4"));
    return run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=1920x1080:rate=60"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"), QStringLiteral("-t"),
                QStringLiteral("60"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                QStringLiteral("fast"), QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-bf"),
                QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                QStringLiteral("aac"), minute})
           && run(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                   QStringLiteral("-stream_loop"), QString::number(int(movieSeconds / 60) - 1), QStringLiteral("-i"),
                   minute, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                   QStringLiteral("+faststart"), path});
}

struct Row {
    double firstPicture = 0, firstPictureFfmpeg = 0;
    double thumbnails = 0, thumbnailsExact = 0;
    double seekMean = 0, seekWorst = 0, seekFfmpeg = 0;
    qint64 shown = 0, dropped = 0, late = 0;
    double playCores = 0, playCoresFull = 0;
    qint64 droppedFull = 0;
    bool sounding = false;
    double save = 0, saveCopy = 0;
};

// One ffmpeg run that decodes the picture at `seconds` exactly, in milliseconds.
double ffmpegPicture(const QString& movie, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                   QStringLiteral("-ss"), QString::number(seconds), QStringLiteral("-i"), movie,
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-s"),
                                   QStringLiteral("1280x720"), QStringLiteral("-f"), QStringLiteral("null"),
                                   QStringLiteral("-")});
    return milliseconds(timer);
}

template <typename T>
T awaited(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto continuation = task.then([&](T value) {
        result = std::move(value);
        loop.quit();
    });
    if (!result)
        loop.exec();
    return std::move(*result);
}

// Plays `seconds` from 60 s on with the pictures wanted at `bounds`; the player's figures
// and the cores used meanwhile.
void play(const QString& movie, QSize bounds, double seconds, qint64& shownPictures, qint64& dropped, double& cores,
          bool* sounding = nullptr, qint64* late = nullptr)
{
    LiveMoviePlayer player(OwnSoundGate::shared());
    player.setPictureBounds(bounds);
    player.setMovie(movie);
    player.seek(60);
    QEventLoop loop;
    // Until the picture at 60 s is there; the playback's own pictures must not end the wait below.
    const auto shownOnce = QObject::connect(&player, &MoviePlaying::pictureChanged, &loop, [&] {
        if (!player.picture().isNull())
            loop.quit();
    });
    loop.exec();
    QObject::disconnect(shownOnce);
    const double before = processorSeconds();
    QElapsedTimer timer;
    timer.start();
    player.play();
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = double(timer.elapsed()) / 1000;
    cores = (processorSeconds() - before) / wall;
    shownPictures = player.statistics().shown;
    dropped = player.statistics().dropped;
    if (sounding)
        *sounding = player.isSounding();
    if (late)
        *late = player.statistics().late;
}

Row measure(const QString& movie, const QString& folder)
{
    Row row;
    QElapsedTimer timer;
    timer.start();
    {
        auto frames = MovieFrames::open(movie);
        if (frames)
            frames.value()->pictureAt(0, shown);
    }
    row.firstPicture = milliseconds(timer);
    row.firstPictureFfmpeg = ffmpegPicture(movie, 0);

    // The strip as the editor asks for it: one reader, half a slot of tolerance.
    {
        LiveMovieInspector inspector;
        timer.restart();
        const double slot = movieSeconds / 14;
        for (int i = 0; i < 14; ++i)
            awaited(inspector.thumbnail(movie, (i + 0.5) * slot, slot / 2, QSize(240, 240)));
        row.thumbnails = milliseconds(timer);
    }
    // Naively: each thumbnail exactly, from a fresh reader.
    timer.restart();
    for (int i = 0; i < 14; ++i) {
        auto frames = MovieFrames::open(movie, 1);
        if (frames)
            frames.value()->pictureAt((i + 0.5) * movieSeconds / 14, QSize(240, 240));
    }
    row.thumbnailsExact = milliseconds(timer);

    // Exact seeks to times anywhere in the movie.
    {
        auto frames = MovieFrames::open(movie);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> anywhere(0, movieSeconds - 1);
        constexpr int seeks = 30;
        double total = 0;
        for (int i = 0; i < seeks; ++i) {
            timer.restart();
            frames.value()->pictureAt(anywhere(random), shown);
            const double took = milliseconds(timer);
            total += took;
            row.seekWorst = std::max(row.seekWorst, took);
        }
        row.seekMean = total / seeks;
        double ffmpegTotal = 0;
        for (int i = 0; i < 5; ++i)
            ffmpegTotal += ffmpegPicture(movie, anywhere(random));
        row.seekFfmpeg = ffmpegTotal / 5;
    }

    play(movie, shown, 10, row.shown, row.dropped, row.playCores, &row.sounding, &row.late);
    qint64 fullShown = 0;
    play(movie, QSize(1920, 1080), 10, fullShown, row.droppedFull, row.playCoresFull);

    // A trim without compression: the first quarter cut off.
    const QString saved = folder + QStringLiteral("/trimmed.mp4");
    timer.restart();
    VideoExporter::exportMovie(movie, saved, VideoEdit{150, movieSeconds, 1, true}, VideoEncoding::original(),
                               VideoExporter::FileType::mpeg4);
    row.save = milliseconds(timer);
    const QString copied = folder + QStringLiteral("/copied.mp4");
    timer.restart();
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                   QStringLiteral("-y"), QStringLiteral("-ss"), QStringLiteral("150"),
                                   QStringLiteral("-i"), movie, QStringLiteral("-c"), QStringLiteral("copy"), copied});
    row.saveCopy = milliseconds(timer);
    return row;
}

void print(const char* cores, const Row& row)
{
    std::printf("%-9s | first picture %6.1f ms (ffmpeg run %6.1f) | 14 thumbnails %7.1f ms (exact, fresh readers %7.1f)"
                " | exact seek mean %5.1f worst %5.1f ms (ffmpeg run %6.1f)\n",
                cores, row.firstPicture, row.firstPictureFfmpeg, row.thumbnails, row.thumbnailsExact, row.seekMean,
                row.seekWorst, row.seekFfmpeg);
    std::printf("%-9s | play 10 s at 1280x720: %lld shown, %lld dropped, %lld late, %.2f cores, sound %s"
                " (full-size pictures: %lld dropped, %.2f cores) | trim to 450 s, no compression %7.1f ms"
                " (ffmpeg -c copy %7.1f)\n",
                cores, static_cast<long long>(row.shown), static_cast<long long>(row.dropped),
                static_cast<long long>(row.late), row.playCores,
                row.sounding ? "clock" : "absent, host clock", static_cast<long long>(row.droppedFull),
                row.playCoresFull, row.save, row.saveCopy);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int rowAt = int(arguments.indexOf(QStringLiteral("--row")));
    if (rowAt > 0 && rowAt + 2 < arguments.size()) {
        QTemporaryDir scratch;
        print(qPrintable(arguments[rowAt + 1]), measure(arguments[rowAt + 2], scratch.path()));
        return 0;
    }
    QTemporaryDir folder;
    QString movie = folder.filePath(QStringLiteral("recording.mp4"));
    const int movieAt = int(arguments.indexOf(QStringLiteral("--movie")));
    if (movieAt > 0 && movieAt + 1 < arguments.size()) {
        movie = arguments[movieAt + 1];
    } else {
        std::printf("making the movie (10 min of 1080p60 with sound, fast preset)...\n");
        std::fflush(stdout);
        if (!makeMovie(movie)) {
            std::fprintf(stderr, "could not make the movie\n");
            return 1;
        }
    }
    print(qPrintable(QStringLiteral("all (%1)").arg(QThread::idealThreadCount())), measure(movie, folder.path()));
    QProcess two;
    two.setProcessChannelMode(QProcess::ForwardedChannels);
    two.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("0,1"), application.applicationFilePath(),
                                          QStringLiteral("--row"), QStringLiteral("2 (0,1)"), movie});
    two.waitForFinished(-1);
    return two.exitCode();
}
