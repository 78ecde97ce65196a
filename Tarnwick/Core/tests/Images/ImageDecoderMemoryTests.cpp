/*
 * Tests how much memory ImageDecoder holds and whether it gives it back. Peaks are taken with
 * heapPeakDuring around a single decode, slow losses with a HeapMeter over many decodes, and the
 * resident size of the process covers decoding in the background. Tests that measure the heap skip
 * themselves when the build does not count it. The limits are set against the size of the picture
 * as a bitmap, so that an extra full copy would exceed them.
 */
#include "Tarnwick/Core/Images/ImageDecoder.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Core/Images/PngWriter.h"
#include "Tarnwick/Core/tests/Images/DecoderFixtures.h"
#include "tests/support/HeapMeter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace brackwen::testing;

namespace {

constexpr qint64 megabyte = 1 << 20;

// Saves through Qt as a BMP without alpha, a format that needs neither the project's PNG writer
// nor its encoder.
QByteArray bmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return bytes;
}

// The memory of the process held in RAM, or -1 if it cannot be read. The second field of statm
// counts resident pages: 5,000 pages of 4,096 bytes are 20,480,000 bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

TEST(ImageDecoderMemory, FilesDecodedOverAndOverInTheBackgroundLeaveNothingResident)
{
    // Very wide GIFs, 1.3 MB each as a bitmap, loaded and thumbnailed from their files.
    QStringList files;
    for (const char* name : {"wide-65531x5-1.gif", "wide-65402x5-2.gif", "wide-65531x5-3.gif"})
        files.append(QStringLiteral(BRACKWEN_CORE_FIXTURES "/") + QLatin1StringView(name));
    const auto round = [&files] {
        for (const QString& file : files) {
            const auto loaded = ImageDecoder::loadWithScale(file).result();
            // A failed assertion inside the lambda leaves only this round, not the test, so the
            // following rounds still run.
            ASSERT_TRUE(loaded) << qPrintable(file);
            EXPECT_EQ(loaded->image.height(), 5);
            ASSERT_TRUE(ImageDecoder::thumbnail(file, 64).result()) << qPrintable(file);
        }
    };
    // Warm-up: threads, caches and the allocator's reserves should have grown to their usual size
    // before the baseline is taken.
    for (int i = 0; i < 20; ++i)
        round();
    const qint64 before = residentBytes();
    // Also catches the -1 of a failed reading, which would make the difference below meaningless.
    ASSERT_GT(before, 0);
    // 100 rounds of three files, each loaded and thumbnailed, make the 600 decodes of the message.
    for (int i = 0; i < 100; ++i)
        round();
    // Each of the decoder's two threads may still set aside a few of these pictures for reuse
    // (up to 4 MB); on the shared pool this grew by 13 MB on 8 cores.
    EXPECT_LT(residentBytes() - before, 8 * megabyte) << "over 600 more decodes";
}

TEST(ImageDecoderMemory, HostileFilesAreRefusedBeforeAnythingLargeIsAllocated)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    // Each declares 20,000 x 20,000 pixels (1.6 GB as a bitmap) in less than a kilobyte.
    for (const char* name : {"truncated-scan-20000x20000.jpg", "progressive-301-bytes-20000x20000.jpg",
                             "grid-larger-than-its-picture.heic"}) {
        const QByteArray file = fixture(name);
        // An empty fixture would be refused with hardly any memory and so pass the checks below
        // without testing anything.
        ASSERT_FALSE(file.isEmpty()) << name;
        std::optional<ImageDecoder::Decoded> decoded;
        std::optional<QImage> thumbnail;
        // The result is declared outside the lambda so that it can be checked after the
        // measurement.
        const auto decodePeak = heapPeakDuring([&] { decoded = ImageDecoder::decode(file); });
        const auto thumbnailPeak = heapPeakDuring([&] { thumbnail = ImageDecoder::decodeThumbnail(file, 480); });
        EXPECT_EQ(decoded, std::nullopt) << name;
        EXPECT_EQ(thumbnail, std::nullopt) << name;
        // A hundredth of the bitmap the header asks for, so allocating the picture before refusing
        // it could not go unnoticed.
        EXPECT_LT(*decodePeak, 16 * megabyte) << name;
        EXPECT_LT(*thumbnailPeak, 16 * megabyte) << name;
    }
}

TEST(ImageDecoderMemory, AThumbnailOfAHugePngHoldsRowsNotThePicture)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    // 48 KB of valid PNG that decodes to 20,000 x 20,000 pixels.
    const QByteArray file = fixture("1bit-20000x20000.png");
    std::optional<QImage> thumbnail;
    const auto peak = heapPeakDuring([&] { thumbnail = ImageDecoder::decodeThumbnail(file, 480); });
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(480, 480));
    EXPECT_EQ(thumbnail->format(), Bitmap::standardFormat);
    // One full row takes 80 KB at four bytes a pixel, so the limit leaves room for about 200 of
    // the 20,000 rows.
    EXPECT_LT(*peak, 16 * megabyte);
}

TEST(ImageDecoderMemory, AHugePngWithinTheCapDecodesHoldingLittleMoreThanItsPicture)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    // 400 megapixels, the cap itself, in 48 KB: too slow for the fuzz corpus, so it is held here.
    const QByteArray file = fixture("1bit-20000x20000.png");
    ASSERT_FALSE(file.isEmpty());
    std::optional<ImageDecoder::Decoded> decoded;
    const auto peak = heapPeakDuring([&] { decoded = ImageDecoder::decode(file); });
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(20000, 20000));
    // Ties the fixture to the cap: 20,000 x 20,000 is 400,000,000. If the cap is changed, this
    // test needs a picture of the new size.
    EXPECT_EQ(qint64(decoded->image.width()) * decoded->image.height(), ImageDecoder::maxPixelCount);
    EXPECT_EQ(decoded->image.format(), Bitmap::standardFormat);
    // The very last pixel is opaque, which shows that the rows were filled to the end.
    EXPECT_EQ(qAlpha(decoded->image.pixel(19999, 19999)), 255);
    // The picture itself takes 1.6 GB, so a second copy, even a partial one of more than 16 MB,
    // breaks the limit.
    EXPECT_LT(*peak, qint64(decoded->image.sizeInBytes()) + 16 * megabyte) << *peak / megabyte << " MB";
}

TEST(ImageDecoderMemory, ThumbnailsOfLargePicturesAreDecodedSmall)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    const QImage picture = busy(3000, 2000); // 24 MB as a bitmap
    struct Case {
        QByteArray file;
        const char* what;
    };
    const Case cases[] = {
        {*PngWriter::write(picture, 144), "PNG"},
        {*ImageEncoder::encode(picture, ImageFormat::jpeg, 0.9, 1), "JPEG"},
    };
    for (const Case& c : cases) {
        std::optional<QImage> thumbnail;
        const auto peak = heapPeakDuring([&] { thumbnail = ImageDecoder::decodeThumbnail(c.file, 300); });
        ASSERT_TRUE(thumbnail) << c.what;
        EXPECT_EQ(thumbnail->size(), QSize(300, 200)) << c.what;
        // A sixth of the full bitmap: the decoder has to shrink while it reads and cannot hold the
        // whole picture first.
        EXPECT_LT(*peak, 4 * megabyte) << c.what;
    }
}

TEST(ImageDecoderMemory, DecodingHoldsLittleMoreThanThePicture)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    const QImage picture = busy(1200, 900);
    // 1200 x 900 pixels at four bytes, 4,320,000 bytes. The limits below are multiples of it plus
    // one megabyte for working buffers.
    const qint64 bitmap = qint64(picture.sizeInBytes());
    struct Case {
        QByteArray file;
        double bitmaps; // libheif's decoder keeps its own planes until it interleaves them
        const char* what;
    };
    const Case cases[] = {
        {*PngWriter::write(picture, 144), 1.0, "PNG"},
        {*ImageEncoder::encode(picture, ImageFormat::jpeg, 0.9, 1), 1.0, "JPEG"},
        {bmp(picture), 1.0, "BMP through Qt"},
        {*ImageEncoder::encode(picture, ImageFormat::heic, 0.8, 1), 2.0, "HEIC"},
    };
    for (const Case& c : cases) {
        std::optional<ImageDecoder::Decoded> decoded;
        const auto peak = heapPeakDuring([&] { decoded = ImageDecoder::decode(c.file); });
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(decoded->image.size(), picture.size()) << c.what;
        // HEIC may thus reach 2 x 4,320,000 bytes plus a megabyte, while the other formats have
        // room for one bitmap only.
        EXPECT_LT(*peak, qint64(c.bitmaps * double(bitmap)) + megabyte) << c.what << ": " << *peak / 1024 << " KB";
    }
}

TEST(ImageDecoderMemory, TheColourProfileHandedOutWithAnErrorIsFreed)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    // Colour primaries libheif does not know: it answers an error and a profile all the same.
    const QByteArray file = fixture("unknown-colour-primaries.avif");
    // Whatever is set up once on first use is allocated here, before the meter starts, and does
    // not count as growth.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ImageDecoder::decode(file));
    const HeapMeter meter;
    // The results are dropped at once, so anything still held afterwards was lost on the way. The
    // limit of 1,000 bytes allows 5 bytes a decode, far below one profile.
    for (int i = 0; i < 200; ++i)
        ImageDecoder::decode(file);
    EXPECT_LT(meter.growth(), 1000) << "a profile is about 50 bytes, so 200 lost ones would be 10 KB";
}

TEST(ImageDecoderMemory, AnAvifPictureWithoutDataIsRefusedWithoutLoss)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    // Its picture's location lists no extent: libheif hands dav1d nothing, which it refuses,
    // and the buffer made for it was lost (40 bytes a decode).
    const QByteArray file = fixture("item-without-data.avif");
    ASSERT_FALSE(file.isEmpty());
    // Checks the refusal on both paths and, at the same time, gets one-time allocations out of the
    // way before the meter starts.
    EXPECT_EQ(ImageDecoder::decode(file), std::nullopt);
    EXPECT_EQ(ImageDecoder::decodeThumbnail(file, 16), std::nullopt);
    const HeapMeter meter;
    for (int i = 0; i < 100; ++i)
        ImageDecoder::decode(file);
    // At 40 bytes a decode a loss would add up to 4,000 bytes, four times the limit.
    EXPECT_LT(meter.growth(), 1000) << "100 lost buffers would be 4 KB";
}
