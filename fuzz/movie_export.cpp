// Movies from the disk through what reads them for the history and for export: length, size
// and still, repackaging as MPEG-4 and the GIF. Whatever the bytes, each call answers or fails
// cleanly; a repackaged copy reads back, a GIF is one within the quality's size, a failure
// leaves no file behind, and the movie itself is never changed.

#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/QuietFFmpeg.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Platform/Media/GifTiming.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <QFile>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace brackwen::fuzz;
using namespace tarnwick;

constexpr int kThumbnailSide = 64;
constexpr auto kQuality = RecordingSettings::GIFQuality::low;

void checkStill(const std::optional<QImage>& still)
{
    if (!still)
        return;
    FUZZ_CHECK(!still->isNull() && still->format() == Bitmap::standardFormat);
    FUZZ_CHECK(std::max(still->width(), still->height()) <= kThumbnailSide);
}

// A GIF that giflib reads whole, with at least one frame and at most the export's number,
// each within the quality's size.
void checkGif(const QString& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    FUZZ_CHECK(gif != nullptr);
    const bool whole = DGifSlurp(gif) == GIF_OK;
    const QSize limit = GifTiming::maxFrameSize(kQuality);
    const bool sized = gif->SWidth >= 1 && gif->SHeight >= 1 && gif->SWidth <= limit.width()
                       && gif->SHeight <= limit.height();
    const int frames = gif->ImageCount;
    DGifCloseFile(gif, &error);
    FUZZ_CHECK(whole && sized);
    FUZZ_CHECK(frames >= 1 && frames <= GifTiming::maxFrames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietFFmpeg();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = freshScratchFolder();
    const QString movie = folder + QStringLiteral("/movie.mp4");
    {
        QFile file(movie);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    if (const std::optional<double> seconds = VideoFiles::duration(movie))
        FUZZ_CHECK(std::isfinite(*seconds) && *seconds >= 0);
    const std::optional<QSize> shown = VideoFiles::pixelSize(movie);
    if (shown)
        FUZZ_CHECK(!shown->isEmpty());
    checkStill(VideoFiles::thumbnail(movie, kThumbnailSide));

    const QString repackaged = folder + QStringLiteral("/repackaged.mp4");
    if (VideoFiles::repackage(movie, repackaged)) {
        FUZZ_CHECK(!QFile::exists(repackaged));
    } else {
        const std::optional<double> copied = VideoFiles::duration(repackaged);
        FUZZ_CHECK(copied && *copied > 0);
        FUZZ_CHECK(VideoFiles::pixelSize(repackaged).has_value());
        const std::optional<QImage> still = VideoFiles::thumbnail(repackaged, kThumbnailSide);
        FUZZ_CHECK(still.has_value());
        checkStill(still);
    }

    const QString gif = folder + QStringLiteral("/movie.gif");
    if (const auto failed = VideoFiles::exportGIF(movie, gif, kQuality)) {
        // Nothing here cancels.
        FUZZ_CHECK(std::holds_alternative<CaptureError>(*failed));
        FUZZ_CHECK(!QFile::exists(gif));
    } else {
        checkGif(gif);
    }

    FUZZ_CHECK(contentsOf(movie) == bytes);
    return 0;
}
