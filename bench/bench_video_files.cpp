// Video export and GIF export on screen-like movies, on all cores and on two: re-encoding 60 s
// of 1080p30 (as a multiple of real time), a pass-through trim of it, and a GIF of 10 s of
// 1080p at medium quality against ffmpeg's two-pass palettegen + paletteuse GIF, each with
// its time, size and PSNR against the source pictures. Prints one table; nothing here is a test.
//
//     bench_video_files              the table, all cores, then two (taskset -c 0,1)
//     bench_video_files --keep       the same, and the files are kept
//     bench_video_files --psnr GIF MOVIE   the GIF's PSNR against the movie (BENCH_FRAMES=1: per frame)
//     bench_video_files --row NAME DIR   one row on the cores it is given (used for the second)

#include "SyntheticScreenshot.h"
#include "Tarnwick/Platform/Media/FrameConverter.h"
#include "Tarnwick/Platform/Media/MovieFile.h"
#include "Tarnwick/Platform/Media/VideoDecoder.h"
#include "Tarnwick/Platform/Media/VideoExporter.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace {

constexpr int fps = 30;
const QSize fullHD(1920, 1080);

// A screen-like movie: a page that scrolls for two seconds and rests for two, and a window
// that glides across it all the time.
bool writeScreenMovie(const QString& path, double seconds)
{
    const QImage page = brackwen::bench::SyntheticScreenshot::make(fullHD.width(), 2 * fullHD.height(), 7);
    VideoEncoderSettings video;
    video.encoder = "libx264";
    video.width = fullHD.width();
    video.height = fullHD.height();
    video.framesPerSecond = fps;
    video.bitRate = 12'000'000;
    video.maxKeyFrameInterval = fps;
    QString error;
    auto file = MovieFile::create(path, video, {}, &error);
    if (!file) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    FrameConverter converter(fullHD);
    const QImage window = brackwen::bench::SyntheticScreenshot::make(480, 320, 11);
    int scroll = 0;
    const int frames = int(seconds * fps);
    for (int n = 0; n < frames; ++n) {
        if ((n / (2 * fps)) % 2 == 1)
            scroll = (scroll + 6) % fullHD.height();
        QImage screen = page.copy(0, scroll, fullHD.width(), fullHD.height());
        const int x = (n * 7) % (fullHD.width() - window.width());
        const int y = 200 + int(150 * std::sin(n / 20.0));
        for (int row = 0; row < window.height(); ++row)
            std::memcpy(screen.scanLine(y + row) + 4 * x, window.constScanLine(row), size_t(window.width()) * 4);
        const auto frame = converter.convert(screen);
        if (!frame || file->writeVideo(*frame, qint64(n) * 1'000'000 / fps))
            return false;
    }
    return !file->finish(qint64(seconds * 1'000'000));
}

struct Quality {
    double psnr = 0;
    int frames = 0;
};

// Mean squared error over every GIF picture against the source picture nearest its time,
// both at the GIF's size; PSNR of the mean.
Quality psnr(const QString& gif, const QString& source)
{
    auto gifDecoder = VideoDecoder::open(gif);
    auto sourceDecoder = VideoDecoder::open(source);
    if (!gifDecoder || !sourceDecoder)
        return {};
    VideoDecoder& shown = *gifDecoder.value();
    VideoDecoder& original = *sourceDecoder.value();
    Libav::Frame held;
    const AVFrame* next = original.next();
    double errorSum = 0;
    Quality result;
    while (const AVFrame* picture = shown.next()) {
        const double at = shown.time(*picture);
        // The source picture nearest in time: GIF delays are rounded to hundredths either way.
        while (next && (!held || std::abs(original.time(*next) - at) <= std::abs(original.time(*held) - at))) {
            held.reset(av_frame_clone(next));
            next = original.next();
        }
        if (!held)
            continue;
        const QImage a = shown.picture(*picture, QSize(picture->width, picture->height));
        const QImage b = original.picture(*held, a.size());
        double sum = 0;
        for (int y = 0; y < a.height(); ++y) {
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            for (int x = 0; x < a.width() * 4; ++x) {
                if (x % 4 == 3)
                    continue;
                const double d = double(p[x]) - q[x];
                sum += d * d;
            }
        }
        errorSum += sum / (double(a.width()) * a.height() * 3);
        if (qEnvironmentVariableIsSet("BENCH_FRAMES"))
            std::printf("%s %d t=%.3f src=%.3f %.2f dB\n", qPrintable(QFileInfo(gif).fileName()), result.frames, at,
                        original.time(*held), 10 * std::log10(255.0 * 255.0 * a.width() * a.height() * 3 / std::max(1e-9, sum)));
        ++result.frames;
    }
    if (result.frames > 0)
        result.psnr = 10 * std::log10(255.0 * 255.0 / std::max(1e-9, errorSum / result.frames));
    return result;
}

double timed(const std::function<bool()>& work)
{
    QElapsedTimer clock;
    clock.start();
    if (!work())
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

struct Row {
    double reencode = -1;  // seconds
    double trim = -1;
    double gifTime = -1;
    qint64 gifSize = 0;
    Quality gifQuality;
    double refTime = -1;
    qint64 refSize = 0;
    Quality refQuality;
};

Row measure(const QString& folder)
{
    const QString minute = folder + QStringLiteral("/minute.mov");
    const QString ten = folder + QStringLiteral("/ten.mov");
    Row row;
    row.reencode = timed([&] {
        return !VideoExporter::exportMovie(minute, folder + QStringLiteral("/encoded.mp4"), VideoEdit{0, 60, 1, true},
                                           VideoEncoding::compressed(RecordingSettings::Codec::h264, 0,
                                                                     RecordingSettings::Quality::standard),
                                           VideoExporter::FileType::mpeg4);
    });
    row.trim = timed([&] {
        return !VideoExporter::exportMovie(minute, folder + QStringLiteral("/trimmed.mov"), VideoEdit{10.5, 50, 1, true},
                                           VideoEncoding::original(), VideoExporter::FileType::quickTimeMovie);
    });
    const QString ours = folder + QStringLiteral("/ours.gif");
    row.gifTime = timed([&] { return !VideoFiles::exportGIF(ten, ours, RecordingSettings::GIFQuality::medium); });
    row.gifSize = QFileInfo(ours).size();
    row.gifQuality = psnr(ours, ten);
    const QString reference = folder + QStringLiteral("/ffmpeg.gif");
    row.refTime = timed([&] {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-i"), ten, QStringLiteral("-vf"),
                      QStringLiteral("fps=15,scale=720:-1:flags=area,split[a][b];[a]palettegen[p];[b][p]paletteuse"),
                      reference});
        return ffmpeg.waitForFinished(600'000) && ffmpeg.exitCode() == 0;
    });
    row.refSize = QFileInfo(reference).size();
    row.refQuality = psnr(reference, ten);
    return row;
}

void print(const char* cores, const Row& row)
{
    std::printf("%-10s | %6.2fx real time (%5.1f s) | %6.0f ms | %5.2f s %7.0f KB %6.2f dB (%d) | %5.2f s %7.0f KB "
                "%6.2f dB (%d)\n",
                cores, row.reencode > 0 ? 60 / row.reencode : 0, row.reencode, row.trim * 1000, row.gifTime,
                row.gifSize / 1024.0, row.gifQuality.psnr, row.gifQuality.frames, row.refTime, row.refSize / 1024.0,
                row.refQuality.psnr, row.refQuality.frames);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int rowAt = int(arguments.indexOf(QStringLiteral("--row")));
    const int psnrAt = int(arguments.indexOf(QStringLiteral("--psnr")));
    if (psnrAt > 0 && psnrAt + 2 < arguments.size()) {
        const Quality quality = psnr(arguments[psnrAt + 1], arguments[psnrAt + 2]);
        std::printf("%.2f dB over %d frames\n", quality.psnr, quality.frames);
        return 0;
    }
    if (rowAt > 0 && rowAt + 2 < arguments.size()) {
        print(qPrintable(arguments[rowAt + 1]), measure(arguments[rowAt + 2]));
        return 0;
    }
    QTemporaryDir folder;
    // --keep: the movies and GIFs stay for a look afterwards.
    if (arguments.contains(QStringLiteral("--keep"))) {
        folder.setAutoRemove(false);
        std::printf("files in %s\n", qPrintable(folder.path()));
    }
    std::printf("making the source movies (60 s and 10 s of 1080p30)...\n");
    std::fflush(stdout);
    if (!writeScreenMovie(folder.filePath(QStringLiteral("minute.mov")), 60)
        || !writeScreenMovie(folder.filePath(QStringLiteral("ten.mov")), 10)) {
        std::fprintf(stderr, "could not make the source movies\n");
        return 1;
    }
    std::printf("%-10s | %-29s | %-9s | %-36s | %s\n", "cores", "re-encode 60 s H.264 standard", "trim 40 s",
                "GIF 10 s medium: time size PSNR (frames)", "ffmpeg palettegen+paletteuse");
    print(qPrintable(QStringLiteral("all (%1)").arg(QThread::idealThreadCount())), measure(folder.path()));
    QProcess two;
    two.setProcessChannelMode(QProcess::ForwardedChannels);
    two.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("0,1"), application.applicationFilePath(),
                                          QStringLiteral("--row"), QStringLiteral("2 (0,1)"), folder.path()});
    two.waitForFinished(-1);
    return two.exitCode();
}
