// Image decoding: ImageDecoder::decode on the bytes, and the file paths (load with scale,
// thumbnail) on the same bytes written to a file. Any answer must be a sound standard
// bitmap, the paths must agree, and no call may need far more memory than its picture.

#include "fuzz/support/FuzzSupport.h"
#include "tests/support/HeapMeter.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"

#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

using namespace brackwen::fuzz;
using brackwen::testing::HeapMeter;
using namespace tarnwick;

constexpr int kThumbnailSide = 64;
// Below this the pixels are checked one by one, and the picture is decoded again, from the
// bytes and from the file, to compare and to see that nothing stays behind (for big pictures
// all that would only make the run slow).
constexpr int64_t kThoroughBelowBytes = 16 << 20;
// At its peak a call may hold a few copies of the finished picture (a codec's own buffers, a
// conversion) and what the input can honestly stand for: a 1-bit PNG at deflate's best ratio
// (1032:1) is 33,024 bytes of bitmap per byte of file. A failed call has no picture.
constexpr int64_t kPictureCopies = 4;
constexpr int64_t kBitmapBytesPerInputByte = 1032 * 8 * 4;
constexpr int64_t kMarginBytes = 64 << 20;

void checkPeak(const HeapMeter& meter, int64_t pictureBytes, size_t inputBytes)
{
    FUZZ_CHECK(meter.peak() <= kPictureCopies * pictureBytes + kBitmapBytesPerInputByte * int64_t(inputBytes)
                                   + kMarginBytes);
}

void checkBitmap(const QImage& image)
{
    FUZZ_CHECK(!image.isNull() && image.width() > 0 && image.height() > 0);
    FUZZ_CHECK(qint64(image.width()) * image.height() <= ImageDecoder::maxPixelCount);
    FUZZ_CHECK(image.format() == Bitmap::standardFormat);
    FUZZ_CHECK(image.colorSpace().isValid());
    if (image.sizeInBytes() >= kThoroughBelowBytes)
        return;
    // Premultiplied: no colour component above its alpha.
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4)
            FUZZ_CHECK(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]);
    }
}

void checkDecoded(const ImageDecoder::Decoded& decoded)
{
    checkBitmap(decoded.image);
    FUZZ_CHECK(decoded.scale == 1 || decoded.scale == 2 || decoded.scale == 3);
}

// The picture shrunk to fit kThumbnailSide, never enlarged, its orientation possibly applied.
void checkThumbnail(const QImage& thumbnail, QSize full)
{
    checkBitmap(thumbnail);
    const int longest = std::max(full.width(), full.height());
    FUZZ_CHECK(std::max(thumbnail.width(), thumbnail.height()) <= std::min(kThumbnailSide, longest));
    const double factor = std::min(1.0, double(kThumbnailSide) / longest);
    const auto near = [factor](int side, int fullSide) { return std::abs(side - fullSide * factor) <= 1.0; };
    const bool upright = near(thumbnail.width(), full.width()) && near(thumbnail.height(), full.height());
    const bool turned = near(thumbnail.width(), full.height()) && near(thumbnail.height(), full.width());
    FUZZ_CHECK(upright || turned);
}

// Qt converts pictures of more than 65,536 pixels in segments on the shared pool. A thread
// that the pool starts during a call holds data of its own until it expires, the pool's queue
// is set up the first time a task waits, and each segment's task is freed on its thread just
// after the call has been told it is done: all that would count as growth of the call. So all
// the pool's threads are started here, a task made to wait, none let expire, and the pool is
// let finish before the heap is read.
bool settleTheSharedPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    QSemaphore release;
    for (int i = 0; i <= pool->maxThreadCount(); ++i)
        pool->start([&release] { release.acquire(); });
    release.release(pool->maxThreadCount() + 1);
    pool->waitForDone();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    [[maybe_unused]] static const bool settled = settleTheSharedPool();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    std::optional<ImageDecoder::Decoded> decoded;
    {
        const HeapMeter meter;
        decoded = ImageDecoder::decode(bytes);
        if (decoded)
            checkDecoded(*decoded);
        checkPeak(meter, decoded ? decoded->image.sizeInBytes() : 0, size);
    }
    const int64_t pictureBytes = decoded ? decoded->image.sizeInBytes() : 0;

    const QString path = freshScratchFolder() + QStringLiteral("/picture");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    if (pictureBytes < kThoroughBelowBytes) {
        const HeapMeter meter;
        {
            const auto again = ImageDecoder::decode(bytes);
            FUZZ_CHECK(again == decoded);
        }
        QThreadPool::globalInstance()->waitForDone();
        FUZZ_CHECK(meter.growth() <= 0); // nothing leaked by a second, warmed-up call
        FUZZ_CHECK(ImageDecoder::loadWithScale(path).result() == decoded);
    }

    const HeapMeter meter;
    const std::optional<QImage> thumbnail = ImageDecoder::thumbnail(path, kThumbnailSide).result();
    checkPeak(meter, pictureBytes, size);
    // No thumbnail of a file that cannot be opened, and none missing for one that can.
    FUZZ_CHECK(thumbnail.has_value() == decoded.has_value());
    if (thumbnail)
        checkThumbnail(*thumbnail, decoded->image.size());
    return 0;
}
