/*
 * Tests ImageDecoder from bytes and from files: pixels, colour space, scale, thumbnails and
 * refusals. The helpers build the inputs, some with the project's own writers and some by hand or
 * directly through libjpeg, libheif and Qt, where a file needs a property those writers do not
 * offer. Most tests run a table of such files through decode or decodeThumbnail and name the
 * failing case in the message. Tests that need paths use the ImageDecoderFiles fixture, which
 * gives each test a temporary folder of its own. The last ones deal with what a path may lead to:
 * pipes, devices, links and a file rewritten during the load.
 */
#include "Tarnwick/Core/Images/ImageDecoder.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Core/Images/PngWriter.h"
#include "Tarnwick/Core/tests/Images/DecoderFixtures.h"
#include "Tarnwick/Core/tests/Images/PngChunks.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <libheif/heif.h>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace brackwen::testing;

namespace {

// GoogleTest makes a new object for each test, so the folder starts empty and is removed with its
// files afterwards.
class ImageDecoderFiles : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // An expectation and not an assertion, because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed and flushed when it goes out of scope on return, so the caller can
        // read the path at once.
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

// Red grows with x, green with y, and blue is constant, so a shifted, swapped or mirrored picture
// has other pixels. The division keeps the values below 255: at width 8 the last column has 7 *
// 255 / 8 = 223.
QImage gradient(int width, int height)
{
    QImage image(width, height, Bitmap::standardFormat);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 90));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

// Left half red, right half blue.
QImage halves(int width, int height)
{
    QImage image(width, height, Bitmap::standardFormat);
    image.fill(QColor(255, 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

// Compares the three colour channels one by one and ignores alpha. The default tolerance leaves
// room for lossy codecs and for scaling.
bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Saves through Qt's own writers; quality -1 means the format's default.
QByteArray saved(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The scan data cut in half, the end marker kept: libjpeg only warns and fills in grey.
QByteArray scanCutShort(const QByteArray& jpeg)
{
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    // The length after the marker counts its own two bytes but not the marker. With the marker at
    // 600 and a length of 12, the coded data starts at 600 + 2 + 12 = 614.
    const qsizetype data = scan + 2 + qFromBigEndian<quint16>(jpeg.constData() + scan + 2);
    // The 2 subtracted is the old end marker, so exactly half of the bytes after the scan header
    // are kept. With the marker put back, the file looks finished and only the missing blocks give
    // it away.
    return jpeg.left(data + (jpeg.size() - 2 - data) / 2) + QByteArray("\xff\xd9", 2);
}

// Adobe CMYK as Photoshop writes it (ink inverted), one colour throughout.
QByteArray cmykJpeg(int width, int height, uchar c, uchar m, uchar y, uchar k)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size 0 tells libjpeg to allocate one itself and to grow it as needed.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so it has to be set first. For CMYK they also turn on
    // the Adobe marker.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uchar> row;
    // One row is built with inverted values, so no ink is stored as 255, and is then written for
    // every line.
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), {uchar(255 - c), uchar(255 - m), uchar(255 - y), uchar(255 - k)});
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The pointer and size are final only after jpeg_finish_compress. The bytes are copied before
    // the buffer, which belongs to the caller, is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

QByteArray riffChunk(const char* type, const QByteArray& data)
{
    QByteArray size(4, '\0');
    qToLittleEndian(quint32(data.size()), size.data());
    // A chunk of odd length is followed by a padding byte that its size field does not count.
    return QByteArray(type, 4) + size + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// Qt's WebP turned into the extended format with an EXIF chunk, the only place WebP keeps a resolution.
QByteArray webpWithExif(const QImage& image, const QByteArray& exif)
{
    QImage untagged = image; // a colour profile would make Qt write the extended format itself
    untagged.setColorSpace(QColorSpace());
    const QByteArray simple = saved(untagged, "WEBP", 100);
    // The extended header has ten bytes: flags, three reserved, then width and height less one in
    // three bytes each.
    QByteArray canvas(11, '\0'); // one spare for the height's fourth byte
    canvas[0] = 0x08; // EXIF present
    // Width must be written before height. Each write covers four bytes, so the width's top byte
    // lands on byte 7, where the height then starts. For 8 x 6, byte 4 holds 7 and byte 7 holds 5.
    qToLittleEndian(quint32(image.width() - 1), canvas.data() + 4);
    qToLittleEndian(quint32(image.height() - 1), canvas.data() + 7);
    // The first 12 bytes of the simple file are its RIFF header with the form type; from there on
    // its image chunk is taken over unchanged.
    const QByteArray body = QByteArray("WEBP") + riffChunk("VP8X", canvas.left(10)) + simple.mid(12)
                            + riffChunk("EXIF", exif);
    QByteArray size(4, '\0');
    // The RIFF size counts everything after itself, including the form type.
    qToLittleEndian(quint32(body.size()), size.data());
    return QByteArray("RIFF") + size + body;
}

// An interlaced (Adam7) 8-bit RGBA PNG of the image's straight colours.
QByteArray interlacedPng(const QImage& image)
{
    // First column and row of the seven passes, followed by their steps. In pass 1 of a 37 x 23
    // picture these give columns 0, 8 to 32 and rows 0, 8 and 16: five by three pixels.
    static constexpr int startX[] = {0, 4, 0, 2, 0, 1, 0}, startY[] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr int stepX[] = {8, 8, 4, 4, 2, 2, 1}, stepY[] = {8, 8, 8, 4, 4, 2, 2};
    // PNG keeps colours that are not multiplied by alpha, in the byte order red, green, blue,
    // alpha, which is this format's layout.
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray rows;
    for (int pass = 0; pass < 7; ++pass) {
        // A pass without columns has no rows at all in the file, not even their filter bytes. A
        // pass without rows needs no check, because the loop below does not run.
        if (startX[pass] >= image.width())
            continue;
        for (int y = startY[pass]; y < image.height(); y += stepY[pass]) {
            // Each row starts with its filter type; 0 means the bytes are stored as they are.
            rows.append(char(0));
            for (int x = startX[pass]; x < image.width(); x += stepX[pass])
                rows.append(reinterpret_cast<const char*>(straight.constScanLine(y)) + 4 * x, 4);
        }
    }
    QByteArray png = handMadePng(quint32(image.width()), quint32(image.height()), rows);
    // handMadePng writes 8-bit RGB, not interlaced: make it RGBA (6) and Adam7 (1).
    const qsizetype header = png.indexOf("IHDR") + 4;
    // In the header data, byte 9 is the colour type and byte 12 the interlace method.
    png[header + 9] = 6;
    png[header + 12] = 1;
    // The checksum covers the changed bytes, so the chunk is built anew.
    const QByteArray fixed = pngChunkBytes("IHDR", png.mid(header, 13));
    // Replaces the whole old chunk: 8 bytes of length and type before the data, 13 of data, and 4
    // of checksum after it.
    return png.left(header - 8) + fixed + png.mid(header + 13 + 4);
}

struct HeifWrite {
    // Called by libheif with finished parts of the file; target is the pointer given to
    // heif_context_write, here the byte array to append to.
    static heif_error append(heif_context*, const void* data, size_t size, void* target)
    {
        static_cast<QByteArray*>(target)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    }
};

// Copies a picture into a new libheif image of three bytes a pixel, without alpha. The caller has
// to release it.
heif_image* heifPicture(const QImage& source)
{
    heif_image* image = nullptr;
    heif_image_create(source.width(), source.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, source.width(), source.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            // Rows are found through the stride, since libheif may pad them beyond three bytes a
            // pixel.
            uint8_t* p = plane + y * stride + 3 * x;
            p[0] = uint8_t(qRed(pixel));
            p[1] = uint8_t(qGreen(pixel));
            p[2] = uint8_t(qBlue(pixel));
        }
    return image;
}

// A HEIC of one picture whose stored thumbnail, at most `thumbnailSide` pixels, shows another.
QByteArray heicWithThumbnail(const QImage& picture, const QImage& thumbnailPicture, int thumbnailSide)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    // The two pictures are meant to differ, so that a test can tell by colour which one a
    // thumbnail was made from.
    heif_image* primary = heifPicture(picture);
    heif_image* small = heifPicture(thumbnailPicture);
    heif_image_handle* handle = nullptr;
    heif_image_handle* thumbnail = nullptr;
    heif_context_encode_image(context, primary, encoder, nullptr, &handle);
    // Scales the second picture to fit the given side and ties it to the primary through its
    // handle, so the primary has to be encoded first. A 640 x 480 picture with side 320 is stored
    // as 320 x 240.
    heif_context_encode_thumbnail(context, small, handle, encoder, nullptr, thumbnailSide, &thumbnail);
    QByteArray bytes;
    heif_writer writer{1, &HeifWrite::append};
    // The file is copied into bytes here, so everything from libheif can be released afterwards.
    heif_context_write(context, &writer, &bytes);
    heif_image_handle_release(thumbnail);
    heif_image_handle_release(handle);
    heif_image_release(small);
    heif_image_release(primary);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

} // namespace

TEST(ImageDecoder, ScaleFollowsTheStoredResolution)
{
    struct Case {
        std::optional<quint32> dotsPerMetre;
        double scale;
        const char* what;
    };
    // The scale is the resolution divided by 72, rounded and held between 1 and 3. 5669 dots a
    // metre are 143.99 dpi, so 2; 7087 are 180.01 dpi or 2.5, so 3; 7046 are 178.97 dpi or 2.49,
    // so 2. At the edge of 108 dpi, 4251 still counts as 1.5 although it is 107.98 dpi, while 4250
    // does not.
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
    // The last pixel of the row, with exact values because PNG is lossless.
    EXPECT_EQ(decoded->image.pixel(2, 0), qRgb(10, 20, 30));
}

TEST(ImageDecoder, KeepsAnEmbeddedColourProfile)
{
    // Display P3 differs from the sRGB that untagged files get, so a lost profile cannot pass
    // unnoticed.
    QImage p3 = gradient(8, 8);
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
    // The index points at the chunk's type, so the changed byte is the seventh of its data. The
    // chunk's checksum no longer matches.
    badCrc[valid.indexOf("IDAT") + 10] = char(badCrc[valid.indexOf("IDAT") + 10] ^ 0x5a);
    struct Case {
        QByteArray data;
        const char* what;
    };
    // Every case must fail in both decode and decodeThumbnail, because the two may read a file in
    // different ways. The cases run from no data at all, through damage and cuts, to headers that
    // promise far more than the file holds.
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
        {scanCutShort(*ImageEncoder::encode(gradient(64, 64), ImageFormat::jpeg, 0.9, 1)), "JPEG scan cut short"},
        {scanCutShort(cmykJpeg(64, 64, 0, 255, 255, 0)), "CMYK JPEG scan cut short"},
        // 672 bytes whose header claims 20,000 x 20,000; its scan ends early, an end marker follows.
        {fixture("truncated-scan-20000x20000.jpg"), "JPEG too small for its 20,000 x 20,000 pixels"},
        {fixture("progressive-301-bytes-20000x20000.jpg"), "progressive JPEG of 301 bytes"},
        {fixture("grid-larger-than-its-picture.heic"), "HEIC grid far larger than its picture"},
        {QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(40, '\0'), "HEIF box with nothing in it"},
        {heic.left(heic.size() * 3 / 4), "HEIC cut short"},
    };
    // A fixture that cannot be found gives no bytes, and those are refused too. Without this check
    // its case would pass for the wrong reason.
    ASSERT_FALSE(fixture("truncated-scan-20000x20000.jpg").isEmpty());
    for (const Case& c : cases) {
        EXPECT_EQ(ImageDecoder::decode(c.data), std::nullopt) << c.what;
        EXPECT_EQ(ImageDecoder::decodeThumbnail(c.data, 64), std::nullopt) << c.what;
    }
}

TEST_F(ImageDecoderFiles, LoadsATallCaptureBeyondQtsReaderLimit)
{
    // 1,000 x 40,000 needs 160 MB as a bitmap, more than Qt's readers allow by default.
    QImage tall(1000, 40000, Bitmap::standardFormat);
    tall.fill(QColor(240, 240, 240));
    // Every 97th row is dark. Row 39964 is 97 * 412 and thus a stripe, and the row after it is
    // background, so the two pixels compared below would show rows that are off by one near the
    // end.
    for (int y = 0; y < tall.height(); y += 97)
        std::fill_n(reinterpret_cast<quint32*>(tall.scanLine(y)), 1000, qToLittleEndian(0xff203040u));
    const QString path = write("tall.png", *PngWriter::write(tall, 144));

    // Makes sure that the picture really is beyond Qt's limit. If Qt accepted it, the load below
    // would prove nothing.
    ASSERT_TRUE(QImage(path).isNull()) << "Qt's own reader refuses it";
    const auto loaded = ImageDecoder::load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(1000, 40000));
    EXPECT_EQ(loaded->pixel(500, 39964), tall.pixel(500, 39964));
    EXPECT_EQ(loaded->pixel(10, 39965), tall.pixel(10, 39965));
}

TEST_F(ImageDecoderFiles, LoadsFromFilesInTheBackground)
{
    const QString path = write("capture.png", *PngWriter::write(gradient(40, 30), 144));

    // Calling result waits for the background work, so the test needs no event loop.
    const auto image = ImageDecoder::loadInBackground(path).result();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));

    const auto decoded = ImageDecoder::loadWithScale(path).result();
    ASSERT_TRUE(decoded);
    // The file was written at 144 dpi, twice the base of 72.
    EXPECT_EQ(decoded->scale, 2);
    EXPECT_EQ(decoded->image, *image);

    EXPECT_EQ(ImageDecoder::load(m_dir.filePath("missing.png")), std::nullopt);
    // A missing and an empty file both give no value and no exception or crash.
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
    // The longer side is brought down to the limit and the other follows: 90 x 300 at 100 becomes
    // 30 x 100. At a limit of 3, the height of 400 x 100 would be 0.75 and becomes 1. A limit of
    // 1000 leaves the size alone.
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
    // A limit of 0 leaves no size to scale to, so the answer is nothing even for a good file.
    EXPECT_EQ(ImageDecoder::thumbnail(png, 0).result(), std::nullopt);
    EXPECT_EQ(ImageDecoder::thumbnail(write("junk.png", "junk"), 100).result(), std::nullopt);
}

TEST(ImageDecoder, ReadsOtherFormatsThroughQt)
{
    const QByteArray bmp = saved(gradient(7, 5).convertToFormat(QImage::Format_RGB32), "BMP");

    const auto decoded = ImageDecoder::decode(bmp);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(7, 5));
    EXPECT_EQ(decoded->image.format(), Bitmap::standardFormat);
    // BMP is lossless, so the pixel must match exactly. The corner at the end shows mirrored or
    // shifted rows.
    EXPECT_EQ(decoded->image.pixel(6, 4), gradient(7, 5).pixel(6, 4));
}

TEST(ImageDecoder, EveryFormatGivesTheScaleOfItsStoredResolution)
{
    const auto qtFile = [](const char* format, std::optional<int> dotsPerMetre) {
        QImage image = gradient(8, 6).convertToFormat(QImage::Format_RGB32);
        if (dotsPerMetre) {
            // Qt keeps the resolution for each axis, so both are set alike.
            image.setDotsPerMeterX(*dotsPerMetre);
            image.setDotsPerMeterY(*dotsPerMetre);
        }
        return saved(image, format);
    };
    const QByteArray jpeg = *ImageEncoder::encode(gradient(16, 16), ImageFormat::jpeg, 0.9, 1); // JFIF, 72 dpi
    QByteArray aspectOnly = jpeg;
    // The unit follows 2 bytes of start marker, 2 of segment marker, 2 of length, the 5 of the
    // JFIF name and 2 of version: 13 in all.
    aspectOnly[13] = 0; // JFIF density without a unit: only an aspect ratio
    struct Case {
        QByteArray file;
        double scale;
        const char* what;
    };
    // For JPEG the order of sources matters. A JFIF resolution with a unit wins over EXIF, so 300
    // dpi in EXIF gives 1 beside a JFIF of 72. EXIF counts when JFIF is absent or gives no unit. A
    // resolution without a unit, or none at all, gives 1.
    const Case cases[] = {
        {qtFile("BMP", 5669), 2, "BMP at 144 dpi"},
        {qtFile("BMP", 11811), 3, "BMP at 300 dpi"},
        {qtFile("BMP", 2835), 1, "BMP at 72 dpi"},
        {qtFile("TIFF", 5669), 2, "TIFF at 144 dpi"},
        {qtFile("TIFF", 7087), 3, "TIFF at 180 dpi"},
        {webpWithExif(gradient(8, 6), exifData(1, 144, 1)), 2, "WebP with EXIF at 144 dpi"},
        {webpWithExif(gradient(8, 6), exifData(1, 5669, 100, 3)), 2, "WebP with EXIF at 56.69 per cm"},
        {saved(gradient(8, 6), "WEBP", 100), 1, "WebP without EXIF"},
        {jpegWithExif(jpeg, exifData(1, 144, 1), false), 2, "JPEG with EXIF at 144 dpi and no JFIF"},
        {jpegWithExif(jpeg, exifData(1, 300, 1), false), 3, "JPEG with EXIF at 300 dpi and no JFIF"},
        {jpegWithExif(aspectOnly, exifData(1, 144, 1), true), 2, "JPEG whose JFIF gives no unit"},
        {jpegWithExif(jpeg, exifData(1, 300, 1), true), 1, "JPEG whose JFIF says 72 dpi"},
        {jpegWithExif(jpeg, exifData(1, 144, 1, 1), false), 1, "JPEG with EXIF resolution without a unit"},
        {saved(gradient(8, 6), "PPM"), 1, "PPM, which keeps no resolution"},
    };
    for (const Case& c : cases) {
        const auto decoded = ImageDecoder::decode(c.file);
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(decoded->scale, c.scale) << c.what;
    }
}

TEST(ImageDecoder, ReadsAdobeCmykJpegs)
{
    // No cyan, full magenta and full yellow make red. If the inverted inks were taken as they are
    // stored, the result would be another colour.
    const auto decoded = ImageDecoder::decode(cmykJpeg(24, 16, 0, 255, 255, 0));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(24, 16));
    EXPECT_EQ(decoded->image.format(), Bitmap::standardFormat);
    EXPECT_TRUE(near(decoded->image.pixel(10, 10), qRgb(255, 0, 0), 4)) << std::hex << decoded->image.pixel(10, 10);
    // Black ink alone at 128 leaves 255 - 128 = 127 in every channel.
    EXPECT_TRUE(near(ImageDecoder::decode(cmykJpeg(8, 8, 0, 0, 0, 128))->image.pixel(4, 4), qRgb(127, 127, 127), 4));
}

TEST(ImageDecoder, JpegThumbnailsFollowTheExifOrientation)
{
    const QByteArray jpeg = *ImageEncoder::encode(halves(40, 10), ImageFormat::jpeg, 0.95, 1);
    struct Case {
        quint16 orientation;
        QSize size;
        QPoint red;
        QPoint blue;
    };
    // The 40 x 10 picture shrinks to 20 x 5, and orientations 5 to 8 swap the sides. The points
    // say where the red and the blue half must lie afterwards; they keep away from the seam, where
    // scaling and JPEG mix the colours. Orientations 1 and 4 share their points, as do 2 and 3,
    // since a picture of two halves looks the same upside down.
    const Case cases[] = {
        {1, QSize(20, 5), QPoint(2, 2), QPoint(17, 2)},  {2, QSize(20, 5), QPoint(17, 2), QPoint(2, 2)},
        {3, QSize(20, 5), QPoint(17, 2), QPoint(2, 2)},  {4, QSize(20, 5), QPoint(2, 2), QPoint(17, 2)},
        {5, QSize(5, 20), QPoint(2, 2), QPoint(2, 17)},  {6, QSize(5, 20), QPoint(2, 2), QPoint(2, 17)},
        {7, QSize(5, 20), QPoint(2, 17), QPoint(2, 2)},  {8, QSize(5, 20), QPoint(2, 17), QPoint(2, 2)},
    };
    for (const Case& c : cases) {
        const QByteArray turned = jpegWithExif(jpeg, exifData(c.orientation, 72, 1), true);
        const auto thumbnail = ImageDecoder::decodeThumbnail(turned, 20);
        ASSERT_TRUE(thumbnail) << c.orientation;
        EXPECT_EQ(thumbnail->size(), c.size) << c.orientation;
        EXPECT_EQ(thumbnail->format(), Bitmap::standardFormat);
        EXPECT_TRUE(near(thumbnail->pixel(c.red), qRgb(255, 0, 0))) << c.orientation;
        EXPECT_TRUE(near(thumbnail->pixel(c.blue), qRgb(0, 0, 255))) << c.orientation;
    }
    // The full picture is what the file stores, unturned.
    EXPECT_EQ(ImageDecoder::decode(jpegWithExif(jpeg, exifData(6, 72, 1), true))->image.size(), QSize(40, 10));
}

TEST(ImageDecoder, InterlacedPngThumbnailsMatchPlainOnes)
{
    // Neither side is a multiple of 8, so the interlace passes end in incomplete blocks.
    QImage image(37, 23, Bitmap::standardFormat);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 7, y * 11, (x * y) % 256, 255 - (x + y) * 3));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const QByteArray plain = *PngWriter::write(image, 72);
    const QByteArray interlaced = interlacedPng(image);
    // Checks the hand-made file first. If it were wrong, the thumbnail comparison below would
    // blame the decoder.
    ASSERT_EQ(ImageDecoder::decode(interlaced)->image, ImageDecoder::decode(plain)->image);

    // From slight to extreme reduction, down to a single pixel. The results must be equal and not
    // just close.
    for (const int side : {30, 12, 5, 1}) {
        const auto fromPlain = ImageDecoder::decodeThumbnail(plain, side);
        const auto fromInterlaced = ImageDecoder::decodeThumbnail(interlaced, side);
        ASSERT_TRUE(fromPlain && fromInterlaced) << side;
        EXPECT_EQ(std::max(fromPlain->width(), fromPlain->height()), side);
        EXPECT_EQ(*fromInterlaced, *fromPlain) << side;
    }
}

TEST(ImageDecoder, HeifPicturesSmallerThanTheirTilesDecode)
{
    // libheif codes even a 1 x 1 picture as a 64 x 64 tile of a grid.
    struct Case {
        QSize size;
        QSize thumbnail; // at most 32 on the longer side
    };
    // 63 x 47 at 32 gives a height of 47 * 32 / 63 = 23.9, so 24. For 3 x 200 the width would be
    // 0.48 and is held at 1, and 1 x 1 is not enlarged.
    for (const Case& c : {Case{QSize(1, 1), QSize(1, 1)}, Case{QSize(63, 47), QSize(32, 24)},
                          Case{QSize(3, 200), QSize(1, 32)}}) {
        for (const ImageFormat format : {ImageFormat::heic, ImageFormat::avif}) {
            const QByteArray file = *ImageEncoder::encode(gradient(c.size.width(), c.size.height()), format, 0.8, 1);
            const auto decoded = ImageDecoder::decode(file);
            ASSERT_TRUE(decoded) << c.size.width() << "x" << c.size.height() << " " << int(format);
            EXPECT_EQ(decoded->image.size(), c.size);
            EXPECT_EQ(ImageDecoder::decodeThumbnail(file, 32)->size(), c.thumbnail);
        }
    }
}

TEST(ImageDecoder, HeifThumbnailsHaveTheDecodedPicturesShape)
{
    // Its box declares 20 x 30; the picture coded in it is 20 x 29.
    const QByteArray file = fixture("box-taller-than-coded-picture.avif");
    const auto decoded = ImageDecoder::decode(file);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image.size(), QSize(20, 29));
    struct Case {
        int maxPixels;
        QSize size;
    };
    // The limits separate the two shapes. At 29 the coded 20 x 29 stays as it is, while 20 x 30
    // would shrink to a width of 19. At 20 the coded width is 20 * 20 / 29 = 13.8, so 14, where
    // the declared height would lead to 13.
    for (const Case& c : {Case{64, QSize(20, 29)}, Case{29, QSize(20, 29)}, Case{20, QSize(14, 20)}}) {
        const auto thumbnail = ImageDecoder::decodeThumbnail(file, c.maxPixels);
        ASSERT_TRUE(thumbnail) << c.maxPixels;
        EXPECT_EQ(thumbnail->size(), c.size) << c.maxPixels;
    }
}

TEST(ImageDecoder, HeifThumbnailsUseTheStoredOneWhenItIsLargeEnough)
{
    QImage red(640, 480, QImage::Format_RGB32), blue(640, 480, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const QByteArray heic = heicWithThumbnail(red, blue, 320);
    // Confirms that the full picture is the red one, so blue below can come only from the stored
    // thumbnail.
    ASSERT_TRUE(near(ImageDecoder::decode(heic)->image.pixel(100, 100), qRgb(255, 0, 0)));

    // The stored thumbnail is 320 x 240, enough for 300 pixels but not for the 400 asked for
    // further down, which must come from the full picture.
    const auto fromStored = ImageDecoder::decodeThumbnail(heic, 300);
    ASSERT_TRUE(fromStored);
    EXPECT_EQ(fromStored->size(), QSize(300, 225));
    EXPECT_TRUE(near(fromStored->pixel(150, 100), qRgb(0, 0, 255))) << "the stored thumbnail";
    const auto fromPicture = ImageDecoder::decodeThumbnail(heic, 400);
    ASSERT_TRUE(fromPicture);
    EXPECT_EQ(fromPicture->size(), QSize(400, 300));
    EXPECT_TRUE(near(fromPicture->pixel(200, 150), qRgb(255, 0, 0))) << "too small a stored thumbnail";

    // A stored thumbnail of another shape is never taken.
    const QByteArray square = heicWithThumbnail(red, blue.copy(0, 0, 480, 480), 320);
    EXPECT_TRUE(near(ImageDecoder::decodeThumbnail(square, 300)->pixel(150, 100), qRgb(255, 0, 0)));
}

TEST_F(ImageDecoderFiles, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading would wait for a writer; a device would be read for ever.
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A pipe, a folder, an endless device and a missing path. For the pipe and the device a
    // mistake would show as a test that hangs, not as a failed comparison.
    for (const QString& path : {fifo, folder, QStringLiteral("/dev/zero"), m_dir.filePath(QStringLiteral("gone.png"))}) {
        EXPECT_EQ(ImageDecoder::load(path), std::nullopt) << qPrintable(path);
        EXPECT_EQ(ImageDecoder::thumbnail(path, 64).result(), std::nullopt) << qPrintable(path);
    }
}

TEST_F(ImageDecoderFiles, AFileThatShrinksWhileItIsDecodedGivesThePictureOrNothing)
{
    // Another program rewrites the file in place: cut short, then written again, over and over.
    const QImage picture = busy(2000, 2000);
    const QByteArray bytes = *PngWriter::write(picture, 72);
    const QString path = write(QStringLiteral("shared.png"), bytes);
    // Shared by both threads, hence atomic: the test sets done, the rewriter counts its rounds.
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    std::thread rewriter([&] {
        // Opened once and without truncating, so the same file is changed under a reader that
        // already has it open. Replacing it by a new file would leave that reader its old, whole
        // copy.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        while (fd >= 0 && !done) {
            // Between the two calls the file has only 100 bytes. pwrite starts at offset 0 each
            // time, whatever was written before.
            if (::ftruncate(fd, 100) != 0 || ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size())
                break;
            ++rewrites;
        }
        if (fd >= 0)
            ::close(fd);
    });
    for (int round = 0; round < 40; ++round) {
        const auto loaded = ImageDecoder::load(path);
        // Getting nothing is allowed, and value_or then supplies the right size. Only a picture of
        // another size fails. These are expectations, not assertions, because leaving the test
        // before the join would destroy a running thread and end the process.
        EXPECT_EQ(loaded.value_or(picture).size(), picture.size());
        const auto thumbnail = ImageDecoder::thumbnail(path, 100).result();
        EXPECT_EQ(thumbnail.value_or(QImage(100, 100, Bitmap::standardFormat)).size(), QSize(100, 100));
    }
    // Must come before the join, which would otherwise wait for ever. The rewriter looks at done
    // only between rounds, so a round it has begun is written to the end and the file is whole
    // afterwards.
    done = true;
    rewriter.join();
    // Without a single rewrite the rounds above would have read an undisturbed file and shown
    // nothing.
    EXPECT_GT(rewrites, 0) << "the file was never rewritten";
    // Once nobody writes it any more, it loads.
    const auto settled = ImageDecoder::load(path);
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, picture);
}

TEST_F(ImageDecoderFiles, ALinkIsNotFollowed)
{
    // A capture.png that links to a picture elsewhere would hand that picture out.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("private.png"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*PngWriter::write(gradient(40, 30), 72));
    }
    // Rules out a bad picture as the cause: the refusals below must come from the link alone.
    ASSERT_TRUE(ImageDecoder::load(outside)) << "the picture itself is fine";
    const QString link = m_dir.filePath(QStringLiteral("capture.png"));
    ASSERT_TRUE(QFile::link(outside, link));

    // All four ways to read from a path are tried, since one that opened the file differently
    // could still follow the link.
    EXPECT_EQ(ImageDecoder::load(link), std::nullopt);
    EXPECT_EQ(ImageDecoder::loadInBackground(link).result(), std::nullopt);
    EXPECT_EQ(ImageDecoder::loadWithScale(link).result(), std::nullopt);
    EXPECT_EQ(ImageDecoder::thumbnail(link, 20).result(), std::nullopt);
}
