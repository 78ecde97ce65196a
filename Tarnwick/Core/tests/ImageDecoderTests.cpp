/*
 * Checks the path from image bytes or a file to a standard bitmap with its scale. Inputs are made
 * in memory by the PNG writer, the encoder or by hand, and the fixture puts them into a temporary
 * folder for the calls that take a path. Input that cannot be decoded must give an empty optional.
 * The background calls return futures, and result() blocks until the work is done, so those tests
 * need no event loop.
 */
#include "Tarnwick/Core/ImageDecoder.h"

#include "Tarnwick/Core/Bitmap.h"
#include "Tarnwick/Core/ImageEncoder.h"
#include "Tarnwick/Core/PngWriter.h"
#include "Tarnwick/Core/tests/PngChunks.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace brackwen::testing;

namespace {

// Gives each test its own temporary folder, which QTemporaryDir deletes with its contents when the
// fixture goes.
class ImageDecoderFiles : public ::testing::Test {
protected:
    // The local QFile flushes and closes as it goes out of scope, so the returned path can be read
    // at once.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

// An opaque picture: 90 is the blue channel, and alpha defaults to 255. Red and green rise from 0
// but stay below 255, as x * 255 / width with x = 6 and width 7 gives 218. Being opaque, its
// colours survive the premultiplied format exactly.
QImage gradient(int width, int height)
{
    QImage image(width, height, Bitmap::standardFormat);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 90));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace

TEST(ImageDecoder, ScaleFollowsTheStoredResolution)
{
    struct Case {
        std::optional<quint32> dotsPerMetre;
        double scale;
        const char* what;
    };
    // The expected scale is dpi / 72, rounded and held between 1 and 3, where dpi is dots per
    // metre * 0.0254. 4252 gives 108.0 dpi and 1.5, so 2. 4251 gives 1.4997 and must still count
    // as 2, since a writer that truncates 108 dpi stores it, while 4250 gives 1.4993 and must not.
    const Case cases[] = {
        {std::nullopt, 1, "no pHYs"},
        {5669, 2, "144 dpi"},
        {11811, 3, "300 dpi"},
        {3937, 1, "100 dpi"},
        {4252, 2, "108 dpi, rounded"},
        {4251, 2, "108 dpi, truncated by the writer"},
        {4250, 1, "107.95 dpi"},
        {7087, 3, "180 dpi"},
        {7046, 2, "179 dpi"},
        {59055, 3, "1500 dpi is still 3"},
    };
    for (const Case& c : cases) {
        const auto decoded = ImageDecoder::decode(handMadePng(2, 2, solidRgbRows(2, 2, 10, 20, 30), c.dotsPerMetre));
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(decoded->scale, c.scale) << c.what;
        EXPECT_EQ(decoded->image.size(), QSize(2, 2)) << c.what;
    }
}

TEST(ImageDecoder, DecodesToTheStandardBitmapInSRgb)
{
    const auto decoded = ImageDecoder::decode(handMadePng(3, 1, solidRgbRows(3, 1, 10, 20, 30)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.format(), Bitmap::standardFormat);
    EXPECT_EQ(decoded->image.colorSpace(), QColorSpace(QColorSpace::SRgb)) << "untagged counts as sRGB";
    EXPECT_EQ(decoded->image.pixel(2, 0), qRgb(10, 20, 30));
}

TEST(ImageDecoder, KeepsAnEmbeddedColourProfile)
{
    QImage p3 = gradient(8, 8);
    // setColorSpace() only changes the tag and leaves the pixel values alone.
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto decoded = ImageDecoder::decode(*PngWriter::write(p3, 72));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST(ImageDecoder, RefusesDamagedAndOversizedDataCleanly)
{
    const QByteArray valid = *PngWriter::write(gradient(64, 64), 144);
    const QByteArray heic = *ImageEncoder::encode(gradient(64, 64), ImageFormat::heic, 0.8, 1);
    QByteArray badCrc = valid;
    // Flips bits in the compressed data, 10 bytes past the start of the chunk's type name, so the
    // stored CRC no longer matches. The chunk layout stays intact.
    badCrc[valid.indexOf("IDAT") + 10] = char(badCrc[valid.indexOf("IDAT") + 10] ^ 0x5a);
    struct Case {
        QByteArray data;
        const char* what;
    };
    // Literals with zero bytes carry an explicit length, or they would end at the first zero. The
    // HEIF one is split after \x18 because the escape would otherwise take the "f" of "ftyp" as
    // another hex digit.
    const Case cases[] = {
        {QByteArray(), "empty"},
        {QByteArray("not an image at all, just some words"), "text"},
        {QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x'), "PNG signature, then garbage"},
        {valid.left(valid.size() / 2), "PNG cut in half"},
        {badCrc, "PNG with a damaged IDAT"},
        // A tiny file whose header claims 30,000 x 30,000 (900 megapixels): refused before allocating.
        {handMadePng(30000, 30000, solidRgbRows(1, 1, 0, 0, 0)), "header claims 900 megapixels"},
        // Within the cap, but far too small to hold its 20,000 x 20,000 pixels.
        {handMadePng(20000, 20000, solidRgbRows(1, 1, 0, 0, 0)), "header claims more than the data can hold"},
        {ImageEncoder::encode(gradient(64, 64), ImageFormat::jpeg, 0.9, 1)->left(300), "JPEG cut short"},
        {QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(40, '\0'), "HEIF box with nothing in it"},
        {heic.left(heic.size() * 3 / 4), "HEIC cut short"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageDecoder::decode(c.data), std::nullopt) << c.what;
}

TEST_F(ImageDecoderFiles, LoadsATallCaptureBeyondQtsReaderLimit)
{
    // 1,000 x 40,000 needs 160 MB as a bitmap, more than Qt's readers allow by default.
    QImage tall(1000, 40000, Bitmap::standardFormat);
    tall.fill(QColor(240, 240, 240));
    // A dark stripe on every 97th row, the last at 412 * 97 = 39964. The little-endian store fixes
    // the bytes as 40 30 20 ff, which is R, G, B, A, on any host.
    for (int y = 0; y < tall.height(); y += 97)
        std::fill_n(reinterpret_cast<quint32*>(tall.scanLine(y)), 1000, qToLittleEndian(0xff203040u));
    const QString path = write("tall.png", *PngWriter::write(tall, 144));

    // Without this the test would prove nothing: the file has to be one that Qt's default limit
    // turns away.
    ASSERT_TRUE(QImage(path).isNull()) << "Qt's own reader refuses it";
    const auto loaded = ImageDecoder::load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(1000, 40000));
    // The last stripe and the plain row beneath it, so a picture cut short or shifted by one row
    // near the bottom would show.
    EXPECT_EQ(loaded->pixel(500, 39964), tall.pixel(500, 39964));
    EXPECT_EQ(loaded->pixel(10, 39965), tall.pixel(10, 39965));
}

TEST_F(ImageDecoderFiles, LoadsFromFilesInTheBackground)
{
    const QString path = write("capture.png", *PngWriter::write(gradient(40, 30), 144));

    const auto image = ImageDecoder::loadInBackground(path).result();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));

    const auto decoded = ImageDecoder::loadWithScale(path).result();
    ASSERT_TRUE(decoded);
    // Written at 144 dpi, and 144 / 72 = 2.
    EXPECT_EQ(decoded->scale, 2);
    EXPECT_EQ(decoded->image, *image);

    EXPECT_EQ(ImageDecoder::load(m_dir.filePath("missing.png")), std::nullopt);
    // An empty file opens but does not decode, unlike the missing one above, which cannot be
    // opened.
    EXPECT_EQ(ImageDecoder::loadWithScale(write("empty.png", QByteArray())).result(), std::nullopt);
}

TEST_F(ImageDecoderFiles, ThumbnailsFitTheLongerSideAndNeverEnlarge)
{
    struct Case {
        QString file;
        int maxPixels;
        QSize expected;
    };
    const QString png = write("wide.png", *PngWriter::write(gradient(400, 100), 72));
    const QString jpeg = write("wide.jpg", *ImageEncoder::encode(gradient(400, 100), ImageFormat::jpeg, 0.9, 1));
    const QString tallJpeg = write("tall.jpg", *ImageEncoder::encode(gradient(90, 300), ImageFormat::jpeg, 0.9, 1));
    // The limit applies to the longer side: 90 x 300 at 100 gives 30 x 100. A limit above the
    // picture's size leaves it as it is. At 3, the short side would be 100 * 3 / 400 = 0.75 and
    // must come out as 1, not 0, or there would be no image.
    const Case cases[] = {
        {png, 200, QSize(200, 50)},
        {png, 400, QSize(400, 100)},
        {png, 1000, QSize(400, 100)},
        {jpeg, 200, QSize(200, 50)},
        {tallJpeg, 100, QSize(30, 100)},
        {png, 3, QSize(3, 1)},
    };
    for (const Case& c : cases) {
        const auto thumb = ImageDecoder::thumbnail(c.file, c.maxPixels).result();
        ASSERT_TRUE(thumb) << c.file.toStdString() << " " << c.maxPixels;
        EXPECT_EQ(thumb->size(), c.expected) << c.file.toStdString() << " " << c.maxPixels;
        EXPECT_EQ(thumb->format(), Bitmap::standardFormat);
    }
    EXPECT_EQ(ImageDecoder::thumbnail(png, 0).result(), std::nullopt);
    EXPECT_EQ(ImageDecoder::thumbnail(write("junk.png", "junk"), 100).result(), std::nullopt);
}

TEST(ImageDecoder, ReadsOtherFormatsThroughQt)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(gradient(7, 5).convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"));

    const auto decoded = ImageDecoder::decode(bmp);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(7, 5));
    EXPECT_EQ(decoded->image.format(), Bitmap::standardFormat);
    EXPECT_EQ(decoded->scale, 1);
    // BMP is lossless and the gradient opaque, so the far corner must match exactly.
    EXPECT_EQ(decoded->image.pixel(6, 4), gradient(7, 5).pixel(6, 4));
}

TEST_F(ImageDecoderFiles, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading would wait for a writer; a device would be read for ever.
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.png"));
    // Asserted, since without the pipe the path would merely be missing and the refusal below
    // would pass for the wrong reason.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {fifo, folder, QStringLiteral("/dev/zero"), m_dir.filePath(QStringLiteral("gone.png"))}) {
        // No one writes to the pipe, so a loader that opened it in blocking mode would hang here
        // instead of failing.
        EXPECT_EQ(ImageDecoder::load(path), std::nullopt) << qPrintable(path);
        EXPECT_EQ(ImageDecoder::thumbnail(path, 64).result(), std::nullopt) << qPrintable(path);
    }
}
