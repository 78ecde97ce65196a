#include "Tarnwick/Core/Images/ImageDecoder.h"

#include "Tarnwick/Core/Images/AreaReducer.h"
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ExifTags.h"
#include "Tarnwick/Core/Images/DecodedPicture.h"
#include "Tarnwick/Core/Images/HeifPlugin.h"
#include "Tarnwick/Core/Images/JpegErrors.h"
#include "Tarnwick/Core/Images/PictureFile.h"
#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageIOHandler>
#include <QImageReader>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <jerror.h>

namespace tarnwick::ImageDecoder {

bool withinPixelCap(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxPixelCount / height;
}

void premultiply(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const uint a = p[3];
            if (a == 255)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = uchar((p[c] * a * 2 + 255) / 510);
        }
    }
}

QColorSpace colourSpaceFromIcc(const QByteArray& profile)
{
    return Bitmap::colorSpaceFor(QColorSpace::fromIccProfile(profile));
}

QSize fitted(QSize size, int longest)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= longest)
        return size;
    const double factor = double(longest) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

QImage scaledTo(const QImage& image, QSize size)
{
    if (image.size() == size)
        return image;
    return Bitmap::standardized(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

namespace {

// What a codec gives back: the standard bitmap and the resolution stored in the file, if any.
struct Picture {
    QImage image;
    std::optional<double> dotsPerInch;
};

// Files keep dots per metre (or per centimetre) as whole numbers, so a whole number of dots
// per inch comes back up to one such step off; it is snapped back (5669 per metre is 144 dpi).
double dotsPerInchFromPerMetre(double perMetre)
{
    const double dpi = perMetre * 0.0254;
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) <= 0.0254 ? whole : dpi;
}

// EXIF orientation 1 ... 8 applied: 2, 4, 5 and 7 are mirrored, then all are turned clockwise.
QImage oriented(const QImage& image, int orientation)
{
    static constexpr int clockwise[] = {0, 0, 0, 180, 180, 270, 90, 90, 270};
    if (orientation < 1 || orientation > 8)
        return image;
    const bool mirrored = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
    QImage result = mirrored ? image.mirrored(true, false) : image;
    if (clockwise[orientation] != 0)
        result = result.transformed(QTransform().rotate(clockwise[orientation]));
    return Bitmap::standardized(result);
}

// --- PNG (libspng) ---------------------------------------------------------------------

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngPtr = std::unique_ptr<spng_ctx, SpngFree>;

// Deflate packs at most about 1032 bytes into one, so a file smaller than its pixels divided
// by that is truncated or lies about its size: it is refused before the bitmap is allocated.
qint64 minimumPngSize(const spng_ihdr& header)
{
    const int channels = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                         : header.color_type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                         : header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                                : 1;
    const qint64 rowBytes = (qint64(header.width) * channels * header.bit_depth + 7) / 8 + 1;
    return rowBytes * header.height / 1032;
}

// A PNG whose header passed the checks: within the cap, and data enough for its pixels.
struct PngSource {
    SpngPtr ctx;
    spng_ihdr header{};

    QSize size() const { return QSize(int(header.width), int(header.height)); }
};

std::optional<PngSource> openPng(QByteArrayView data)
{
    PngSource png{SpngPtr(spng_ctx_new(0))};
    if (!png.ctx || spng_set_png_buffer(png.ctx.get(), data.data(), size_t(data.size())) != 0)
        return std::nullopt;
    spng_set_chunk_limits(png.ctx.get(), 64u << 20, 64u << 20); // text and profiles, not pixels
    if (spng_get_ihdr(png.ctx.get(), &png.header) != 0 || !withinPixelCap(png.header.width, png.header.height)
        || data.size() < minimumPngSize(png.header))
        return std::nullopt;
    return png;
}

QColorSpace pngColourSpace(spng_ctx* ctx)
{
    spng_iccp iccp{};
    return spng_get_iccp(ctx, &iccp) == 0
               ? colourSpaceFromIcc(QByteArray(iccp.profile, qsizetype(iccp.profile_len)))
               : QColorSpace(QColorSpace::SRgb);
}

std::optional<Picture> decodePng(QByteArrayView data)
{
    auto png = openPng(data);
    size_t bytes = 0;
    if (!png || spng_decoded_image_size(png->ctx.get(), SPNG_FMT_RGBA8, &bytes) != 0)
        return std::nullopt;
    QImage image(png->size(), Bitmap::standardFormat);
    if (image.isNull() || size_t(image.sizeInBytes()) != bytes
        || spng_decode_image(png->ctx.get(), image.bits(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
        return std::nullopt;
    premultiply(image);
    image.setColorSpace(pngColourSpace(png->ctx.get()));
    Picture picture{image, std::nullopt};
    spng_phys phys{};
    if (spng_get_phys(png->ctx.get(), &phys) == 0 && phys.unit_specifier == 1 && phys.ppu_x > 0)
        picture.dotsPerInch = dotsPerInchFromPerMetre(phys.ppu_x);
    return picture;
}

// The picture reduced row by row while it is decoded: a thumbnail of a long capture never
// holds the capture. Interlaced rows come pass by pass, each with every eighth, fourth ...
// pixel of its row, so they are summed into the whole grid.
std::optional<QImage> reducedPng(PngSource& png, QSize grid, QSize target)
{
    static constexpr int firstColumn[] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int columnStep[] = {8, 8, 4, 4, 2, 2, 1};
    const bool interlaced = png.header.interlace_method != SPNG_INTERLACE_NONE;
    AreaReducer reducer(png.size(), grid, interlaced ? AreaReducer::Order::any : AreaReducer::Order::topDown);
    QByteArray row(qsizetype(png.header.width) * 4, Qt::Uninitialized);
    constexpr int rowByRow = SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE;
    if (!reducer.isValid() || spng_decode_image(png.ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, rowByRow) != 0)
        return std::nullopt;
    int error = 0;
    do {
        spng_row_info info{};
        if (spng_get_row_info(png.ctx.get(), &info) != 0)
            return std::nullopt;
        error = spng_decode_row(png.ctx.get(), row.data(), size_t(row.size()));
        if (error != 0 && error != SPNG_EOI)
            return std::nullopt;
        const int pass = interlaced ? std::clamp(int(info.pass), 0, 6) : 6;
        reducer.add(int(info.row_num), reinterpret_cast<const uchar*>(row.constData()), firstColumn[pass],
                    columnStep[pass]);
    } while (error != SPNG_EOI);
    QImage image = reducer.result();
    image.setColorSpace(pngColourSpace(png.ctx.get()));
    return scaledTo(image, target);
}

std::optional<QImage> pngThumbnail(QByteArrayView data, int maxPixels)
{
    auto png = openPng(data);
    if (!png)
        return std::nullopt;
    const QSize target = fitted(png->size(), maxPixels);
    const QSize grid = AreaReducer::gridFor(png->size(), target);
    // Sums for the whole grid (an interlaced file) cost 16 bytes a pixel of it, so a reduction
    // to more than a quarter of the pixels decodes the picture whole instead; plain files take
    // the same way, so that both give the same thumbnail.
    if (qint64(grid.width()) * grid.height() * 4 <= qint64(png->size().width()) * png->size().height())
        return reducedPng(*png, grid, target);
    const auto picture = decodePng(data);
    return picture ? std::optional(scaledTo(picture->image, target)) : std::nullopt;
}

// --- JPEG (libjpeg-turbo) --------------------------------------------------------------

void jpegQuiet(j_common_ptr) {}

// libjpeg only warns about damaged or missing data and fills the holes with grey: such a file
// is refused. What it says of the metadata alone (an unknown JFIF version or Adobe transform,
// a broken colour profile) leaves the pixels sound.
void jpegWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    switch (info->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_JFIF_MAJOR:
        return;
    default:
        jpegFail(info);
    }
}

// Every block of the first scan costs at least one bit of Huffman-coded data; arithmetic
// coding can do with less, but no real picture does. A progression must open with the DC
// values. A file that fails this lies about its size, and is refused before libjpeg sets
// aside its buffers (a progressive file's coefficients come to 2 to 6 bytes a pixel).
bool holdsItsBlocks(const jpeg_decompress_struct& info, qint64 dataSize)
{
    if (info.progressive_mode && info.Ss != 0)
        return false;
    qint64 blocks = 0;
    for (int i = 0; i < info.comps_in_scan; ++i)
        blocks += qint64(info.cur_comp_info[i]->width_in_blocks) * info.cur_comp_info[i]->height_in_blocks;
    return blocks > 0 && dataSize * 8 >= blocks;
}

// The eighths of the full size to decode at for a thumbnail: the least that still covers it.
int eighthsFor(QSize size, QSize target)
{
    for (int eighths = 1; eighths < 8; ++eighths) {
        if ((qint64(size.width()) * eighths + 7) / 8 >= target.width()
            && (qint64(size.height()) * eighths + 7) / 8 >= target.height())
            return eighths;
    }
    return 8;
}

// Adobe's CMYK, which stores ink inverted, to opaque RGB in place, as Qt reads it.
void cmykToRgb(uchar* row, int width)
{
    for (int x = 0; x < width; ++x, row += 4) {
        const uint k = row[3];
        for (int c = 0; c < 3; ++c)
            row[c] = uchar(row[c] * k / 255);
        row[3] = 255;
    }
}

struct JpegResult {
    QSize fullSize;
    QImage image;
    QByteArray iccProfile;
    QByteArray exif;
    std::optional<double> jfifDotsPerInch;
};

// libjpeg reports errors by longjmp: this function holds only plain C state, and everything
// with a destructor lives in the caller's `out`, so the jump skips no destructor. With
// `maxPixels` the picture is decoded at the least eighth of its size that covers a thumbnail
// of that size; 0 decodes it whole.
bool readJpeg(QByteArrayView data, int maxPixels, JpegResult& out)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.output_message = jpegQuiet;
    errors.manager.emit_message = jpegWarning;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    if (!withinPixelCap(info.image_width, info.image_height) || !holdsItsBlocks(info, data.size())) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.fullSize = QSize(int(info.image_width), int(info.image_height));
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA; // opaque RGBA: already the standard bitmap
    info.scale_num = maxPixels > 0 ? eighthsFor(out.fullSize, fitted(out.fullSize, maxPixels)) : 8;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    out.image = QImage(int(info.output_width), int(info.output_height), Bitmap::standardFormat);
    if (out.image.isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk)
            cmykToRgb(row, int(info.output_width));
    }
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&info, &icc, &iccLength)) {
        out.iccProfile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccLength));
        std::free(icc);
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker && out.exif.isEmpty(); marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1)
            out.exif = QByteArray(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length));
    }
    if (info.saw_JFIF_marker && info.X_density > 0) {
        if (info.density_unit == 1)
            out.jfifDotsPerInch = info.X_density;
        else if (info.density_unit == 2)
            out.jfifDotsPerInch = dotsPerInchFromPerMetre(info.X_density * 100.0);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct JpegPicture {
    Picture picture;
    QSize fullSize;
    int orientation = 1;
};

std::optional<JpegPicture> decodeJpeg(QByteArrayView data, int maxPixels = 0)
{
    JpegResult result;
    if (!readJpeg(data, maxPixels, result))
        return std::nullopt;
    result.image.setColorSpace(result.iccProfile.isEmpty() ? QColorSpace(QColorSpace::SRgb)
                                                           : colourSpaceFromIcc(result.iccProfile));
    const auto exif = ExifTags::readApp1(result.exif);
    // A JFIF density without a unit is only an aspect ratio, and leaves the word to EXIF.
    const auto dotsPerInch = result.jfifDotsPerInch ? result.jfifDotsPerInch : exif ? exif->dotsPerInch : std::nullopt;
    return JpegPicture{{result.image, dotsPerInch}, result.fullSize, exif ? exif->orientation : 1};
}

std::optional<QImage> jpegThumbnail(QByteArrayView data, int maxPixels)
{
    const auto jpeg = decodeJpeg(data, maxPixels);
    if (!jpeg)
        return std::nullopt;
    return oriented(scaledTo(jpeg->picture.image, fitted(jpeg->fullSize, maxPixels)), jpeg->orientation);
}

// --- HEIF and AVIF (the heif plugin) ---------------------------------------------------

std::optional<Picture> decodeHeif(QByteArrayView data)
{
    const auto* plugin = std::get_if<const HeifPlugin*>(&kestrin::FeaturePlugin::shared<HeifPlugin>());
    const auto image = plugin ? (*plugin)->decode(data) : std::nullopt;
    if (!image)
        return std::nullopt;
    return Picture{*image, std::nullopt};
}

std::optional<QImage> heifThumbnail(QByteArrayView data, int maxPixels)
{
    const auto* plugin = std::get_if<const HeifPlugin*>(&kestrin::FeaturePlugin::shared<HeifPlugin>());
    return plugin ? (*plugin)->thumbnail(data, maxPixels) : std::nullopt;
}

// --- everything else (Qt) --------------------------------------------------------------

// WebP keeps a resolution only in EXIF data, in a chunk of its RIFF container.
std::optional<double> webpDotsPerInch(QByteArrayView data)
{
    if (data.size() < 12 || !data.startsWith("RIFF") || data.sliced(8, 4) != "WEBP")
        return std::nullopt;
    for (qint64 at = 12; at + 8 <= data.size();) {
        const quint32 size = qFromLittleEndian<quint32>(data.data() + at + 4);
        const QByteArrayView chunk = data.sliced(at + 8, std::min<qint64>(size, data.size() - at - 8));
        if (data.sliced(at, 4) == "EXIF") {
            auto facts = ExifTags::readApp1(chunk); // some writers keep JPEG's "Exif" prefix
            if (!facts)
                facts = ExifTags::read(chunk);
            return facts ? facts->dotsPerInch : std::nullopt;
        }
        at += 8 + qint64(size) + (size & 1);
    }
    return std::nullopt;
}

// Qt gives every image it reads the screen's resolution unless the file has its own, so only
// a different value can be the file's (a file that states the screen's own reads as none).
std::optional<double> storedDotsPerInch(const QImage& image, QByteArrayView data)
{
    const int perMetre = image.dotsPerMeterX();
    if (perMetre > 0 && perMetre != QImage(1, 1, QImage::Format_Mono).dotsPerMeterX())
        return dotsPerInchFromPerMetre(perMetre);
    return webpDotsPerInch(data);
}

// In place where Qt can, so that the picture is not held twice.
void standardize(QImage& image)
{
    image.convertTo(Bitmap::standardFormat);
    const QColorSpace space = Bitmap::colorSpaceFor(image.colorSpace());
    if (image.colorSpace() != space)
        image.setColorSpace(space);
}

// Qt's own allocation limit stays in force here; our cap is checked first all the same.
std::optional<Picture> decodeWithQt(QByteArrayView data)
{
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    QImage image;
    if (!size.isValid() || !withinPixelCap(size.width(), size.height()) || !reader.read(&image))
        return std::nullopt;
    // A file that comes out at another size than it declares contradicts itself (a GIF whose
    // screen is wider than its frame): our cap was checked against the wrong size.
    if (image.size() != size)
        return std::nullopt;
    const std::optional<double> dotsPerInch = storedDotsPerInch(image, data);
    standardize(image);
    return Picture{image, dotsPerInch};
}

// The reader scales while decoding where the format allows, and applies the orientation.
std::optional<QImage> thumbnailWithQt(QByteArrayView data, int maxPixels)
{
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || !withinPixelCap(size.width(), size.height()))
        return std::nullopt;
    reader.setAutoTransform(true);
    // Where the format cannot decode small, the whole picture comes out anyway: it is reduced
    // here after the same size check as a full decode, so both agree on every file.
    const bool readsSmall = reader.supportsOption(QImageIOHandler::ScaledSize);
    const QSize expected = readsSmall ? fitted(size, maxPixels) : size;
    if (readsSmall)
        reader.setScaledSize(expected);
    QImage image;
    if (!reader.read(&image) || (image.size() != expected && image.size() != expected.transposed()))
        return std::nullopt;
    if (!readsSmall)
        image = image.scaled(fitted(image.size(), maxPixels), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    standardize(image);
    return image;
}

// --- choosing the codec ----------------------------------------------------------------

enum class Kind { png, jpeg, heif, other };

Kind kindOf(QByteArrayView data)
{
    if (data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return Kind::png;
    if (data.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return Kind::jpeg;
    if (data.size() >= 12 && data.sliced(4, 4) == QByteArrayView("ftyp"))
        return Kind::heif;
    return Kind::other;
}

std::optional<Picture> decodePicture(QByteArrayView data)
{
    switch (kindOf(data)) {
    case Kind::png:
        return decodePng(data);
    case Kind::jpeg:
        if (auto jpeg = decodeJpeg(data))
            return jpeg->picture;
        return std::nullopt;
    case Kind::heif:
        return decodeHeif(data);
    case Kind::other:
        break;
    }
    return decodeWithQt(data);
}

std::optional<QImage> thumbnailOf(QByteArrayView data, int maxPixels)
{
    if (maxPixels <= 0 || data.isEmpty())
        return std::nullopt;
    switch (kindOf(data)) {
    case Kind::png:
        return pngThumbnail(data, maxPixels);
    case Kind::jpeg:
        return jpegThumbnail(data, maxPixels);
    case Kind::heif:
        return heifThumbnail(data, maxPixels);
    case Kind::other:
        break;
    }
    return thumbnailWithQt(data, maxPixels);
}

std::optional<Picture> decodeFile(const QString& path)
{
    const QByteArray bytes = PictureFile::read(path, maxFileBytes);
    if (bytes.isEmpty())
        return std::nullopt;
    return decodePicture(bytes);
}

// The decoder's own pool, of two threads. glibc keeps a block freed on a thread in that
// thread's arena for reuse, and a pool hands its work to each of its threads in turn: on the
// shared pool, decoding left a few pictures' worth resident for each of its threads (very
// wide GIFs, 1.3 MB as bitmaps: 13 MB more after 600 decodes on 8 cores). Two threads keep
// that to two arenas.
QThreadPool& decodingPool()
{
    struct Pool : QThreadPool {
        Pool() { setMaxThreadCount(2); }
    };
    static Pool pool;
    return pool;
}

} // namespace

double scaleForResolution(std::optional<double> dotsPerInch)
{
    const double dpi = dotsPerInch.value_or(72);
    if (!std::isfinite(dpi))
        return 1;
    return std::clamp(std::round(dpi / 72), 1.0, 3.0);
}

std::optional<QImage> load(const QString& path)
{
    if (auto picture = decodeFile(path))
        return picture->image;
    return std::nullopt;
}

std::optional<Decoded> decode(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    if (auto picture = decodePicture(data))
        return Decoded{picture->image, scaleForResolution(picture->dotsPerInch)};
    return std::nullopt;
}

std::optional<QImage> decodeThumbnail(const QByteArray& data, int maxPixels)
{
    return thumbnailOf(data, maxPixels);
}

QFuture<std::optional<QImage>> loadInBackground(const QString& path)
{
    return QtConcurrent::run(&decodingPool(), [path] { return load(path); });
}

QFuture<std::optional<Decoded>> loadWithScale(const QString& path)
{
    return QtConcurrent::run(&decodingPool(), [path]() -> std::optional<Decoded> {
        if (auto picture = decodeFile(path))
            return Decoded{picture->image, scaleForResolution(picture->dotsPerInch)};
        return std::nullopt;
    });
}

QFuture<std::optional<QImage>> thumbnail(const QString& path, int maxPixels)
{
    return QtConcurrent::run(&decodingPool(), [path, maxPixels]() -> std::optional<QImage> {
        return thumbnailOf(PictureFile::read(path, maxFileBytes), maxPixels);
    });
}

} // namespace tarnwick::ImageDecoder
